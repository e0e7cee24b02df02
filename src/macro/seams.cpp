// State owned by modules still being built (see seams.h): start values and
// the smallest behaviour the macro language needs from each.
#include "macro/seams.h"

#include <cstring>

int ab_bell = FALSE;
int ab_cap = FALSE;
const char *ab_lookup(const char *) { return nullptr; }

std::array<char, NSTRING> patmatch{};
std::array<char, NSTRING> rpat{};
int searchtype = 0;
const char *group_text(int) { return nullptr; }
void mcclear() {}
void rmcclear() {}

int deskcolor = 0;

namespace {
constexpr std::array<const char *, 16> cname = {
    "BLACK", "RED", "GREEN", "YELLOW", "BLUE", "MAGENTA", "CYAN", "GREY",
    "GRAY", "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};
}  // namespace

int lookup_color(const char *name) {
    for (std::size_t i = 0; i < cname.size(); ++i)
        if (std::strcmp(name, cname[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

const char *color_name(int c) {
    return c >= 0 && c < static_cast<int>(cname.size()) ? cname[static_cast<std::size_t>(c)] : "";
}

int diagflag = FALSE;
int mouse_move = 1;
int mouseflag = TRUE;
int hscrollbar = TRUE;
int vscrollbar = TRUE;

int select_screen_named(const char *) { return TRUE; }
