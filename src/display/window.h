// Windows: selecting, splitting, deleting, resizing and scrolling the windows
// of the current screen, the terminal area the editor uses, and showing
// listing buffers (pop-ups). The windows of a screen are listed top to bottom
// and tile its text rows: each has `rows` text rows from `toprow` and one
// mode-line row below them, and the last mode line sits just above the
// message line (`term.rows`).
#pragma once
#include "text/core.h"
#include "command/commands.h"

extern Window *swindow;   // the window remembered by "save-window", or nullptr
extern int popflag;       // "$popflag": listings pop up over the windows

// Shows a listing buffer. When no window shows bp and popflag is on it pops
// up (the display's `pop`); otherwise it goes into a window other than the
// current one (splitting a lone window first), and every window showing bp
// gets its first line at the top and the point, with no marks; bp goes into
// "VIEW" mode. The current window stays current. FALSE when the window
// cannot be split (nothing changed then).
int wpopup(Buffer *bp);
// Every window of the current screen that shows bp starts at its first
// line, with no marks, and is redrawn.
void resetwindows(Buffer *bp);

// The point's row within the current window, from 1; 0 when the point lies
// above the window's top line.
int getwpos();
// The current window's number, from 1 at the top.
int getcwnum();
// The number of windows on the current screen.
int gettwnum();

// The window stops showing its buffer: the buffer's window count drops and,
// when no window shows it any more, it keeps the window's point, marks and
// horizontal scroll.
void leavebuf(Window *wp);
// Fits a screen's window list to a terminal of `lines` lines (message line
// included, at least 3): windows left without a text row are freed, and the
// bottom window reaches down to the new last text row. `cur` is that
// screen's current window; when it is freed the top window takes its place.
void fitwindows(Window *head, Window *&cur, int lines);
// Sets the column count of the terminal area and the extended-line margin
// and scroll size that follow from it; marks every window of the current
// screen for a full redraw.
void setwidth(int cols);
