// The state of other modules that the macro language's variables and
// functions read and set: their headers, and the few adapters and values
// that belong to the language itself (defined in seams.cpp).
#pragma once
#include <array>
#include "text/core.h"

// Abbreviations: "$abbell", "$abcap", "$abquick", "&abb" (edit/abbrev.h).
#include "edit/abbrev.h"

// Search and replace: "$match", "$search", "$replace", "$searchpnt", "&gro"
// read and set the search's own state (search/search.h, search/replace.h).
#include "search/replace.h"
#include "search/search.h"
// The text of group g (0 to 9) of the last match, or nullptr when unset.
const char *group_text(int g);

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
