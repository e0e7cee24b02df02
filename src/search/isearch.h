// Incremental search: the point follows the nearest match of what has been
// typed so far, forward or backward. The pattern is always literal and
// becomes the ordinary search pattern.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// One incremental search in direction dir (0 forward, 1 backward): TRUE when
// it ended normally (the point at the match), FALSE when aborted or the
// pattern grew too long (the point back where it began).
int isearch(int dir);
