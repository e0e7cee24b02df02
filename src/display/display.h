// The virtual screen and display update, the mode lines and the message line.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

extern int sgarbf;      // a full redraw is pending
extern int mpresf;      // the message line holds text
extern int discmd;      // messages and prompts are shown
extern int disinp;      // typed input is echoed
extern int modeflag;    // mode lines are shown
extern int tabsize;     // hard tab width
extern int disphigh;    // show high-bit characters visibly
extern int timeflag;    // time on the bottom mode line
extern int posflag;     // line and column on the current mode line
extern std::array<char, NSTRING> lastmesg;   // the last message written

// Opens the terminal and builds the virtual screen; an initialisation failure
// requests an exit.
int vtinit();
// Puts the terminal back as it was found.
void vttidy();
// Brings the terminal in line with the windows; force: even with type-ahead.
int update(int force);
void upmode();   // redraw the mode lines of the current screen
void upwind();   // redraw every window of the current screen

// Writes a formatted message on the message line and into lastmesg.
// Directives: %d %D %o %x %c %s %f %%.
void mlwrite(const char *fmt, ...);
void mlforce(const char *s);   // shown even when discmd is off, verbatim
void mlabort(const char *s);   // verbatim
void mlerase();
void mlferase();
void movecursor(int row, int col);
// TRUE when the clock text shown on the mode line is out of date.
int timechanged();
