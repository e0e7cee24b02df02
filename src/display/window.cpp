// The window commands. Everything here works on the current screen's window
// list (`wheadp`, also the current screen's `windows`) and leaves drawing to
// the next display update through the window flags. The windows of a screen
// always tile rows 0 to term.rows - 1: a command either changes nothing or
// leaves every row owned by exactly one window (text row or mode line).
#include "display/window.h"

#include <climits>
#include <cstdlib>

#include "command/main.h"
#include "display/display.h"
#include "terminal/term.h"
#include "text/undo.h"

Window *swindow = nullptr;
int popflag = TRUE;

namespace {

constexpr uint8_t WIN_REDRAW = WIN_HARD | WIN_MODE;

// A window must keep one text row while mode lines are shown; with them off
// its mode-line row shows text, so it may give up every text row. This is
// also why a window of 3 rows (2 with mode lines off) is the smallest split.
int minrows() { return modeflag ? 1 : 0; }

void select(Window *wp) {
    curwp = wp;
    curbp = wp->buffer;
    upmode();
}

// The current screen's list starts at wp.
void sethead(Window *wp) {
    wheadp = wp;
    if (first_screen != nullptr)
        first_screen->windows = wp;
}

void freewind(Window *wp) {
    leavebuf(wp);
    if (swindow == wp)
        swindow = nullptr;
    std::free(wp);
}

// n lines forwards from lp, stopping at the header.
Line *linesdown(Line *lp, long n, const Line *header) {
    while (n-- > 0 && lp != header)
        lp = lp->next;
    return lp;
}

// n lines backwards from lp, stopping at the first line.
Line *linesup(Line *lp, long n, const Line *header) {
    while (n-- > 0 && lp->prev != header)
        lp = lp->prev;
    return lp;
}

// The window just above wp, or nullptr when wp is the first.
Window *above(Window *wp) {
    Window *prev = nullptr;
    for (Window *p = wheadp; p != nullptr && p != wp; p = p->next)
        prev = p;
    return prev;
}

// -n without overflow: INT_MIN becomes INT_MAX, which every range check
// refuses anyway.
int negate(int n) { return n == INT_MIN ? INT_MAX : -n; }

int16_t clamp16(int n) {
    return static_cast<int16_t>(n < SHRT_MIN ? SHRT_MIN : n > SHRT_MAX ? SHRT_MAX : n);
}

}  // namespace

void leavebuf(Window *wp) {
    Buffer *bp = wp->buffer;
    if (--bp->windows == 0) {
        bp->dotline = wp->dotline;
        bp->dotpos = wp->dotpos;
        bp->marklines = wp->marklines;
        bp->markpos = wp->markpos;
        bp->firstcol = wp->firstcol;
    }
}

int getwpos() {
    int row = 1;
    const Line *header = curbp->header;
    for (const Line *lp = curwp->topline; lp != curwp->dotline; lp = lp->next) {
        if (lp == header)
            return 0;
        ++row;
    }
    return row;
}

int getcwnum() {
    int num = 1;
    for (Window *wp = wheadp; wp != nullptr && wp != curwp; wp = wp->next)
        ++num;
    return num;
}

int gettwnum() {
    int count = 0;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        ++count;
    return count;
}

// ---- Reframing and redrawing ----

int reposition(int f, int n) {
    curwp->force = f ? clamp16(n) : 0;
    curwp->flags |= WIN_FORCE;
    return TRUE;
}

int refresh(int f, int) {
    if (!f) {
        sgarbf = TRUE;
    } else {
        curwp->force = 0;
        curwp->flags |= WIN_FORCE;
    }
    return TRUE;
}

// ---- Selecting windows ----

int nextwind(int f, int n) {
    Window *wp;
    if (!f) {
        wp = curwp->next != nullptr ? curwp->next : wheadp;
    } else {
        const int count = gettwnum();
        if (n < 0)
            n = count + n + 1;
        if (n < 1 || n > count) {
            mlwrite("Window number out of range");
            return FALSE;
        }
        wp = wheadp;
        while (--n > 0)
            wp = wp->next;
    }
    select(wp);
    return TRUE;
}

int prevwind(int f, int n) {
    if (f)
        return nextwind(f, negate(n));
    Window *wp = above(curwp);
    if (wp == nullptr)
        for (wp = wheadp; wp->next != nullptr; wp = wp->next) {
        }
    select(wp);
    return TRUE;
}

int savewnd(int, int) {
    swindow = curwp;
    return TRUE;
}

int restwnd(int, int) {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp == swindow) {
            select(wp);
            return TRUE;
        }
    mlwrite("[No such window exists]");
    return FALSE;
}

// ---- Scrolling ----

// Moves the top line n lines back (forwards when negative); the point stays
// unless it leaves the window, then it goes to the middle row.
static int scrollwind(long n) {
    const Line *header = curbp->header;
    curwp->topline = n > 0 ? linesup(curwp->topline, n, header)
                           : linesdown(curwp->topline, -n, header);
    curwp->flags |= WIN_HARD;
    Line *lp = curwp->topline;
    for (int i = 0; i < curwp->rows; ++i) {
        if (lp == curwp->dotline)
            return TRUE;
        if (lp == header)
            break;
        lp = lp->next;
    }
    curwp->dotline = linesdown(curwp->topline, curwp->rows / 2, header);
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int mvupwind(int, int n) { return scrollwind(n); }
int mvdnwind(int, int n) { return scrollwind(-static_cast<long>(n)); }

int nextup(int f, int n) {
    nextwind(FALSE, 1);
    const int status = backpage(f, n);
    prevwind(FALSE, 1);
    return status;
}

int nextdown(int f, int n) {
    nextwind(FALSE, 1);
    const int status = forwpage(f, n);
    prevwind(FALSE, 1);
    return status;
}

// ---- Deleting and splitting ----

int onlywind(int, int) {
    while (wheadp != curwp) {
        Window *wp = wheadp;
        sethead(wp->next);
        freewind(wp);
    }
    while (curwp->next != nullptr) {
        Window *wp = curwp->next;
        curwp->next = wp->next;
        freewind(wp);
    }
    // The text keeps its place on the terminal.
    curwp->topline = linesup(curwp->topline, curwp->toprow, curbp->header);
    curwp->toprow = 0;
    curwp->rows = static_cast<int16_t>(term.rows - 1);
    curwp->flags |= WIN_REDRAW;
    return TRUE;
}

int delwind(int, int) {
    if (wheadp == curwp && curwp->next == nullptr) {
        mlwrite("Can not delete this window");
        return FALSE;
    }
    Window *taker = nullptr;
    if (curwp->toprow == 0) {
        taker = curwp->next;
        if (taker != nullptr)
            taker->toprow = 0;
    } else {
        for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
            if (wp->toprow + wp->rows + 1 == curwp->toprow)
                taker = wp;
    }
    if (taker == nullptr)
        return FALSE;
    taker->rows = static_cast<int16_t>(taker->rows + curwp->rows + 1);
    Window *gone = curwp;
    Window *prev = above(gone);
    if (prev == nullptr)
        sethead(gone->next);
    else
        prev->next = gone->next;
    freewind(gone);
    curwp = taker;
    curbp = taker->buffer;
    taker->flags |= WIN_HARD;
    upmode();
    return TRUE;
}

// A new window showing the current window's buffer at its point, with its
// marks and horizontal scroll; not linked. nullptr after "%Out of memory".
static Window *copywind() {
    auto *wp = static_cast<Window *>(room(sizeof(Window)));
    if (wp == nullptr) {
        mlabort("%Out of memory");
        return nullptr;
    }
    std::memset(static_cast<void *>(wp), 0, sizeof(Window));
    wp->buffer = curbp;
    ++curbp->windows;
    wp->dotline = curwp->dotline;
    wp->dotpos = curwp->dotpos;
    wp->marklines = curwp->marklines;
    wp->markpos = curwp->markpos;
    wp->firstcol = curwp->firstcol;
    wp->fcolor = static_cast<int8_t>(gfcolor);
    wp->bcolor = static_cast<int8_t>(gbcolor);
    return wp;
}

int splitwind(int f, int n) {
    if (curwp->rows < 2 + minrows()) {
        mlwrite("Cannot split a %d line window", curwp->rows);
        return FALSE;
    }
    Window *wp = copywind();
    if (wp == nullptr)
        return FALSE;
    const int upper = (curwp->rows - 1) / 2;
    const int lower = curwp->rows - 1 - upper;
    // d: lines from the top line down to the point (bounded by the rows, as
    // anything past the upper part decides the same way).
    int d = 0;
    for (const Line *lp = curwp->topline; lp != curwp->dotline && d <= upper; lp = lp->next)
        ++d;
    Line *top = curwp->topline;
    if ((!f && d <= upper) || (f && n == 1)) {
        // Before: cur [rows]. After: cur [upper], mode line, wp [lower].
        if (d == upper)
            top = top->next;
        curwp->rows = static_cast<int16_t>(upper);
        wp->toprow = static_cast<int16_t>(curwp->toprow + upper + 1);
        wp->rows = static_cast<int16_t>(lower);
        wp->next = curwp->next;
        curwp->next = wp;
    } else {
        // Before: cur [rows]. After: wp [upper], mode line, cur [lower]. The
        // walk may pass the header and wrap round the circular list.
        for (int i = 0; i < upper + 1; ++i)
            top = top->next;
        Window *prev = above(curwp);
        wp->toprow = curwp->toprow;
        wp->rows = static_cast<int16_t>(upper);
        curwp->toprow = static_cast<int16_t>(curwp->toprow + upper + 1);
        curwp->rows = static_cast<int16_t>(lower);
        wp->next = curwp;
        if (prev == nullptr)
            sethead(wp);
        else
            prev->next = wp;
    }
    curwp->topline = wp->topline = top;
    curwp->flags |= WIN_REDRAW;
    wp->flags |= WIN_REDRAW;
    return TRUE;
}

// ---- Resizing ----

// The window that gives or takes rows: the one below, or the one above
// when the current window is the bottom one. nullptr after "Only one window".
static Window *neighbour() {
    if (wheadp == curwp && curwp->next == nullptr) {
        mlwrite("Only one window");
        return nullptr;
    }
    return curwp->next != nullptr ? curwp->next : above(curwp);
}

int enlargewind(int f, int n) {
    if (n < 0)
        return shrinkwind(f, negate(n));
    Window *adj = neighbour();
    if (adj == nullptr)
        return FALSE;
    if (n >= adj->rows + 1 - minrows()) {
        mlwrite("Impossible change");
        return FALSE;
    }
    const Line *header = curbp->header;
    if (adj == curwp->next) {
        adj->topline = linesdown(adj->topline, n, adj->buffer->header);
        adj->toprow = static_cast<int16_t>(adj->toprow + n);
    } else {
        curwp->topline = linesup(curwp->topline, n, header);
        curwp->toprow = static_cast<int16_t>(curwp->toprow - n);
    }
    curwp->rows = static_cast<int16_t>(curwp->rows + n);
    adj->rows = static_cast<int16_t>(adj->rows - n);
    curwp->flags |= WIN_REDRAW;
    adj->flags |= WIN_REDRAW;
    return TRUE;
}

int shrinkwind(int f, int n) {
    if (n < 0)
        return enlargewind(f, negate(n));
    Window *adj = neighbour();
    if (adj == nullptr)
        return FALSE;
    if (n >= curwp->rows + 1 - minrows()) {
        mlwrite("Impossible change");
        return FALSE;
    }
    const Line *header = curbp->header;
    if (adj == curwp->next) {
        adj->topline = linesup(adj->topline, n, adj->buffer->header);
        adj->toprow = static_cast<int16_t>(adj->toprow - n);
    } else {
        curwp->topline = linesdown(curwp->topline, n, header);
        curwp->toprow = static_cast<int16_t>(curwp->toprow + n);
    }
    curwp->rows = static_cast<int16_t>(curwp->rows - n);
    adj->rows = static_cast<int16_t>(adj->rows + n);
    curwp->flags |= WIN_REDRAW;
    adj->flags |= WIN_REDRAW;
    return TRUE;
}

int resize(int f, int n) {
    if (!f || n == curwp->rows)
        return TRUE;
    // n - rows cannot overflow for the extreme arguments once held in long.
    const long change = static_cast<long>(n) - curwp->rows;
    return enlargewind(TRUE, change < INT_MIN ? INT_MIN : change > INT_MAX ? INT_MAX
                                                                           : static_cast<int>(change));
}

// ---- The terminal area ----

void fitwindows(Window *head, Window *&cur, int lines) {
    Window *last = head;
    // Keep every window that still has a text row above the new mode line
    // of the bottom window; the top window always does (lines >= 3).
    while (last->next != nullptr && last->next->toprow <= lines - 3)
        last = last->next;
    while (last->next != nullptr) {
        Window *wp = last->next;
        last->next = wp->next;
        if (wp == cur)
            cur = head;
        freewind(wp);
    }
    last->rows = static_cast<int16_t>(lines - last->toprow - 2);
    last->flags |= WIN_REDRAW;
}

int newsize(int f, int n) {
    if (!f)
        n = term.maxrows + 1;
    if (n < 3 || n > term.maxrows + 1) {
        mlwrite("%%Screen size out of range");
        return FALSE;
    }
    if (n - 1 == term.rows)
        return TRUE;
    fitwindows(wheadp, curwp, n);
    curbp = curwp->buffer;
    term.rows = static_cast<short>(n - 1);
    sgarbf = TRUE;
    return TRUE;
}

void setwidth(int cols) {
    term.cols = static_cast<short>(cols);
    term.margin = static_cast<short>(cols / 10);
    term.scrollsize = static_cast<short>(cols - 2 * (cols / 10));
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        wp->flags |= WIN_HARD | WIN_MODE | WIN_MOVE;
}

int newwidth(int f, int n) {
    if (!f)
        n = term.maxcols;
    if (n < 10 || n > term.maxcols) {
        mlwrite("%%Screen width out of range");
        return FALSE;
    }
    setwidth(n);
    sgarbf = TRUE;
    return TRUE;
}

int new_col_org(int f, int n) {
    if (!f)
        n = 0;
    if (n < 0 || n > term.maxcols - term.cols) {
        mlwrite("%%Column origin out of range");
        return FALSE;
    }
    term.colorg = static_cast<short>(n);
    sgarbf = TRUE;
    return TRUE;
}

int new_row_org(int f, int n) {
    if (!f)
        n = 0;
    if (n < 0 || n > term.maxrows - term.rows) {
        mlwrite("%%Row origin out of range");
        return FALSE;
    }
    term.roworg = static_cast<short>(n);
    sgarbf = TRUE;
    return TRUE;
}

// ---- Listings ----

void resetwindows(Buffer *bp) {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        if (wp->buffer != bp)
            continue;
        wp->topline = wp->dotline = bp->header->next;
        wp->dotpos = 0;
        wp->marklines.fill(nullptr);
        wp->markpos.fill(0);
        wp->flags |= WIN_REDRAW;
    }
}

int wpopup(Buffer *bp) {
    bool shown = false;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        shown = shown || wp->buffer == bp;
    if (!shown) {
        if (popflag)
            return pop(bp);
        if (wheadp->next == nullptr && splitwind(FALSE, 0) != TRUE)
            return FALSE;
        Window *wp = wheadp;
        if (wp == curwp)
            wp = wp->next;
        leavebuf(wp);
        wp->buffer = bp;
        wp->firstcol = 0;
        ++bp->windows;
    }
    resetwindows(bp);
    bp->modes |= MODE_VIEW;
    upmode();
    return TRUE;
}
