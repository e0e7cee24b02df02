// The virtual screen and the display update. Windows are rendered into
// `vscreen`; `pscreen` records what the terminal shows; update_line sends the
// span of a row that differs and nothing else. The message line (row
// term.rows) belongs to neither image: modeline.cpp writes it directly.
#include "display/display.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "command/input.h"
#include "command/main.h"
#include "terminal/term.h"
#include "text/line.h"
#include "text/undo.h"

VideoRow **vscreen = nullptr;
VideoRow **pscreen = nullptr;
int vrows = 0;
int vcols = 0;

int vtrow = 0, vtcol = 0;
int ttrow = 1000, ttcol = 1000;
int currow = 0, curcol = 0;
int lbound = 0;
int taboff = 0;
int sgarbf = TRUE;
int sscroll = FALSE;
int hscroll = TRUE;
int hjump = 1;
int disphigh = FALSE;
int hilite = 10;
int tabsize = 8;
int modeflag = TRUE;
int flickcode = FALSE;
int (*keywaiting)() = typahead;

// ---- The images ----

namespace {

void freeimage(VideoRow **img, int n) {
    if (img == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        std::free(img[i]);
    std::free(img);
}

// An image of n rows of w columns, blank, without highlight; nullptr when
// memory ran out (nothing is kept then).
VideoRow **newimage(int n, int w, uint32_t flags) {
    auto **img = static_cast<VideoRow **>(room(sizeof(VideoRow *) * static_cast<std::size_t>(n)));
    if (img == nullptr)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        auto *vp = static_cast<VideoRow *>(room(sizeof(VideoRow) + static_cast<std::size_t>(w)));
        if (vp == nullptr) {
            freeimage(img, i);
            return nullptr;
        }
        vp->flags = flags;
        vp->curfg = vp->wantfg = gfcolor;
        vp->curbg = vp->wantbg = gbcolor;
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        std::memset(vp->text(), ' ', static_cast<std::size_t>(w));
        img[i] = vp;
    }
    return img;
}

// Text rows of a window: its mode-line row holds text too when mode lines
// are off.
int textrows(const Window *wp) { return wp->rows + (modeflag ? 0 : 1); }

// A row index the images and the terminal both have.
bool rowok(int row) { return row >= 0 && row < term.rows && row < vrows; }

int cols() { return term.cols < vcols ? term.cols : vcols; }

// The number of lines from wp's top line to lp, or -1 when lp is not among
// the first n lines (the walk stops after the header).
int rowof(const Window *wp, const Line *lp, int n) {
    const Line *hp = wp->buffer->header;
    const Line *p = wp->topline;
    for (int i = 0; i < n; ++i) {
        if (p == lp)
            return i;
        if (p == hp)
            break;
        p = p->next;
    }
    return -1;
}

}  // namespace

int vtsize() {
    const int n = term.maxrows > term.rows ? term.maxrows : term.rows;
    const int w = term.maxcols > term.cols ? term.maxcols : term.cols;
    VideoRow **v = newimage(n, w, 0);
    if (v == nullptr)
        return FALSE;
    VideoRow **p = newimage(n, w, VR_STALE);
    if (p == nullptr) {
        freeimage(v, n);
        return FALSE;
    }
    freeimage(vscreen, vrows);
    freeimage(pscreen, vrows);
    vscreen = v;
    pscreen = p;
    vrows = n;
    vcols = w;
    sgarbf = TRUE;
    return TRUE;
}

void vtreset() {
    freeimage(vscreen, vrows);
    freeimage(pscreen, vrows);
    vscreen = pscreen = nullptr;
    vrows = vcols = 0;
    vtrow = vtcol = 0;
    ttrow = ttcol = 1000;
    currow = curcol = 0;
    lbound = taboff = 0;
    sgarbf = TRUE;
    mpresf = FALSE;
    sscroll = FALSE;
    hscroll = TRUE;
    hjump = 1;
    disphigh = FALSE;
    hilite = 10;
    tabsize = 8;
    modeflag = TRUE;
    flickcode = FALSE;
    discmd = disinp = TRUE;
    timeflag = dispundo = posflag = FALSE;
    lasttime.fill('\0');
    lastmesg.fill('\0');
    lastptr = 0;
    keywaiting = typahead;
    cpending = FALSE;
    charpending = 0;
}

int vtinit() {
    if (term.open() != 0) {
        reqexit(1);
        return FALSE;
    }
    term.kbdopen();
    term.reverse(0);
    if (vtsize() != TRUE) {
        reqexit(1);
        return FALSE;
    }
    return TRUE;
}

void vttidy() {
    mlerase();
    movecursor(term.rows, 0);
    term.flush();
    term.close();
    term.kbdclose();
}

// ---- Rendering into the virtual screen ----

void vtmove(int row, int col) {
    vtrow = row;
    vtcol = col;
}

// Stores one displayable byte; columns left of the visible part are counted
// only, a character past the right edge turns the last column into "$".
static void vtstore(int c) {
    const int w = cols();
    if (!rowok(vtrow)) {
        ++vtcol;
        return;
    }
    char *text = vscreen[vtrow]->text();
    if (vtcol >= w) {
        text[w - 1] = '$';
    } else if (vtcol >= 0) {
        text[vtcol] = static_cast<char>(c);
    }
    ++vtcol;
}

void vtputc(int c) {
    c &= 0xFF;
    if (c == '\t' && tabsize > 0) {
        do
            vtstore(' ');
        while ((vtcol + taboff) % tabsize != 0);
        return;
    }
    if (vtcol >= cols()) {
        vtstore('$');
        return;
    }
    if (disphigh && c >= 0x80) {
        vtstore('^');
        vtstore('!');
        c -= 0x80;
        if (c == '\t') {
            vtstore('^');
            vtstore('I');
            return;
        }
    }
    if (c < 0x20 || c == 0x7F) {
        vtstore('^');
        vtstore(c ^ 0x40);
        return;
    }
    vtstore(c);
}

void vteeol() {
    if (!rowok(vtrow))
        return;
    char *text = vscreen[vtrow]->text();
    for (int col = vtcol < 0 ? 0 : vtcol; col < cols(); ++col)
        text[col] = ' ';
    vtcol = cols();
}

int dispcol(const Line *lp, int32_t pos) {
    int col = 0;
    for (int32_t i = 0; i < pos && i < lp->length; ++i) {
        int c = static_cast<unsigned char>(lp->text()[i]);
        if (disphigh && c >= 0x80) {
            col += 2;
            c -= 0x80;
            if (c == '\t') {   // drawn as ^I, never expanded
                col += 2;
                continue;
            }
        }
        if (c == '\t' && tabsize > 0)
            col += tabsize - col % tabsize;
        else if (c < 0x20 || c == 0x7F)
            col += 2;
        else
            ++col;
    }
    return col;
}

// Draws lp (nullptr: a blank row) into row, shifted left by shift columns;
// tab stops are kept relative to the unshifted line.
static void drawline(int row, const Line *lp, int shift) {
    taboff = shift;
    vtmove(row, -taboff);
    if (lp != nullptr)
        for (int32_t i = 0; i < lp->length; ++i)
            vtputc(static_cast<unsigned char>(lp->text()[i]));
    vteeol();
    taboff = 0;
}

static void wantcolours(VideoRow *vp, const Window *wp) {
    vp->wantfg = wp->fcolor;
    vp->wantbg = wp->bcolor;
}

// ---- Window updates ----

// The row the point's line goes to when smooth scrolling: the bottom row
// when it lies below the old top line, the top row when above, so the window
// scrolls just far enough. The header (the end of the buffer) lies below
// every line.
static int smoothrow(const Window *wp, int rows) {
    const Line *hp = wp->buffer->header;
    const Line *top = wp->topline;
    const Line *fp = top;
    const Line *bp = top;
    while (top != hp) {
        if (fp != hp)
            fp = fp->next;
        if (bp != hp)
            bp = bp->prev;
        if (fp == wp->dotline)
            return rows - 1;
        if (bp == wp->dotline && bp != hp)
            return 0;
        if (fp == hp && bp == hp)
            break;
        if (fp == top || bp == top) {
            mlforce("BUG IN SMOOTH SCROLL--GET OSKEN!\n");
            term.readchar();
            break;
        }
    }
    return wp->force;
}

// The row asked for by a reframe request: force > 0 counts from the top row
// (1), force < 0 from the bottom row (-1), 0 centres.
static int forcedrow(int force, int rows) {
    if (force > 0)
        return force - 1 < rows - 1 ? force - 1 : rows - 1;
    if (force < 0)
        return rows + force > 0 ? rows + force : 0;
    return rows / 2;
}

void reframe(Window *wp) {
    const int rows = textrows(wp);
    const bool forced = (wp->flags & WIN_FORCE) != 0;
    if (!forced && rowof(wp, wp->dotline, rows) >= 0)
        return;
    int i = sscroll && !forced ? smoothrow(wp, rows) : forcedrow(wp->force, rows);
    if (i > rows - 1)
        i = rows - 1;
    if (i < 0)
        i = 0;
    const Line *hp = wp->buffer->header;
    Line *lp = wp->dotline;
    for (; i > 0 && lp->prev != hp; --i)
        lp = lp->prev;
    wp->topline = lp;
    wp->flags |= WIN_HARD;
    wp->flags &= static_cast<uint8_t>(~WIN_FORCE);
}

void updone(Window *wp) {
    const int d = rowof(wp, wp->dotline, textrows(wp));
    if (d < 0)
        return;
    const int row = wp->toprow + d;
    if (!rowok(row))
        return;
    VideoRow *vp = vscreen[row];
    vp->flags |= VR_CHANGED;
    drawline(row, wp->dotline == wp->buffer->header ? nullptr : wp->dotline, wp->firstcol);
    wantcolours(vp, wp);
}

void updall(Window *wp) {
    const Line *hp = wp->buffer->header;
    const Line *lp = wp->topline;
    const int rows = textrows(wp);
    for (int row = wp->toprow; row < wp->toprow + rows; ++row) {
        if (!rowok(row))
            break;
        VideoRow *vp = vscreen[row];
        vp->flags |= VR_CHANGED;
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        drawline(row, lp == hp ? nullptr : lp, wp->firstcol);
        wantcolours(vp, wp);
        if (lp != hp)
            lp = lp->next;
    }
}

void updpos() {
    Window *wp = curwp;
    const int d = rowof(wp, wp->dotline, textrows(wp));
    currow = wp->toprow + (d < 0 ? 0 : d);
    curcol = dispcol(wp->dotline, wp->dotpos) - wp->firstcol;
    const int step = hjump > 0 ? hjump : 1;
    while (curcol < 0) {
        if (wp->firstcol < step) {
            curcol += wp->firstcol;
            wp->firstcol = 0;
        } else {
            curcol += step;
            wp->firstcol -= step;
        }
        wp->flags |= WIN_HARD | WIN_MODE;
    }
    const int c = term.cols;
    if (hscroll) {
        lbound = 0;
        while (curcol >= c - 1) {
            curcol -= step;
            wp->firstcol += step;
            wp->flags |= WIN_HARD | WIN_MODE;
        }
    } else if (curcol >= c - 1) {
        if (rowok(currow))
            vscreen[currow]->flags |= VR_CHANGED | VR_EXTENDED;
        updext();
    } else {
        lbound = 0;
    }
}

void updext() {
    const int c = curcol;
    const int m = term.margin;
    const int s = term.scrollsize > 0 ? term.scrollsize : 1;
    const int r = (c - term.cols) % s + m;
    lbound = c - r + 1;
    const Line *lp = curwp->dotline == curwp->buffer->header ? nullptr : curwp->dotline;
    drawline(currow, lp, lbound + curwp->firstcol);
    if (rowok(currow))
        vscreen[currow]->text()[0] = '$';
}

void upddex() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        const Line *hp = wp->buffer->header;
        const Line *lp = wp->topline;
        const int rows = textrows(wp);
        for (int row = wp->toprow; row < wp->toprow + rows && rowok(row); ++row) {
            VideoRow *vp = vscreen[row];
            const bool keep = wp == curwp && row == currow && curcol >= term.cols - 1;
            if ((vp->flags & VR_EXTENDED) != 0 && !keep) {
                drawline(row, lp == hp ? nullptr : lp, wp->firstcol);
                vp->flags = (vp->flags & ~VR_EXTENDED) | VR_CHANGED;
            }
            if (lp != hp)
                lp = lp->next;
        }
    }
}

// Row offset of mark line ml from wp's top line, walking forwards and
// backwards at once; FALSE when the walk ends in both directions first.
static int markrow(const Window *wp, const Line *ml, int &off) {
    const Line *hp = wp->buffer->header;
    const Line *fp = wp->topline;
    const Line *bp = wp->topline;
    for (int i = 0;; ++i) {
        if (fp != nullptr && fp == ml) {
            off = i;
            return TRUE;
        }
        if (i > 0 && bp != nullptr && bp == ml) {
            off = -i;
            return TRUE;
        }
        if (fp == nullptr && bp == nullptr)
            return FALSE;
        fp = fp == nullptr || fp == hp ? nullptr : fp->next;
        bp = bp == nullptr || bp->prev == hp ? nullptr : bp->prev;
    }
}

void update_hilite() {
    Window *wp = curwp;
    if (hilite < 0 || hilite > MARKCOUNT - 2)
        return;
    const Line *m1 = wp->marklines[hilite];
    const Line *m2 = wp->marklines[hilite + 1];
    if (m1 == nullptr || m2 == nullptr)
        return;
    int r1 = 0, r2 = 0;
    if (markrow(wp, m1, r1) != TRUE || markrow(wp, m2, r2) != TRUE)
        return;
    int c1 = dispcol(m1, wp->markpos[hilite]);
    int c2 = dispcol(m2, wp->markpos[hilite + 1]);
    const int rows = textrows(wp);
    if ((r1 < 0 && r2 < 0) || (r1 >= rows && r2 >= rows))
        return;
    if (r2 < r1 || (r2 == r1 && c2 < c1)) {
        std::swap(r1, r2);
        std::swap(c1, c2);
    }
    const Line *hp = wp->buffer->header;
    const Line *lp = wp->topline;
    for (int i = 0; i < rows; ++i) {
        const int row = wp->toprow + i;
        if (!rowok(row))
            break;
        VideoRow *vp = vscreen[row];
        int32_t hs = HL_NONE_START, he = HL_NONE_END;
        if (i >= r1 && i <= r2) {
            hs = i == r1 ? c1 : 0;
            he = i == r2 ? c2 : (lp == hp ? 0 : dispcol(lp, lp->length));
            const int shift = wp->firstcol + ((vp->flags & VR_EXTENDED) ? lbound : 0);
            hs -= shift;
            he -= shift;
        }
        // A row whose highlight moves is sent again in this same update.
        if (vp->hlstart != hs || vp->hlend != he)
            vp->flags |= VR_CHANGED;
        vp->hlstart = hs;
        vp->hlend = he;
        if (lp != hp)
            lp = lp->next;
    }
    wp->flags |= WIN_HARD;
}

void updgar() {
    const int w = cols();
    for (int row = 0; row < term.rows && row < vrows; ++row) {
        vscreen[row]->flags |= VR_CHANGED;
        vscreen[row]->curfg = gfcolor;
        vscreen[row]->curbg = gbcolor;
        VideoRow *pp = pscreen[row];
        pp->hlstart = HL_NONE_START;
        pp->hlend = HL_NONE_END;
        std::memset(pp->text(), ' ', static_cast<std::size_t>(w));
        pp->flags &= ~VR_STALE;
    }
    movecursor(0, 0);
    term.eraseeop();
    sgarbf = FALSE;
    mpresf = FALSE;
    mlerase();
}

// ---- Scrolling the terminal ----
//
// When the text of a window moves up or down (a page, a reframe), most of
// its rows are already on the terminal, only in other rows. Where the
// terminal can scroll a part of itself, the rows of such a window are moved
// there in one request and only the rows that are really new are sent. The
// shift chosen is the one that leaves the fewest bytes to send; a shift is
// used only when it saves more than the request costs. Windows with a
// highlight, rows of other colours and rows the terminal has not been sent
// are left to the row-by-row output.

namespace {

constexpr int SCROLLCOST = 24;   // bytes of a scroll request, about
constexpr int MOVECOST = 7;      // bytes of a cursor motion, about
constexpr int ERASECOST = 3;     // bytes of an erase to the end of the line

// Bytes to send row v over what the terminal shows as p (nullptr: blank),
// counted the way update_line sends them: the differing span, except that
// where v is blank from some column to its end and the span holds more than
// 3 of those blanks, one erase to the end of the line replaces them.
int rowcost(const VideoRow *v, const VideoRow *p, int w) {
    const char *vt = v->text();
    if (p == nullptr) {
        int e = w;
        while (e > 0 && vt[e - 1] == ' ')
            --e;
        return e == 0 ? 0 : e + MOVECOST;
    }
    const char *pt = p->text();
    int c1 = 0, e = w;
    while (c1 < w && vt[c1] == pt[c1])
        ++c1;
    if (c1 == w)
        return 0;
    while (e > c1 && vt[e - 1] == pt[e - 1])
        --e;
    int blank = w;   // v is blank from here to its end
    while (blank > c1 && vt[blank - 1] == ' ')
        --blank;
    if (eolexist == 1 && blank < e && e - blank > 3)
        return blank - c1 + ERASECOST + MOVECOST;
    return e - c1 + MOVECOST;
}

bool scrollable(int top, int bottom) {
    const VideoRow *first = vscreen[top];
    for (int r = top; r <= bottom; ++r) {
        const VideoRow *v = vscreen[r];
        const VideoRow *p = pscreen[r];
        if ((p->flags & VR_STALE) != 0 || v->hlstart < v->hlend || p->hlstart < p->hlend)
            return false;
        if (v->curfg != v->wantfg || v->curbg != v->wantbg || v->wantfg != first->wantfg ||
            v->wantbg != first->wantbg)
            return false;
    }
    return true;
}

// The cost of sending the window's rows after shifting the terminal's rows
// up by k (down when negative); stops counting past limit.
int shiftcost(int top, int bottom, int k, int w, int limit) {
    int cost = k == 0 ? 0 : SCROLLCOST;
    for (int r = top; r <= bottom && cost < limit; ++r) {
        const int src = r + k;
        cost += rowcost(vscreen[r], src >= top && src <= bottom ? pscreen[src] : nullptr, w);
    }
    return cost;
}

// Moves the terminal's rows top..bottom up by k (down when negative) and
// the record of them with it; the rows uncovered become blank.
void shiftrows(int top, int bottom, int k, int w) {
    term.scroll(top, bottom, k);
    ttrow = ttcol = 1000;
    const int n = bottom - top + 1;
    const int count = k > 0 ? k : -k;
    VideoRow *moved[256];
    VideoRow **keep = n <= 256 ? moved : static_cast<VideoRow **>(room(sizeof(VideoRow *) * static_cast<std::size_t>(n)));
    if (keep == nullptr) {   // no room to shift the record: the rows are unknown now
        for (int r = top; r <= bottom; ++r)
            pscreen[r]->flags |= VR_STALE;
        return;
    }
    for (int i = 0; i < n; ++i)   // rotate by k
        keep[i] = pscreen[top + ((i + k) % n + n) % n];
    for (int i = 0; i < n; ++i)
        pscreen[top + i] = keep[i];
    const int first = k > 0 ? bottom - count + 1 : top;
    for (int r = first; r < first + count; ++r) {
        VideoRow *p = pscreen[r];
        std::memset(p->text(), ' ', static_cast<std::size_t>(w));
        p->hlstart = HL_NONE_START;
        p->hlend = HL_NONE_END;
    }
    if (keep != moved)
        std::free(keep);
    for (int r = top; r <= bottom; ++r)
        vscreen[r]->flags |= VR_CHANGED;
}

}  // namespace

void updscroll() {
    // Rows a scroll uncovers take the terminal's current background: they
    // are known to be plain blanks while no colour has been sent, or on a
    // terminal that fills with the colour in force when that background is
    // the window's own.
    if (term.scroll == nullptr || term.roworg != 0 || term.colorg != 0)
        return;
    const bool plain = cfcolor == -1 && cbcolor == -1;
    const int w = cols();
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        if (!plain && !(bcexist && cbcolor == wp->bcolor))
            continue;
        const int top = wp->toprow;
        const int bottom = wp->toprow + wp->rows - 1;
        if (wp->rows < 3 || bottom >= term.rows || bottom >= vrows || !scrollable(top, bottom))
            continue;
        int changed = 0;
        for (int r = top; r <= bottom; ++r)
            changed += (vscreen[r]->flags & VR_CHANGED) != 0 && rowcost(vscreen[r], pscreen[r], w) > 0;
        if (changed < 3)
            continue;
        int best = 0;
        int bestcost = shiftcost(top, bottom, 0, w, INT_MAX);
        for (int k = 1 - wp->rows; k < wp->rows; ++k) {
            if (k == 0)
                continue;
            const int cost = shiftcost(top, bottom, k, w, bestcost);
            if (cost < bestcost) {
                best = k;
                bestcost = cost;
            }
        }
        if (best != 0)
            shiftrows(top, bottom, best, w);
    }
}

void updupd(int force) {
    for (int row = 0; row < term.rows && row < vrows; ++row) {
        if ((vscreen[row]->flags & VR_CHANGED) == 0)
            continue;
        if (!force && keywaiting())
            return;
        update_line(row, vscreen[row], pscreen[row]);
    }
}

// ---- Sending one row ----

namespace {

bool inhl(const VideoRow *pp, int col) { return col >= pp->hlstart && col < pp->hlend; }

// Switches reverse video to match column col of pp's highlight.
void setrev(const VideoRow *pp, int col, bool &rev) {
    const bool want = inhl(pp, col);
    if (want != rev) {
        term.reverse(want ? 1 : 0);
        rev = want;
    }
}

int clampcol(int col, int w) { return col < 0 ? 0 : col > w ? w : col; }

}  // namespace

// The span [c1, e) of row vp that must be sent over pp: the columns whose
// text differs, the whole row after a colour change or when pp is stale,
// widened over every column whose highlight changes (pp takes vp's range).
static void rowspan(VideoRow *vp, VideoRow *pp, int w, int &c1, int &e) {
    const char *vt = vp->text();
    const char *pt = pp->text();
    c1 = 0;
    e = w;
    if ((pp->flags & VR_STALE) == 0) {
        while (c1 < w && vt[c1] == pt[c1])
            ++c1;
        while (e > c1 && vt[e - 1] == pt[e - 1])
            --e;
    }
    if (vp->curfg != vp->wantfg || vp->curbg != vp->wantbg) {
        vp->curfg = vp->wantfg;
        vp->curbg = vp->wantbg;
        c1 = 0;
        e = w;
    }
    if (vp->hlstart != pp->hlstart || vp->hlend != pp->hlend) {
        const int lo = vp->hlstart < pp->hlstart ? vp->hlstart : pp->hlstart;
        const int hi = vp->hlend > pp->hlend ? vp->hlend : pp->hlend;
        if (c1 >= e) {
            c1 = lo;
            e = hi;
        } else {
            c1 = lo < c1 ? lo : c1;
            e = hi > e ? hi : e;
        }
        c1 = clampcol(c1, w);
        e = clampcol(e, w);
        pp->hlstart = vp->hlstart;
        pp->hlend = vp->hlend;
    }
}

// Where the written part of span [c1, e) may stop so that one erase to the
// end of the line clears the rest: only when everything from there on is
// blank and not highlighted, and more than 3 columns are saved. e otherwise.
static int erasefrom(const VideoRow *vp, const VideoRow *pp, int w, int c1, int e) {
    const char *vt = vp->text();
    if ((pp->flags & VR_STALE) != 0 || eolexist != 1)
        return e;
    for (int col = e; col < w; ++col)
        if (vt[col] != ' ')
            return e;
    int s = e;
    while (s > c1 && vt[s - 1] == ' ')
        --s;
    for (int col = s; col < w; ++col)
        if (inhl(pp, col))
            return e;
    return e - s > 3 ? s : e;
}

void update_line(int row, VideoRow *vp, VideoRow *pp) {
    const int w = cols();
    int c1 = 0, e = w;
    rowspan(vp, pp, w, c1, e);
    term.setfg(vp->curfg);
    term.setbg(vp->curbg);
    if ((pp->flags & VR_STALE) == 0 && c1 >= e) {
        vp->flags &= ~VR_CHANGED;
        return;
    }
    const int e2 = erasefrom(vp, pp, w, c1, e);
    const char *vt = vp->text();
    char *pt = pp->text();
    movecursor(row, c1);
    bool rev = false;
    for (int col = c1; col < e2; ++col) {
        setrev(pp, col, rev);
        term.writechar(static_cast<unsigned char>(vt[col]));
        ++ttcol;
        pt[col] = vt[col];
    }
    if (e2 < e) {
        setrev(pp, e2, rev);
        term.eraseeol();
        for (int col = e2; col < w; ++col)
            pt[col] = vt[col];
    }
    pp->flags &= ~VR_STALE;
    vp->flags &= ~VR_CHANGED;
    if (rev)
        term.reverse(0);
}

// ---- The update ----

int update(int force) {
    if (!force && (keywaiting() || kbdmode == 1))
        return TRUE;
    if (vscreen == nullptr || term.rows > vrows || term.cols > vcols ||
        term.maxrows > vrows || term.maxcols > vcols) {
        if (vtsize() != TRUE)
            return FALSE;
    }
    if (curwp == nullptr)
        return TRUE;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        if (wp->flags == 0)
            continue;
        reframe(wp);
        if ((wp->flags & ~WIN_MODE) == WIN_EDIT)
            updone(wp);
        else if ((wp->flags & ~WIN_MOVE) != 0)
            updall(wp);
        if (wp->flags & WIN_MODE)
            modeline(wp);
        wp->flags = 0;
        wp->force = 0;
    }
    // A point that left its window without a flag saying so is brought back
    // into view rather than drawn outside it.
    reframe(curwp);
    updpos();
    if (curwp->flags & WIN_HARD)
        updall(curwp);
    if (curwp->flags & WIN_MODE)
        modeline(curwp);
    curwp->flags = 0;
    update_hilite();
    upddex();
    if (sgarbf) {
        if (gflags & 2)
            sgarbf = FALSE;
        else
            updgar();
    }
    updscroll();
    updupd(force);
    movecursor(currow, curcol - lbound);
    term.flush();
    return TRUE;
}

int upscreen(int, int) { return update(TRUE); }

void update_size() {
    Screen *sp = first_screen;
    if (sp == nullptr)
        return;
    if (sp->roworg != term.roworg || sp->colorg != term.colorg || sp->nrows != term.rows ||
        sp->ncols != term.cols) {
        term.roworg = sp->roworg;
        term.colorg = sp->colorg;
        term.rows = sp->nrows;
        term.cols = sp->ncols;
        sgarbf = TRUE;
    }
}

// ---- Pop-up listings ----

// Waits for a key; a key other than space is pushed back for the next read.
// TRUE when it was a space.
static int popkey() {
    const int c = tgetc();
    if (c == ' ')
        return TRUE;
    cpending = TRUE;
    charpending = c;
    return FALSE;
}

static int showpop(Buffer *bp);

// The listing ends in a rule of 42 "-", added to the buffer while it is
// shown and taken out again afterwards: "pop-buffer" shows the buffers of
// files this way, and their text must come back exactly as it was.
int pop(Buffer *bp) {
    static constexpr char rule[] = "------------------------------------------";
    static_assert(sizeof rule - 1 == 42);
    if (addline(bp, rule) != TRUE)
        return FALSE;
    Line *const ruleline = bp->header->prev;
    const int status = showpop(bp);
    lfree(ruleline);
    return status;
}

static int showpop(Buffer *bp) {
    if (vscreen == nullptr || term.rows > vrows || term.cols > vcols)
        if (vtsize() != TRUE)
            return FALSE;
    // A listing of one page waits for its key with the cursor back where it
    // was (the end of a reply being typed, when a prompt lists candidates).
    const int keeprow = ttrow;
    const int keepcol = ttcol;
    const int page = modeflag ? term.rows - 1 : term.rows;
    const Line *hp = bp->header;
    const Line *lp = hp->next;
    int row = 0;
    bool ended = false;
    bool paged = false;
    while (lp != hp) {
        VideoRow *vp = vscreen[row];
        vp->flags |= VR_CHANGED;
        vp->wantfg = gfcolor;
        vp->wantbg = gbcolor;
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        drawline(row, lp, 0);
        lp = lp->next;
        if (++row < page)
            continue;
        row = 0;
        updupd(FALSE);
        mlwrite("--- more ---");
        term.flush();
        paged = true;
        if (popkey() != TRUE || lp == hp) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        updupd(FALSE);
        if (!paged && keeprow >= 0 && keeprow <= term.rows && keepcol >= 0 &&
            keepcol < term.cols)
            movecursor(keeprow, keepcol);
        term.flush();
        popkey();
    }
    upwind();
    return TRUE;
}
