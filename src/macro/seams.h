// State owned by modules still being built. The macro language reads and
// sets these through its variables and functions; each is defined in
// seams.cpp with its start value, until its own module takes it over (then
// the definition there is deleted and the declaration here points at that
// module's header).
#pragma once
#include <array>
#include "text/core.h"

// Abbreviations: "$abbell", "$abcap", "$abquick", "&abb" (edit/abbrev.h).
#include "edit/abbrev.h"

// Search and replace: "$match", "$replace", "$searchpnt", "&gro".
extern std::array<char, NSTRING> patmatch;   // text of the last match
extern std::array<char, NSTRING> rpat;       // the replacement string
extern int searchtype;                       // where a search leaves the point
// The text of group g (0 to 9) of the last match, or nullptr when unset.
const char *group_text(int g);
// Drop the compiled search and replacement patterns.
void mcclear();
void rmcclear();

// Colours: "$deskcolor". The colour names and `lookup_color` are the mode
// commands' (edit/random.h).
#include "edit/random.h"
extern int deskcolor;
// The name of colour number c, "" for no colour.
const char *color_name(int c);

// Mouse: "$diagflag", "$msflag" (display/mouse.h); "$mmove", "$hscrlbar",
// "$vscrlbar" are kept and shown only: this terminal mouse has no scroll bars
// and reports movement only while a button is held.
#include "display/mouse.h"
extern int mouse_move;
extern int hscrollbar;
extern int vscrollbar;

// Screens: "$scrname" makes the screen of that name current, when one
// exists; otherwise nothing happens. TRUE, or the switch's status.
int select_screen_named(const char *name);
