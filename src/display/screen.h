// Screens: complete layouts of windows, one shown at a time.
#pragma once
#include "text/core.h"

// Creates a screen with one window showing bp, the point and top line taken
// from bp's saved point. nullptr when memory ran out (nothing changed).
Screen *init_screen(const char *name, Buffer *bp);
// Frees a screen that is not current, with its windows.
void free_screen(Screen *sp);
// Adopts a new terminal size of `rows` lines (message line included, as the
// terminal reports it) and `cols` columns on every screen, as
// "change-screen-size" and "change-screen-width" would, with the origins back
// at 0, and requests a full redraw. Sizes below 3 lines or 10 columns are
// taken as those minimums. `maxrows`/`maxcols` grow to the largest size seen.
// Frees windows, so it runs from the command loop, never in a signal handler.
void apply_terminal_size(int rows, int cols);
