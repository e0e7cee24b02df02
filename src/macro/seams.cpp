// State owned by modules still being built (see seams.h): start values and
// the smallest behaviour the macro language needs from each.
#include "macro/seams.h"

#include <cstring>

#include "display/screen.h"

std::array<char, NSTRING> patmatch{};
std::array<char, NSTRING> rpat{};
int searchtype = 0;
const char *group_text(int) { return nullptr; }
void mcclear() {}
void rmcclear() {}

int deskcolor = 0;

const char *color_name(int c) {
    return c >= 0 && c < static_cast<int>(cname.size()) ? cname[static_cast<std::size_t>(c)].data() : "";
}

int mouse_move = 1;
int hscrollbar = TRUE;
int vscrollbar = TRUE;

int select_screen_named(const char *name) {
    Screen *sp = lookup_screen(name);
    return sp == nullptr ? TRUE : select_screen(sp, TRUE);
}
