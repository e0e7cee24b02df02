// Screens: complete layouts of windows, one shown at a time, each with its
// own terminal geometry (origin, rows, columns) and current window. The
// list `first_screen` is in recency order, the current screen first; the
// current screen's windows are the ones wheadp heads and its geometry is the
// one in `term`, saved into its record when another screen is selected.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// Creates a screen with one window showing bp, the point and top line taken
// from bp's saved point. nullptr when memory ran out (nothing changed).
Screen *init_screen(const char *name, Buffer *bp);
// Frees a screen that is not current and no longer listed, with its
// windows; each buffer that loses its last window keeps that window's point.
void free_screen(Screen *sp);
// The screen named exactly name, or nullptr.
Screen *lookup_screen(const char *name);
// Makes sp current: the outgoing screen keeps its current window, window
// list and geometry, sp moves to the front of the list and its geometry is
// adopted (a full redraw when it differs), every window redrawn. With
// announce, "[Switched to screen NAME]". FALSE only for a null sp; selecting
// the current screen does nothing.
int select_screen(Screen *sp, int announce);
// Takes sp (never the current screen) out of the list without freeing it.
void unlist_screen(Screen *sp);
// Draws sp and every screen after it, the later ones first, so that sp ends
// current and on top; on the current screen this redraws them all. Does
// nothing while full redraws are suppressed (gflags 2).
void refresh_screen(Screen *sp);
// Fills "[Screens]" with each screen's name (padded or cut to 15 columns)
// and the buffers of its windows, wrapped before column 78. FALSE when the
// list buffer cannot be cleared or a line cannot be added.
int screenlist(int iflag);
// Adopts a new terminal size of `rows` lines (message line included, as the
// terminal reports it) and `cols` columns on every screen, as
// "change-screen-size" and "change-screen-width" would, with the origins back
// at 0, and requests a full redraw. Sizes below 3 lines or 10 columns are
// taken as those minimums. `maxrows`/`maxcols` grow to the largest size seen.
// Frees windows, so it runs from the command loop, never in a signal handler.
void apply_terminal_size(int rows, int cols);
