// The mouse: six commands that give presses, releases and drags of the two
// buttons (and a resize event) their meaning from the position of the event
// in `xpos` and `ypos` (terminal coordinates, 0-based), and the switch that
// lets the terminal report the mouse at all.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// "$msflag": the terminal reports the mouse to the editor (xterm-compatible
// terminals only). Off at start, so that the terminal's own selection works;
// the "-m" option turns it on. The terminal layer follows this flag before
// each key it reads.
extern int mouseflag;
extern int lastxpos;    // screen-relative position of the last recorded event
extern int lastypos;
extern int lastmcmd;    // 1 left press, 2 right press, 3 right release
extern int nclicks;     // clicks counted at one spot
extern int diagflag;    // a diagonal drag also scrolls sideways
extern int temp_count;  // numbers the screens the mouse creates

// The window of the current screen whose rows (text and mode line) hold the
// screen row, or nullptr (a negative row, the message line).
Window *mousewindow(int row);
// The line shown on that row of wp: the header line just below the last
// line (the end of the buffer), nullptr further down.
Line *mouseline(const Window *wp, int row);
// The offset in lp of the character drawn at the screen column of wp.
int mouseoffset(const Window *wp, const Line *lp, int col);
// TRUE when the row is wp's mode line (mode lines shown).
int ismodeline(const Window *wp, int row);
// Brings the screen under the event forward.
void mouse_screen();

// The mouse wheel scrolls the window under the pointer by WHEELLINES lines a
// notch, as "move-window-up" and "move-window-down" do: the point stays
// unless it leaves the window. The current window stays current.
constexpr int WHEELLINES = 3;
// TRUE when c is a wheel code (either direction, any modifiers).
int iswheel(int c);
// Scrolls the window under the absolute position (xpos, ypos) for the
// wheel code c: TRUE, or FALSE when no window of the current screen lies
// there (nothing changes then).
int mousewheel(int c);
