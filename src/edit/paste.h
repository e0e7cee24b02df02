// Text pasted into a terminal with bracketed paste: inserted as it came,
// without key bindings, abbreviations, word wrap or C-mode indentation.
#pragma once
#include "text/core.h"

// Inserts the piece of pasted text the terminal layer holds (pastebuf) at
// the point: carriage return, line feed and the pair of them each break the
// line, every other byte goes in as it is. The pieces of one paste are one
// undo step. FALSE in a "VIEW" buffer (nothing inserted) or when an
// insertion fails (what went in stays).
int paste_insert();
