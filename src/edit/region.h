// The region, the text between the point and mark 0 of the current window,
// the region commands and narrowing. The region is never stored: every user
// computes it afresh from the current window.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

struct Region {
    Line *startline;   // the line the region begins on
    int32_t startpos;  // offset of its first character in startline
    long size;         // characters, each line break between lines counting one
};

// Fills *rp with the region of the current window. FALSE after "No mark set
// in this window" (or "Bug: lost mark" when the mark is not in the buffer).
int getregion(Region *rp);
// Computes the region, puts the point at its start and returns the number of
// lines it touches (a region ending at offset 0 of a line does not touch
// that line); 0 when there is no region.
int reglines();
// Copies the region's size characters into buf, a line break as 13, and
// terminates it; buf needs size + 1 bytes. Returns buf.
char *regtostr(char *buf, const Region *rp);
// The value of "$region": the region's first 127 characters, or "ERROR" when
// there is no region.
const char *getreg(std::array<char, NSTRING> &buf);
// Puts back the lines that narrowing hid, in their order, and clears
// BUF_NARROWED. Touches no window: points standing on the header stay at the
// end of the whole buffer. Does nothing to a buffer that is not narrowed.
void unnarrow(Buffer *bp);
