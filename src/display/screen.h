// Screens: complete layouts of windows, one shown at a time.
#pragma once
#include "text/core.h"

// Creates a screen with one window showing bp, the point and top line taken
// from bp's saved point. nullptr when memory ran out (nothing changed).
Screen *init_screen(const char *name, Buffer *bp);
// Frees a screen that is not current, with its windows.
void free_screen(Screen *sp);
