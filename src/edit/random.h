// Insertion, deletion, tabs and indentation, the column arithmetic shared by
// the display, motion and the macro language, and the C-mode helpers; also
// the modes, fences and odd commands.
#pragma once
#include <array>
#include <string_view>
#include "text/core.h"
#include "command/commands.h"

extern int stabsize;   // soft tab width ("$softtab"); 0: "handle-tab" inserts a tab

// The display column after a character c that starts at column col: a tab
// reaches the next multiple of tabsize (two columns when tabsize is 0),
// every other byte the columns of its form (byteform): two for a control
// character and DEL (^X) and for 0x80-0x9F (hex digits), one for the rest.
int nextcol(int col, int c);
// The display column after the character at offset pos of lp (pos < its
// length) when it starts at column col; pos moves past it. Outside UTF-8
// mode that is nextcol of one byte. In UTF-8 mode a character takes its
// width (a base with its marks), a byte of no character and a character
// with no printable form two columns per byte (shown as hex digits).
int charcol(const Line *lp, int32_t &pos, int col);
// The end of the run of bytes of lp from pos, up to limit at most, that are
// each a character of one column in every mode: printable ASCII (space to
// "~"), less, in UTF-8 mode, the last one when a byte of 0x80 or more
// follows it (a mark may join it). pos itself when there is none.
int32_t plainrun(const Line *lp, int32_t pos, int32_t limit);
// Steps (pos, col), a character boundary of lp and its display column, over
// the characters that start before maxpos and end at or before column
// maxcol, a run of plain bytes at a time; the bytes stepped over. With high
// (it matters outside UTF-8 mode only) a byte of 0x80 or more counts as it
// is shown when high-bit characters are made visible: "^!" and the byte
// less 0x80.
int colsteps(const Line *lp, int32_t &pos, int &col, int32_t maxpos, int maxcol, bool high);
// Display column of the point; bflg: stop at the first character that is
// neither a space nor a tab (the end of the indentation).
int getccol(int bflg);
// Display column of offset pos in lp.
int findcol(const Line *lp, int pos);
// Moves the point on its line to the first offset whose column reaches col,
// or to the line end. TRUE when col was reached.
int setccol(int col);
// 1-based number of sline in bp; the line count + 1 when sline is not found.
int getlinenum(Buffer *bp, Line *sline);
// C-mode newline: drops the blanks before the point, breaks the line and,
// when nothing followed the point, indents the new line like the nearest
// non-empty line above (one level more after "{").
int cinsert();
// A closing fence typed in C mode on a line holding only blanks before the
// point: the line is first indented like the line of the matching opener.
int insbrace(int n, int c);
// "#" typed in C mode: blanks before it on its line are removed first.
int inspound();
// After the closing fence ch was typed: when the opener matching it is in
// the window, the cursor rests on it for a moment (a key ends the pause).
// The point does not move. TRUE.
int fmatch(int ch);
// The colour names, numbered 0-15 as colours ("GREY" and "GRAY" are 7 and 8).
constexpr std::array<std::string_view, 16> cname = {
    "BLACK", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "GREY",
    "GRAY", "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};
// The number of the colour named exactly name (upper case), or -1.
int lookup_color(const char *name);
