// Windows: splitting, deleting, resizing and scrolling the windows of the
// current screen, and pop-up listings.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// Shows bp in a window other than the current one (splitting when there is
// only one), leaving the current window current. FALSE when it cannot.
int wpopup(Buffer *bp);
