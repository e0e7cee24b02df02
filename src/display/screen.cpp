// Screens: each a complete layout of windows; the current one is first in
// the list.
#include "display/screen.h"

#include <climits>
#include <cstdlib>

#include "display/display.h"
#include "display/window.h"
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
        leavebuf(wp);   // a buffer that loses its last window keeps its point
        std::free(wp);
    }
    std::free(sp->name);
    std::free(sp);
}

// Every screen takes the whole terminal: its origins go back to 0, since the
// area they offset no longer fits, and its windows are fitted to the new
// line count as "change-screen-size" would fit them. The largest size seen
// becomes the largest the screen-size commands accept.
void apply_terminal_size(int rows, int cols) {
    rows = rows < 3 ? 3 : rows > SHRT_MAX ? SHRT_MAX : rows;
    cols = cols < 10 ? 10 : cols > SHRT_MAX ? SHRT_MAX : cols;
    if (rows - 1 > term.maxrows)
        term.maxrows = static_cast<short>(rows - 1);
    if (cols > term.maxcols)
        term.maxcols = static_cast<short>(cols);
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next) {
        const bool current = sp == first_screen && wheadp != nullptr;
        Window *&cur = current ? curwp : sp->curwin;
        const int oldrows = current ? term.rows : sp->nrows;
        if (oldrows != rows - 1 && sp->windows != nullptr)
            fitwindows(sp->windows, cur, rows);
        for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
            wp->flags |= WIN_HARD | WIN_MODE | WIN_MOVE;
        sp->roworg = sp->colorg = 0;
        sp->nrows = static_cast<int16_t>(rows - 1);
        sp->ncols = static_cast<int16_t>(cols);
    }
    if (curwp != nullptr) {
        curbp = curwp->buffer;
        if (first_screen != nullptr)
            first_screen->curwin = curwp;
    }
    term.roworg = term.colorg = 0;
    term.rows = static_cast<short>(rows - 1);
    setwidth(cols);
    sgarbf = TRUE;
}
