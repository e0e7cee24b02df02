// Mouse commands. Each reads the event's position from xpos and ypos,
// makes it relative to the current screen, and acts on the window, line and
// column under it. The right button selects (drag), cuts (press again at
// the same spot) and pastes (click); the left button moves the point,
// scrolls by dragging text, resizes windows by dragging mode lines, and
// from the screen's corners moves or resizes the screen.
#include "display/mouse.h"

#include <cstdio>
#include <cstring>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "display/window.h"
#include "terminal/term.h"
#include "text/kill.h"
#include "text/utf8.h"

int mouseflag = FALSE;
int lastxpos = 1000;
int lastypos = 1000;
int lastmcmd = 0;
int nclicks = 0;
int diagflag = FALSE;
int temp_count = 0;

Window *mousewindow(int row) {
    if (row < 0)
        return nullptr;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        if (row < wp->rows + 1)
            return wp;
        row -= wp->rows + 1;
    }
    return nullptr;
}

Line *mouseline(const Window *wp, int row) {
    const int n = row - wp->toprow;
    if (n < 0 || (modeflag ? n >= wp->rows : n > wp->rows))
        return nullptr;
    Line *lp = wp->topline;
    const Line *header = wp->buffer->header;
    for (int i = 0; i < n; ++i) {
        if (lp == header)
            return nullptr;
        lp = lp->next;
    }
    return lp;
}

int mouseoffset(const Window *wp, const Line *lp, int col) {
    return dispoffset(lp, static_cast<long>(col) + wp->firstcol);
}

int iswheel(int c) {
    const int low = c & 0xFF;
    return (c & KMOUSE) != 0 && (c & KFUNC) == 0 && (low == MOUSE_WHEELUP || low == MOUSE_WHEELDOWN)
               ? TRUE
               : FALSE;
}

int mousewheel(int c) {
    const int row = ypos - term.roworg;
    const int col = xpos - term.colorg;
    Window *wp = col >= 0 && col < term.cols ? mousewindow(row) : nullptr;
    if (wp == nullptr)
        return FALSE;
    Window *const keepwp = curwp;
    Buffer *const keepbp = curbp;
    curwp = wp;
    curbp = wp->buffer;
    const int status = (c & 0xFF) == MOUSE_WHEELUP ? mvupwind(TRUE, WHEELLINES)
                                                   : mvdnwind(TRUE, WHEELLINES);
    curwp = keepwp;
    curbp = keepbp;
    return status;
}

int ismodeline(const Window *wp, int row) {
    return wp != nullptr && modeflag && row == wp->toprow + wp->rows ? TRUE : FALSE;
}

void mouse_screen() {
    const Screen *cur = first_screen;
    if (cur == nullptr)
        return;
    if (ypos >= term.roworg && ypos <= term.roworg + term.rows && xpos >= term.colorg &&
        xpos < term.colorg + term.cols)
        return;
    for (Screen *sp = cur->next; sp != nullptr; sp = sp->next) {
        if (ypos >= sp->roworg && ypos <= sp->roworg + sp->nrows && xpos >= sp->colorg &&
            xpos <= sp->colorg + sp->ncols) {
            select_screen(sp, 0);
            lastxpos = lastypos = -1;
            return;
        }
    }
}

namespace {

void relative() {
    xpos -= term.colorg;
    ypos -= term.roworg;
}

bool at_last(int mcmds) {
    return (mcmds & (1 << lastmcmd)) != 0 && xpos == lastxpos && ypos == lastypos;
}

void count_clicks(int mcmds) {
    if (!at_last(mcmds))
        nclicks = 0;
    ++nclicks;
}

void record(int mcmd) {
    lastxpos = xpos;
    lastypos = ypos;
    if (mcmd != 0)
        lastmcmd = mcmd;
}

bool hilite_marks() { return hilite >= 0 && hilite + 1 < MARKCOUNT; }

// The column to look up on row of wp: on the current line of the current
// window the line may be drawn shifted by lbound.
int shifted(const Window *wp, int row, int col) {
    if (wp == curwp && mouseline(wp, row) == curwp->dotline)
        return col + lbound;
    return col;
}

void make_current(Window *wp) {
    if (wp == curwp)
        return;
    curwp = wp;
    curbp = wp->buffer;
    if (first_screen != nullptr)
        first_screen->curwin = wp;
    upmode();
}

// The common step: wp becomes current and its point goes under the pointer
// when a line is shown there.
void place(Window *wp, int row, int col, bool move = true) {
    col = shifted(wp, row, col);
    make_current(wp);
    Line *lp = mouseline(wp, row);
    if (lp != nullptr && move) {
        wp->dotline = lp;
        wp->dotpos = mouseoffset(wp, lp, col);
        wp->flags |= WIN_MOVE;
    }
}

void scroll_sideways(Window *wp, int dx, uint8_t flags) {
    const long col = static_cast<long>(wp->firstcol) + dx;
    wp->firstcol = col < 0 ? 0 : static_cast<int32_t>(col);
    wp->flags |= flags;
}

// The screen's origin moves to the release point (terminal coordinates).
int move_origin() {
    const int row = term.roworg + ypos;
    const int col = term.colorg + xpos;
    if (new_row_org(TRUE, row) != TRUE || new_col_org(TRUE, col) != TRUE)
        return FALSE;
    sgarbf = TRUE;
    return TRUE;
}

// The screen takes the release point as its bottom-right corner.
int resize_to_point() {
    const bool smaller = xpos < term.cols || ypos < term.rows;
    int status = newwidth(TRUE, xpos + 1);
    if (status == TRUE)
        status = newsize(TRUE, ypos + 1);
    if (smaller)
        sgarbf = TRUE;
    return status;
}

// A drag that starts on a mode line moves it: up shrinks the window above
// it, down grows it into the window below.
int drag_modeline(Window *from, Window *to, int dx, int dy) {
    if (dx != 0 && (diagflag || dy == 0)) {
        scroll_sideways(from, dx, WIN_HARD | WIN_MODE);
        if (dy == 0)
            return TRUE;
    }
    if (from->next == nullptr)
        return FALSE;   // the bottom mode line stays above the message line
    if (dy > 0 && to == from) {
        make_current(from);
        return shrinkwind(1, dy);
    }
    if (dy < 0 && to == from->next) {
        make_current(from);
        return enlargewind(1, -dy);
    }
    return FALSE;
}

}  // namespace

int movemd(int, int) {
    mouse_screen();
    relative();
    count_clicks(1 << 1);
    record(1);
    Window *wp = mousewindow(ypos);
    if (wp == nullptr)
        return FALSE;
    place(wp, ypos, xpos);
    return TRUE;
}

int movemu(int, int) {
    relative();
    if (xpos == lastxpos && ypos == lastypos)
        return FALSE;
    if (lastypos == term.rows && lastxpos == term.cols - 1)
        return resize_to_point();
    if (lastypos == 0 && lastxpos == 0)
        return move_origin();
    Window *from = mousewindow(lastypos);
    if (from == nullptr)
        return FALSE;
    const bool onmode = ismodeline(from, lastypos);
    Window *to = mousewindow(ypos);
    if (to == nullptr)
        return FALSE;
    const int dy = lastypos - ypos;
    const int dx = lastxpos - xpos;
    record(0);
    if (onmode)
        return drag_modeline(from, to, dx, dy);
    if (ismodeline(to, ypos) || to != from)
        return FALSE;
    if (dx != 0 && (diagflag || dy == 0))
        scroll_sideways(from, dx, WIN_HARD | WIN_MODE);
    make_current(from);
    return mvdnwind(1, dy);
}

namespace {

// A new screen for the current buffer, named "SCREEN" and the first free
// number.
int tear_off_screen() {
    std::array<char, 32> name{};
    for (;;) {
        std::snprintf(name.data(), name.size(), "SCREEN%d", temp_count++);
        bool used = false;
        for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
            used = used || std::strcmp(sp->name, name.data()) == 0;
        if (!used)
            break;
    }
    curbp->dotline = curwp->dotline;
    curbp->dotpos = curwp->dotpos;
    Screen *sp = init_screen(name.data(), curbp);
    if (sp == nullptr) {
        mlwrite("%%Out of memory");
        return FALSE;
    }
    return select_screen(sp, 1);
}

// Pressed and released on the message line: the screen goes; the last one
// leaves the editor.
int close_screen() {
    if (first_screen == nullptr || first_screen->next == nullptr)
        return quit(0, 0);
    Screen *old = first_screen;
    if (select_screen(old->next, 0) != TRUE)
        return FALSE;
    Screen **link = &first_screen;
    while (*link != nullptr && *link != old)
        link = &(*link)->next;
    if (*link == old)
        *link = old->next;
    free_screen(old);
    sgarbf = TRUE;
    return TRUE;
}

}  // namespace

int mregdown(int, int) {
    mouse_screen();
    relative();
    count_clicks(1 << 2 | 1 << 3);
    record(2);
    if (xpos == 0 && ypos == 0)
        return tear_off_screen();
    Window *wp = mousewindow(ypos);
    if (wp == nullptr)
        return FALSE;
    place(wp, ypos, xpos);
    if (nclicks > 1) {
        lastflag &= ~CMD_KILL;   // the cut starts a kill of its own
        return killregion(FALSE, 1);
    }
    if (hilite_marks()) {
        wp->marklines[hilite + 1] = nullptr;
        wp->marklines[hilite] = wp->dotline;
        wp->markpos[hilite] = wp->dotpos;
    }
    return setmark(FALSE, 0);
}

int mmove(int, int) {
    if (!hilite_marks() || lastmcmd != 2)
        return TRUE;
    relative();
    Window *from = mousewindow(lastypos);
    if (from == nullptr || ismodeline(from, lastypos) || lastypos == term.rows)
        return FALSE;
    Window *wp = mousewindow(ypos);
    if (wp != from)
        return FALSE;
    const int col = shifted(wp, ypos, xpos);
    Line *lp = mouseline(wp, ypos);
    if (lp != nullptr) {
        wp->marklines[hilite + 1] = lp;
        wp->markpos[hilite + 1] = mouseoffset(wp, lp, col);
        wp->flags |= WIN_HARD;
    }
    return TRUE;
}

int mregup(int, int) {
    relative();
    count_clicks(1 << 2 | 1 << 3);
    const int pressx = lastxpos;
    const int pressy = lastypos;
    Window *from = mousewindow(pressy);
    if (pressx == 0 && pressy == 0)
        return move_origin();
    record(3);
    if (ismodeline(from, pressy))
        return delwind(1, 0);
    if (pressy == term.rows)
        return ypos == term.rows ? close_screen() : TRUE;
    Window *wp = mousewindow(ypos);
    if (wp == nullptr)
        return FALSE;
    place(wp, ypos, xpos, nclicks <= 2);
    if (wp != from) {
        upmode();
        return TRUE;
    }
    if (nclicks == 1)
        return copyregion(FALSE, 0);
    if (nclicks == 2)
        return yank(FALSE, 1);
    nclicks = 0;
    return TRUE;
}

int resizm(int, int) {
    mouse_screen();
    relative();
    return resize_to_point();
}
