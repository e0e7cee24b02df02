// The state of other modules that the macro language's variables read and
// set, where it needs a small adapter (see seams.h).
#include "macro/seams.h"

#include <cstring>

#include "display/screen.h"

const char *group_text(int g) {
    if (g == 0)
        return patmatch;
    return g > 0 && g <= group_count && g < NGROUPS ? grpmatch[static_cast<std::size_t>(g)] : nullptr;
}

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
