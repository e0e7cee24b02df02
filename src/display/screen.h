// Screens: complete layouts of windows, one shown at a time.
#pragma once
#include "text/core.h"

// Creates a screen with one window showing bp, the point and top line taken
// from bp's saved point. nullptr when memory ran out (nothing changed).
Screen *init_screen(const char *name, Buffer *bp);
// Frees a screen that is not current, with its windows.
void free_screen(Screen *sp);
// Adopts a new terminal size (after SIGWINCH) on every screen, as the
// screen-size commands would, and requests a full redraw.
void apply_terminal_size(int rows, int cols);
