// Search: the pattern compiler and matcher (regular expressions in MAGIC
// mode), the fast literal scan with skip tables, the search and hunt
// commands, and the reading of search and replacement patterns. The match
// state kept here (the matched text, the text of each group and where the
// match lies) is read by the replace commands and the macro language.
#pragma once
#include <array>
#include <cstdint>
#include "text/core.h"
#include "command/commands.h"

// A pattern of at most 127 characters compiles to at most 127 elements and
// the end element.
constexpr int NPAT = NSTRING;

// Element kinds (the low 8 bits of `kind`).
constexpr uint16_t pe_end = 0;
constexpr uint16_t pe_jumplit = 1;     // a literal run with its skip table; first only
constexpr uint16_t pe_litstring = 2;   // two or more characters (replacements: one or more)
constexpr uint16_t pe_litchar = 3;
constexpr uint16_t pe_any = 4;         // any character but a line break
constexpr uint16_t pe_class = 5;
constexpr uint16_t pe_notclass = 6;
constexpr uint16_t pe_bol = 7;
constexpr uint16_t pe_eol = 8;
constexpr uint16_t pe_bow = 9;
constexpr uint16_t pe_eow = 10;
constexpr uint16_t pe_groupbeg = 11;
constexpr uint16_t pe_groupend = 12;
constexpr uint16_t pe_grouptext = 13;  // replacements: the text of a group
constexpr uint16_t pe_matchtext = 14;  // replacements: the whole match
// Closures, at most one per element, only on single-character elements.
constexpr uint16_t pe_star = 0x100;
constexpr uint16_t pe_plus = 0x200;
constexpr uint16_t pe_optional = 0x400;
constexpr uint16_t PE_KIND = 0x00FF;
constexpr uint16_t PE_CLOSURE = 0x0700;

// The skip table of one literal of 1 to 127 characters.
struct JumpTable {
    int jump;                     // from a candidate's start to the next probe
    int lastpos;                  // length - 1
    std::array<int, 256> delta;   // probe distance by byte; 0 for the last character
    std::array<char, 132> lit;    // the literal, terminated
};

// Class maps: bit c % 8 of byte c / 8 is set when c is a member.
constexpr int CLASSBYTES = 32;

union PatternValue {
    int c;             // pe_litchar: the character (0..255)
    int group;         // group brackets and pe_grouptext: 1..9
    char *lstring;     // pe_litstring: heap string
    uint8_t *cclmap;   // pe_class, pe_notclass: heap map of CLASSBYTES
    JumpTable *jmptable;   // pe_jumplit
};

struct PatternElement {
    uint16_t kind;
    PatternValue value;
};

constexpr int NGROUPS = 10;   // entry 0 is the whole match

extern std::array<char, NPAT> pat;   // the search pattern as typed
extern std::array<char, NPAT> tap;   // pat reversed
extern std::array<char, NPAT> rpat;  // the replacement as typed
extern std::array<PatternElement, NPAT> mcpat;   // compiled pattern; first pe_end: none
extern std::array<PatternElement, NPAT> tapcm;   // the same, mirrored, for backward matching
extern std::array<PatternElement, NPAT> rmcpat;  // compiled replacement
// The last compilation of pat met a metacharacter construct: the MAGIC
// scanner must be used. rmagical: the replacement holds "&" or a backslash.
extern short magical;
extern short rmagical;

// The last match: its text (line breaks as 13), the text of each group, where
// it starts in text order and its length (a line break counts one).
// grpmatch[0] is patmatch. nullptr until a match was saved.
extern char *patmatch;
extern std::array<char *, NGROUPS> grpmatch;
extern Line *matchline;
extern int matchoff;
extern int matchlen;
extern int group_count;   // groups of the compiled pattern (0..9)

// Where a search leaves the point ("$searchpnt"): 0 the far end, 1 the start
// after both directions, 2 the end after both.
extern int searchtype;

// Puts every search global back to its start-up state, releasing all.
void search_reset();

// The current window's buffer is in EXACT mode: letters match only their
// own case.
int exactmode();
// The current window's buffer is in MAGIC mode.
int magicmode();

// ---- Compiler and matcher ----
// Compiles pat. FALSE after a message, with nothing compiled.
int mcstr();
// Releases the compiled pattern and the saved match texts.
void mcclear();
// Finds the n-th match from the point (dir 0 forward, 1 backward) and puts
// the point at its start (pointend 0) or end (1). TRUE found, FALSE none (the
// point does not move), ABORT when the match could not be saved.
int mcscanner(int dir, int pointend, int n);
// Matches the element list at (lp, off) in direction dir; on TRUE the
// position is where matching stopped. matchlen counts what was consumed.
int amatch(const PatternElement *pe, int dir, Line *&lp, int &off);
// The next character in the direction, moving the position; -1 at the edge
// of the buffer (before the first line, or beyond the end). In UTF-8 mode
// a whole UTF-8 sequence is passed and its code point returned (a byte of
// no character as 0x110000 + the byte).
int nextch(Line *&lp, int &off, int dir);
// Bytes matched (a line break one) with the position moved past them, or 0
// with the position unchanged. In UTF-8 mode s and the text are compared
// character by character.
int liteq(Line *&lp, int &off, int dir, const char *s);
int mceq(int c, const PatternElement *pe);
int eq(int a, int b);
int boundry(const Line *lp, int off, int dir);
// In UTF-8 mode, TRUE when off lies between a character of lp and the
// combining marks after it, where no match begins or ends unless its
// pattern s begins (start) or ends (!start) with a mark.
int midchar(const Line *lp, int off, const char *s, bool start);
// Saves the match and group texts. ABORT after "%Out of memory".
int savematch();
void setbit(int c, uint8_t *map);
int biteq(int c, const uint8_t *map);

// ---- Literal scan and commands ----
// Reads a search pattern (sflag TRUE) or a replacement into buf (pat or
// rpat) after prompt; an empty answer keeps a previous pattern. An answer
// longer than the field is refused with "%Pattern too long" and ABORT, buf
// unchanged.
int readpattern(const char *prompt, std::array<char, NPAT> &buf, int sflag);
// Rebuilds the skip tables and tap from pat.
void setjtable();
void make_delta(const char *lit, JumpTable *tbl);
// The literal scan for pat; arguments and results as mcscanner's.
int scanner(int dir, int pointend, int n);
// Moves to the next candidate of tbl from (lp, off), first by distance d.
// FALSE with the position on a candidate, TRUE at the buffer's edge.
int fbound(const JumpTable *tbl, int d, Line *&lp, int &off, int dir);
// Moves the position by d characters (line breaks count one). TRUE with the
// position unchanged when that would leave the buffer.
int movelocalpoint(int d, int &off, Line *&lp);
