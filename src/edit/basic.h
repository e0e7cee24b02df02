// Cursor motion and marks: the commands that move the current window's point
// by characters, lines, pages, paragraphs and to numbered marks. They change
// only the window's point, top line, marks and update flags.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

extern int curgoal;    // display column a run of line motions keeps
extern int overlap;    // lines two consecutive pages share ("$overlap")
// Characters that start a paragraph when they begin a line ("$paralead"),
// and those that mark a formatter line, which also bounds one ("$fmtlead").
extern std::array<char, NSTRING> paralead;
extern std::array<char, NSTRING> fmtlead;

// The offset in lp whose character covers the display column curgoal, or the
// line's length when the line is shorter.
int getgoal(const Line *lp);
