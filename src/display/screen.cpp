// Screens: each a complete layout of windows; the current one is first in
// the list.
#include "display/screen.h"

#include <cstdlib>

#include "terminal/term.h"
#include "text/undo.h"

Screen *init_screen(const char *name, Buffer *bp) {
    auto *sp = static_cast<Screen *>(room(sizeof(Screen)));
    if (sp == nullptr)
        return nullptr;
    sp->name = copystr(name);
    auto *wp = static_cast<Window *>(room(sizeof(Window)));
    if (sp->name == nullptr || wp == nullptr) {
        std::free(sp->name);
        std::free(wp);
        std::free(sp);
        return nullptr;
    }
    sp->next = nullptr;
    sp->roworg = term.roworg;
    sp->colorg = term.colorg;
    sp->nrows = term.rows;
    sp->ncols = term.cols;
    std::memset(static_cast<void *>(wp), 0, sizeof(Window));
    wp->buffer = bp;
    ++bp->windows;
    wp->topline = bp->header;
    wp->dotline = bp->dotline;
    wp->dotpos = bp->dotpos;
    wp->toprow = 0;
    wp->rows = static_cast<int16_t>(term.rows - 1);
    wp->fcolor = static_cast<int8_t>(gfcolor);
    wp->bcolor = static_cast<int8_t>(gbcolor);
    wp->flags = WIN_HARD | WIN_MODE;
    sp->windows = sp->curwin = wp;
    if (first_screen == nullptr) {
        first_screen = sp;
    } else {
        Screen *last = first_screen;
        while (last->next != nullptr)
            last = last->next;
        last->next = sp;
    }
    return sp;
}

void free_screen(Screen *sp) {
    while (sp->windows != nullptr) {
        Window *wp = sp->windows;
        sp->windows = wp->next;
        --wp->buffer->windows;
        std::free(wp);
    }
    std::free(sp->name);
    std::free(sp);
}

// Resizing arrives with the window commands; until then the size seen at
// start-up stays.
void apply_terminal_size(int, int) {}
