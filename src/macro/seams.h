// State owned by modules still being built. The macro language reads and
// sets these through its variables and functions; each is defined in
// seams.cpp with its start value, until its own module takes it over (then
// the definition there is deleted and the declaration here points at that
// module's header).
#pragma once
#include <array>
#include "text/core.h"

// Abbreviations: "$abbell", "$abcap", "&abb".
extern int ab_bell;
extern int ab_cap;
// The expansion of an abbreviation, or nullptr when there is none.
const char *ab_lookup(const char *name);

// Search and replace: "$match", "$replace", "$searchpnt", "&gro".
extern std::array<char, NSTRING> patmatch;   // text of the last match
extern std::array<char, NSTRING> rpat;       // the replacement string
extern int searchtype;                       // where a search leaves the point
// The text of group g (0 to 9) of the last match, or nullptr when unset.
const char *group_text(int g);
// Drop the compiled search and replacement patterns.
void mcclear();
void rmcclear();

// Colours: "$deskcolor".
extern int deskcolor;
// The number of a colour name (exact, upper case), or -1.
int lookup_color(const char *name);
// The name of colour number c.
const char *color_name(int c);

// Mouse: "$diagflag", "$mmove", "$msflag", "$hscrlbar", "$vscrlbar".
extern int diagflag;
extern int mouse_move;
extern int mouseflag;
extern int hscrollbar;
extern int vscrollbar;

// Screens: "$scrname" makes the screen of that name current, when one
// exists. TRUE.
int select_screen_named(const char *name);
