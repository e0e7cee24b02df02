// Screens: each a complete layout of windows with its own terminal geometry.
// The list is kept in recency order: the current screen is first (its
// window list is the one wheadp heads), selecting a screen moves it to the
// front, and new screens go at the end, so the last screen is the one used
// least recently.
#include "display/screen.h"

#include <climits>
#include <cstdlib>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"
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
        if (swindow == wp)
            swindow = nullptr;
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

Screen *lookup_screen(const char *name) {
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        if (std::strcmp(sp->name, name) == 0)
            return sp;
    return nullptr;
}

void unlist_screen(Screen *sp) {
    if (sp == first_screen)
        return;
    for (Screen *p = first_screen; p != nullptr; p = p->next)
        if (p->next == sp) {
            p->next = sp->next;
            sp->next = nullptr;
            return;
        }
}

int select_screen(Screen *sp, int announce) {
    if (sp == nullptr)
        return FALSE;
    if (sp == first_screen)
        return TRUE;
    // The outgoing screen may stay partly visible under a smaller one: its
    // current window's mode line is shown as not current.
    Window *const cur = curwp;
    if (cur != nullptr) {
        curwp = nullptr;
        modeline(cur);
        updupd(TRUE);
        curwp = cur;
    }
    Screen *const old = first_screen;
    old->curwin = curwp;
    old->windows = wheadp;
    old->roworg = term.roworg;
    old->colorg = term.colorg;
    old->nrows = term.rows;
    old->ncols = term.cols;
    // Before: first_screen -> old -> ... -> p -> sp -> rest.
    // After:  first_screen -> sp -> old -> ... -> p -> rest.
    unlist_screen(sp);
    sp->next = old;
    first_screen = sp;
    wheadp = sp->windows;
    curwp = sp->curwin;
    curbp = curwp->buffer;
    update_size();
    upwind();
    if (announce) {
        // A screen of another size is drawn whole first: that redraw
        // clears the message line, which would take the announcement.
        if (sgarbf)
            update(TRUE);
        mlwrite("[Switched to screen %s]", sp->name);
    }
    return TRUE;
}

void refresh_screen(Screen *sp) {
    if ((gflags & 2) || sp == nullptr)
        return;
    if (sp == first_screen) {
        term.cleardesk();
        if (sp->next == nullptr)
            sgarbf = TRUE;
    }
    if (sp->next != nullptr)
        refresh_screen(sp->next);
    select_screen(sp, FALSE);
    update(TRUE);
}

namespace {

// One line of the screen listing, cut at its capacity.
struct ListLine {
    std::array<char, 256> text{};
    std::size_t used = 0;
    void add(const char *s, std::size_t n) {
        for (std::size_t i = 0; i < n && used < text.size() - 1; ++i)
            text[used++] = s[i];
        text[used] = '\0';
    }
    void pad(std::size_t to) {
        while (used < to && used < text.size() - 1)
            text[used++] = ' ';
        text[used] = '\0';
    }
    std::string_view view() const { return {text.data(), used}; }
};

constexpr std::size_t NAMECOLS = 15;
constexpr std::size_t LISTCOLS = 78;

}  // namespace

int screenlist(int) {
    if (slistp == nullptr && (slistp = bfind("[Screens]", TRUE, BUF_INVISIBLE)) == nullptr)
        return FALSE;
    Buffer *const list = slistp;
    list->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    if (const int status = bclear(list); status != TRUE)
        return status;
    list->filename[0] = '\0';
    if (addline(list, "Screen         Buffers") != TRUE ||
        addline(list, "------         -------") != TRUE)
        return FALSE;
    // The current screen's window list is wheadp's, which its record may
    // not show yet.
    if (first_screen != nullptr)
        first_screen->windows = wheadp;
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next) {
        ListLine line;
        line.add(sp->name, std::min(std::strlen(sp->name), NAMECOLS));
        line.pad(NAMECOLS);
        for (const Window *wp = sp->windows; wp != nullptr; wp = wp->next) {
            const char *b = wp->buffer->name.data();
            const std::size_t blen = std::strlen(b);
            if (line.used + blen + 1 > LISTCOLS) {
                if (addline(list, line.view()) != TRUE)
                    return FALSE;
                line = ListLine{};
                line.pad(NAMECOLS);
            }
            if (line.used > NAMECOLS)
                line.add(" ", 1);
            line.add(b, blen);
        }
        if (addline(list, line.view()) != TRUE)
            return FALSE;
    }
    return TRUE;
}

// ---- The screen commands ----

int cycle_screens(int, int) {
    Screen *sp = first_screen;
    while (sp->next != nullptr)
        sp = sp->next;
    return select_screen(sp, TRUE);
}

int find_screen(int, int) {
    char name[NSTRING + 1];
    if (const int status = mlreply("Find Screen: ", name, NSTRING + 1); status != TRUE)
        return status;
    Screen *sp = lookup_screen(name);
    if (sp == nullptr) {
        curbp->dotline = curwp->dotline;
        curbp->dotpos = curwp->dotpos;
        sp = init_screen(name, curbp);
        if (sp == nullptr) {
            mlwrite("%%Out of memory");
            return FALSE;
        }
    }
    return select_screen(sp, TRUE);
}

int delete_screen(int, int) {
    char name[NSTRING + 1];
    if (const int status = mlreply("Delete Screen: ", name, NSTRING + 1); status != TRUE)
        return status;
    Screen *const sp = lookup_screen(name);
    if (sp == nullptr) {
        mlwrite("[No such screen]");
        return FALSE;
    }
    if (sp == first_screen) {
        mlwrite("%%Can't delete current screen");
        return FALSE;
    }
    unlist_screen(sp);
    free_screen(sp);
    refresh_screen(first_screen);
    return TRUE;
}

int rename_screen(int, int) {
    char name[NSTRING + 1];
    if (const int status = mlreply("Change screen name to: ", name, NSTRING + 1); status != TRUE)
        return status;
    if (lookup_screen(name) != nullptr) {
        mlwrite("[Screen name already in use]");
        return FALSE;
    }
    char *copy = copystr(name);
    if (copy == nullptr) {
        mlwrite("%%Out of memory");
        return FALSE;
    }
    std::free(first_screen->name);
    first_screen->name = copy;
    return TRUE;
}

int list_screens(int f, int) {
    if (const int status = screenlist(f); status != TRUE)
        return status;
    return wpopup(slistp);
}
