// The virtual screen and the display update. Windows are rendered into
// `vscreen`; `pscreen` records what the terminal shows; update_line sends the
// span of a row that differs and nothing else. The message line (row
// term.rows) belongs to neither image: modeline.cpp writes it directly.
#include "display/display.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "command/input.h"
#include "command/main.h"
#include "edit/random.h"
#include "highlight/highlight.h"
#include "terminal/term.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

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
int flickcode = TRUE;
int (*keywaiting)() = typahead;
long vtrendered = 0;
long colcounted = 0;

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
        const auto width = static_cast<std::size_t>(w);
        auto *vp = static_cast<VideoRow *>(room(sizeof(VideoRow) + width * (1 + CELLX + 1)));
        if (vp == nullptr) {
            freeimage(img, i);
            return nullptr;
        }
        vp->flags = flags;
        vp->curfg = vp->wantfg = gfcolor;
        vp->curbg = vp->wantbg = gbcolor;
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        vp->hlstate = -1;
        std::memset(vp->text(), ' ', width);
        std::memset(vp->text() + width, 0, width * (CELLX + 1));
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

char *cellextra(VideoRow *vp, int col) { return vp->text() + vcols + col * CELLX; }
const char *cellextra(const VideoRow *vp, int col) { return vp->text() + vcols + col * CELLX; }
uint8_t *cellcolours(VideoRow *vp) {
    return reinterpret_cast<uint8_t *>(vp->text() + vcols * (1 + CELLX));
}
const uint8_t *cellcolours(const VideoRow *vp) {
    return reinterpret_cast<const uint8_t *>(vp->text() + vcols * (1 + CELLX));
}

const char *celltext(const VideoRow *vp, int col) {
    static char out[CELLX + 1];
    const char k = vp->text()[col];
    if (k == CELL_CONT) {
        out[0] = '\0';
    } else if (k == CELL_UTF) {
        const std::size_t n = strnlen(cellextra(vp, col), CELLX);
        std::memcpy(out, cellextra(vp, col), n);
        out[n] = '\0';
    } else {
        out[0] = k == CELL_REV ? cellextra(vp, col)[0] : k;
        out[1] = '\0';
    }
    return out;
}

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
    flickcode = TRUE;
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

// A row drawn from its left edge starts with no colours of its own.
void vtmove(int row, int col) {
    vtrow = row;
    vtcol = col;
    if (col <= 0 && rowok(row)) {
        std::memset(cellcolours(vscreen[row]), CELL_ROWFG, static_cast<std::size_t>(vcols));
        vscreen[row]->hlstate = -1;
    }
}

// Column col of text becomes c; a wide character it cuts in half goes
// blank (its other half cannot be shown alone).
static void setcell(char *text, int col, int w, char c) {
    if (text[col] == CELL_CONT && col > 0)
        text[col - 1] = ' ';
    else if (text[col] == CELL_UTF && col + 1 < w && text[col + 1] == CELL_CONT)
        text[col + 1] = ' ';
    text[col] = c;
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
        setcell(text, w - 1, w, '$');
    } else if (vtcol >= 0) {
        text[vtcol] = static_cast<char>(c);
        // The right half of a wide character drawn here before goes too.
        if (vtcol + 1 < w && text[vtcol + 1] == CELL_CONT)
            text[vtcol + 1] = ' ';
    }
    ++vtcol;
}

// Marks a UTF-8 cell at col of a row of w cells: the second column of a
// wide character is its continuation, and a continuation left behind by a
// wide character written over becomes a blank.
static void markcell(char *text, int col, int width, int w) {
    text[col] = CELL_UTF;
    if (width == 2)
        text[col + 1] = CELL_CONT;
    else if (col + 1 < w && text[col + 1] == CELL_CONT)
        text[col + 1] = ' ';
}

// Stores a character of width columns whose UTF-8 text is s[0, n); after a
// space when it is a lone mark. A character that does not fit whole before
// the right edge turns the last column into "$"; one cut by the left edge
// shows as blanks.
static void vtcell(const char *s, int n, int width, bool lone) {
    const int w = cols();
    if (!rowok(vtrow) || vtcol + width <= 0) {
        vtcol += width;
        return;
    }
    VideoRow *vp = vscreen[vtrow];
    char *text = vp->text();
    if (vtcol + width > w) {
        setcell(text, w - 1, w, '$');
        vtcol += width;
        return;
    }
    if (vtcol < 0) {
        for (int col = 0; col < vtcol + width; ++col)
            text[col] = ' ';
        vtcol += width;
        return;
    }
    char *x = cellextra(vp, vtcol);
    if (n <= 4 && !lone) {   // one character alone, the usual case
        char cell[CELLX] = {};
        std::memcpy(cell, s, static_cast<std::size_t>(n));
        std::memcpy(x, cell, CELLX);
    } else {
        std::memset(x, 0, CELLX);
        int at = 0;
        if (lone)
            x[at++] = ' ';
        // Marks beyond what a cell holds are not drawn; whole sequences only.
        int k = n < CELLX - at ? n : CELLX - at;
        while (k < n && k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
            --k;
        std::memcpy(x + at, s, static_cast<std::size_t>(k));
    }
    markcell(text, vtcol, width, w);
    vtcol += width;
}

// A byte that is not text: its two hex digits in reverse video.
static void vthex(int c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const int w = cols();
    for (const char d : {digits[(c >> 4) & 0xF], digits[c & 0xF]}) {
        if (!rowok(vtrow) || vtcol < 0 || vtcol >= w) {
            vtstore('$');
            continue;
        }
        VideoRow *vp = vscreen[vtrow];
        char *text = vp->text();
        cellextra(vp, vtcol)[0] = d;
        text[vtcol] = CELL_REV;
        if (vtcol + 1 < w && text[vtcol + 1] == CELL_CONT)
            text[vtcol + 1] = ' ';
        ++vtcol;
    }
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
    if (utf8mode && c >= 0x80) {   // a lone byte of no character
        vthex(c);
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
    if (byteform(c) == Form::caret) {
        vtstore('^');
        vtstore(c ^ 0x40);
        return;
    }
    if (byteform(c) == Form::hex) {   // a C1 control: CSI to an 8-bit terminal
        vthex(c);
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

namespace {

// The width of code point cp of a sequence of len bytes: the common ranges
// (Latin, Greek, Cyrillic; CJK ideographs) without a call.
int cellwidth(int32_t cp, int len) {
    if (len == 2 && cp >= 0xA0 && cp < 0x300)
        return 1;
    if (len == 3 && cp >= 0x4E00 && cp <= 0x9FFF)
        return 2;
    return u8width(cp);
}

// The code point of the valid sequence of 2 or 3 bytes at s (n bytes
// available), its length in len; 0 when it is none of those (u8decode
// then decides).
int32_t quickdecode(const unsigned char *s, int n, int &len) {
    const unsigned char b = s[0];
    if (b >= 0xC2 && b <= 0xDF && n >= 2 && (s[1] & 0xC0) == 0x80) {
        len = 2;
        return ((b & 0x1F) << 6) | (s[1] & 0x3F);
    }
    if (b >= 0xE1 && b <= 0xEC && n >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        len = 3;   // no overlong forms and no surrogates start with these
        return ((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    }
    return 0;
}

// Draws s[0, n) at the virtual write position in UTF-8 mode, character by
// character. With clip, drawing stops at the first character that starts
// at or past the right edge, once it has put "$" in the last column: every
// later one would only do the same again (vtcol is then left short). The
// bytes looked at, for the work counter.
int drawutf8(const char *s, int n, bool clip) {
    const int w = cols();
    char *const text = rowok(vtrow) ? vscreen[vtrow]->text() : nullptr;
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    for (int i = 0; i < n;) {
        if (clip && vtcol >= w) {
            vtstore('$');
            return i;
        }
        const unsigned char b = u[i];
        if (b >= 0x20 && b < 0x7F && text != nullptr && vtcol >= 0 && vtcol < w) {
            // A run of printable bytes inside the row is copied at once; its
            // last byte goes the long way when a mark may follow it.
            const int fit = w - vtcol < n - i ? i + (w - vtcol) : n;
            int j = i + 1;
            while (j < fit && u[j] >= 0x20 && u[j] < 0x7F)
                ++j;
            if (j < n && u[j] >= 0x80 && !u8nomarks(u[j]))
                --j;
            if (j > i) {
                std::memcpy(text + vtcol, s + i, static_cast<std::size_t>(j - i));
                vtcol += j - i;
                // The right half of a wide character drawn here before goes too.
                if (vtcol < w && text[vtcol] == CELL_CONT)
                    text[vtcol] = ' ';
                i = j;
                continue;
            }
        }
        const int after1 = i + 1 < n ? u[i + 1] : 0;
        if (b < 0x80 && (after1 < 0x80 || u8nomarks(after1))) {
            vtputc(b);
            ++i;
            continue;
        }
        // The common case first: a valid character that nothing after it
        // can join.
        if (b >= 0xC2 && b <= 0xF4) {
            int len = 1;
            int32_t cp = quickdecode(u + i, n - i, len);
            if (cp == 0)
                len = u8decode(s + i, n - i, &cp);
            const int after = i + len < n ? u[i + len] : 0;
            if (len > 1 && (after < 0x80 || u8nomarks(after))) {
                const int width = cellwidth(cp, len);
                if (width > 0 && text != nullptr && vtcol >= 0 && vtcol + width <= w) {
                    // Wholly inside the row: stored here, as vtcell would.
                    char cell[CELLX] = {};
                    std::memcpy(cell, s + i, static_cast<std::size_t>(len));
                    std::memcpy(text + vcols + vtcol * CELLX, cell, CELLX);
                    markcell(text, vtcol, width, w);
                    vtcol += width;
                    i += len;
                    continue;
                }
                if (width > 0) {
                    vtcell(s + i, len, width, false);
                    i += len;
                    continue;
                }
            }
        }
        const U8Char ch = u8char(s, n, i);
        if (b < 0x80 && ch.len == 1) {
            vtputc(b);
        } else if (ch.width >= 0) {
            vtcell(s + i, ch.len, ch.width, u8mark(ch.cp));
        } else {
            for (int k = 0; k < ch.base; ++k)
                vthex(static_cast<unsigned char>(s[i + k]));
        }
        i += ch.len;
    }
    return n;
}

}  // namespace

void vtputs(const char *s, int n) {
    vtrendered += n;
    if (!utf8mode) {
        for (int i = 0; i < n; ++i)
            vtputc(static_cast<unsigned char>(s[i]));
        return;
    }
    drawutf8(s, n, false);
}

// The display column after the character of lp at pos that starts at column
// col, drawn the way vtputc draws it; pos moves past it.
static int dispstep(const Line *lp, int32_t &pos, int col) {
    if (utf8mode)
        return charcol(lp, pos, col);
    int c = static_cast<unsigned char>(lp->text()[pos++]);
    if (disphigh && c >= 0x80) {
        col += 2;
        c -= 0x80;
        if (c == '\t')   // drawn as ^I, never expanded
            return col + 2;
    }
    return nextcol(col, c);
}

// colsteps with the display's rule for high-bit bytes, counted as work.
static void colstep(const Line *lp, int32_t &pos, int &col, int32_t maxpos, int maxcol) {
    colcounted += colsteps(lp, pos, col, maxpos, maxcol, disphigh != 0);
}

// Columns found during one update: the point's column, where its row starts
// in the window and where it leaves the window are all asked for, on the
// same line, in one update. No text changes while an update runs, so what
// a walk found stays true until the update ends; between updates nothing is
// kept, since the text may have changed anywhere. A long walk leaves a mark
// every COLSTRIDE bytes, so that a later one asking for a place a little
// before where it ended starts close by.
namespace {

struct ColMark {
    const Line *lp;
    int32_t pos;
    int col;
};

constexpr int COLMARKS = 8;
constexpr int32_t COLSTRIDE = 4096;
ColMark colmarks[COLMARKS];
int colmarknext = 0;
bool colmarking = false;

void forgetcols(bool keep) {
    for (ColMark &m : colmarks)
        m.lp = nullptr;
    colmarknext = 0;
    colmarking = keep;
}

void markcol(const Line *lp, int32_t pos, int col) {
    colmarks[colmarknext] = ColMark{lp, pos, col};
    colmarknext = (colmarknext + 1) % COLMARKS;
}

}  // namespace

// The same walk, from the start of lp or, during an update, from the
// furthest mark of lp that lies within the limits.
static void colwalk(const Line *lp, int32_t &pos, int &col, int32_t maxpos, int maxcol) {
    pos = 0;
    col = 0;
    if (!colmarking) {
        colstep(lp, pos, col, maxpos, maxcol);
        return;
    }
    for (const ColMark &m : colmarks)
        if (m.lp == lp && m.pos <= maxpos && m.col <= maxcol && m.pos > pos) {
            pos = m.pos;
            col = m.col;
        }
    for (;;) {
        const int64_t stride = (static_cast<int64_t>(pos) / COLSTRIDE + 1) * COLSTRIDE;
        if (stride >= maxpos || stride >= lp->length) {
            colstep(lp, pos, col, maxpos, maxcol);
            break;
        }
        colstep(lp, pos, col, static_cast<int32_t>(stride), maxcol);
        if (pos < stride)   // stopped by maxcol
            break;
        markcol(lp, pos, col);
    }
    if (pos > 0)
        markcol(lp, pos, col);
}

int dispcol(const Line *lp, int32_t pos) {
    int32_t at = 0;
    int col = 0;
    colwalk(lp, at, col, pos, INT_MAX);
    // pos inside a character counts the whole of it.
    if (at < pos && at < lp->length)
        col = dispstep(lp, at, col);
    return col;
}

int32_t dispoffset(const Line *lp, long col) {
    int32_t pos = 0;
    int at = 0;
    // Every character that ends at or before col lies left of it; the next
    // one covers it.
    const int limit = col < 0 ? 0 : col >= INT_MAX ? INT_MAX - 1 : static_cast<int>(col);
    colstep(lp, pos, at, lp->length, limit);
    return pos;
}

// Draws lp (nullptr: a blank row) into row, shifted left by shift columns;
// tab stops are kept relative to the unshifted line. Only the characters
// that reach into the window are rendered: those wholly left of it change
// nothing in the row, and past the right edge every character only puts
// "$" in the last column again, so the first of them is drawn and the rest
// are not. A line of megabytes costs a few dozen characters, not all of
// them.
static void colourline(int row, const Line *lp, int shift, const uint8_t *cls);

static void drawline(int row, const Line *lp, int shift, const uint8_t *cls = nullptr) {
    taboff = shift;
    vtmove(row, -taboff);
    if (lp != nullptr && rowok(row)) {
        int32_t pos = 0;
        int col = 0;
        colwalk(lp, pos, col, lp->length, shift);
        vtcol = col - shift;
        if (utf8mode) {
            // The drawing finds the right edge itself: the characters are
            // decoded once, not counted first and drawn after.
            vtrendered += drawutf8(lp->text() + pos, lp->length - pos, true);
            vteeol();
            taboff = 0;
            if (cls != nullptr)
                colourline(row, lp, shift, cls);
            return;
        }
        int32_t end = pos;
        int endcol = col;
        colstep(lp, end, endcol, lp->length, shift + cols());
        if (end < lp->length)
            dispstep(lp, end, endcol);
        vtputs(lp->text() + pos, end - pos);
    }
    vteeol();
    taboff = 0;
    if (cls != nullptr && lp != nullptr && rowok(row))
        colourline(row, lp, shift, cls);
}

// ---- Highlighted text ----
//
// The highlighter gives the class of each byte of a line; the row's colour
// bytes get the colour of the class of each character's first byte, over
// the columns the character takes. Blanks past the text keep the row's own.

namespace {

uint8_t *hlclasses = nullptr;   // the classes of the line being drawn
int32_t hlclassroom = 0;

// The terminal can show colours: the termcap driver has a "c0" string; any
// other driver is taken to have them.
bool colourterm() {
    if (term.setfg != scfcol)
        return true;
    for (const CapBind &c : capbind)
        if (std::strcmp(c.name, "c0") == 0)
            return c.value != nullptr;
    return false;
}

// The buffer of wp when its text is drawn highlighted, with its kept states
// brought up to date; nullptr otherwise.
Buffer *hlwindow(const Window *wp) {
    Buffer *bp = wp->buffer;
    if (!synflag || hlbuflang(bp) < 0 || !colourterm())
        return nullptr;
    hlsync(bp);
    return bp;
}

// The classes of lp (from state, which becomes its end state), or nullptr
// when bp is not highlighted or there is no room for them: the line is
// then drawn in the row's colour. exact: state is lp's true start state,
// and the start state of the line below is kept.
const uint8_t *classesof(Buffer *bp, const Line *lp, int &state, bool exact) {
    if (bp == nullptr || lp == nullptr || lp == bp->header)
        return nullptr;
    if (lp->length > hlclassroom) {
        const int32_t want = lp->length < 256 ? 256 : lp->length;
        auto *p = static_cast<uint8_t *>(reroom(hlclasses, static_cast<std::size_t>(want)));
        if (p == nullptr) {
            state = hlline(bp, lp, state, nullptr, exact);
            return nullptr;
        }
        hlclasses = p;
        hlclassroom = want;
    }
    state = hlline(bp, lp, state, hlclasses, exact);
    return hlclasses;
}

// The state lp, on row of wp, is drawn from. In a window drawn from a
// guessed state the row keeps the state it was last drawn from, so that it
// agrees with the rows around it until the exact states are known.
// exact: the state is not a guess.
int rowstate(const Window *wp, Buffer *hb, int row, const Line *lp, bool &exact) {
    exact = false;
    if (wp->hlguessed && rowok(row) && vscreen[row]->hlstate >= 0)
        return vscreen[row]->hlstate;
    bool guessed = false;
    const int state = hlviewstate(hb, lp, guessed);
    exact = !guessed;
    return state;
}

// Classes of lp, on row of wp, drawn alone.
const uint8_t *classesalone(const Window *wp, int row, const Line *lp) {
    Buffer *bp = hlwindow(wp);
    if (bp == nullptr || lp == nullptr || lp == bp->header)
        return nullptr;
    bool exact = false;
    int state = rowstate(wp, bp, row, lp, exact);
    return classesof(bp, lp, state, exact);
}

}  // namespace

static void colourline(int row, const Line *lp, int shift, const uint8_t *cls) {
    uint8_t *cc = cellcolours(vscreen[row]);
    const int w = cols();
    std::memset(cc, CELL_ROWFG, static_cast<std::size_t>(vcols));
    int32_t pos = 0;
    int col = 0;
    colwalk(lp, pos, col, lp->length, shift);
    const char *t = lp->text();
    const auto plain = [](char ch) { return ch >= 0x20 && ch < 0x7f; };
    while (pos < lp->length && col - shift < w) {
        const int from = col - shift < 0 ? 0 : col - shift;
        const int c = hlcolors[cls[pos]];
        if (plain(t[pos])) {
            // A run of printable ASCII of one class: one column a byte.
            const uint8_t k = cls[pos];
            int32_t end = pos + 1;
            while (end < lp->length && cls[end] == k && plain(t[end]))
                ++end;
            col += end - pos;
            pos = end;
        } else {
            col = dispstep(lp, pos, col);
        }
        const int to = col - shift < w ? col - shift : w;
        if (c >= 0)
            std::memset(cc + from, c + 1, static_cast<std::size_t>(to > from ? to - from : 0));
    }
    if (pos < lp->length && w > 0)
        cc[w - 1] = CELL_ROWFG;   // the "$" of a line that goes on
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
            (void)holdkey(term.readchar);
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
    const Line *lp = wp->dotline == wp->buffer->header ? nullptr : wp->dotline;
    Buffer *hb = hlwindow(wp);
    bool exact = false;
    int state = hb != nullptr && lp != nullptr ? rowstate(wp, hb, row, lp, exact) : 0;
    const int start = state;
    drawline(row, lp, wp->firstcol, classesof(hb, lp, state, exact));
    wantcolours(vp, wp);
    if (hb == nullptr || lp == nullptr)
        return;
    vp->hlstate = start;
    // The line now ends in another state than the next row was drawn
    // from: the rows below change colour too.
    if (lp->next != hb->header && d + 1 < textrows(wp) && rowok(row + 1) &&
        vscreen[row + 1]->hlstate != state)
        updall(wp);
}

void updall(Window *wp) {
    const Line *hp = wp->buffer->header;
    const Line *lp = wp->topline;
    const int rows = textrows(wp);
    Buffer *hb = hlwindow(wp);
    bool guessed = false;
    int state = hb != nullptr ? hlviewstate(hb, lp, guessed) : 0;
    wp->hlguessed = guessed;
    wp->hlguess = static_cast<uint8_t>(state);
    for (int row = wp->toprow; row < wp->toprow + rows; ++row) {
        if (!rowok(row))
            break;
        VideoRow *vp = vscreen[row];
        vp->flags |= VR_CHANGED;
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        const int start = state;
        drawline(row, lp == hp ? nullptr : lp, wp->firstcol, classesof(hb, lp, state, !guessed));
        if (hb != nullptr && lp != hp)
            vp->hlstate = start;
        wantcolours(vp, wp);
        if (lp != hp)
            lp = lp->next;
    }
}

// Columns of the character at the point beyond its first: the whole of a
// wide character must lie left of the last column.
static int curwide = 0;

static int pointwide(const Window *wp) {
    const Line *lp = wp->dotline;
    if (!utf8mode || wp->dotpos >= lp->length ||
        static_cast<unsigned char>(lp->text()[wp->dotpos]) < 0x80)
        return 0;
    int32_t pos = wp->dotpos;
    return charcol(lp, pos, 0) - 1;
}

void updpos() {
    Window *wp = curwp;
    const int d = rowof(wp, wp->dotline, textrows(wp));
    currow = wp->toprow + (d < 0 ? 0 : d);
    curcol = dispcol(wp->dotline, wp->dotpos) - wp->firstcol;
    curwide = pointwide(wp);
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
        while (curcol + curwide >= c - 1) {
            curcol -= step;
            wp->firstcol += step;
            wp->flags |= WIN_HARD | WIN_MODE;
        }
    } else if (curcol + curwide >= c - 1) {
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
    drawline(currow, lp, lbound + curwp->firstcol, classesalone(curwp, currow, lp));
    if (rowok(currow)) {
        setcell(vscreen[currow]->text(), 0, cols(), '$');
        cellcolours(vscreen[currow])[0] = CELL_ROWFG;
    }
}

void upddex() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        const Line *hp = wp->buffer->header;
        const Line *lp = wp->topline;
        const int rows = textrows(wp);
        for (int row = wp->toprow; row < wp->toprow + rows && rowok(row); ++row) {
            VideoRow *vp = vscreen[row];
            const bool keep = wp == curwp && row == currow && curcol + curwide >= term.cols - 1;
            if ((vp->flags & VR_EXTENDED) != 0 && !keep) {
                drawline(row, lp == hp ? nullptr : lp, wp->firstcol,
                         classesalone(wp, row, lp == hp ? nullptr : lp));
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
        std::memset(cellcolours(pp), CELL_ROWFG, static_cast<std::size_t>(w));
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
        std::memset(cellcolours(p), CELL_ROWFG, static_cast<std::size_t>(w));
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
    const bool plain = (cfcolor == -1 || cfcolor == COLOR_DEFAULT) &&
                       (cbcolor == -1 || cbcolor == COLOR_DEFAULT);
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

// Switches reverse video to match column col of pp's highlight; a cell
// shown in reverse by itself stands out of the highlight the other way.
void setrev(const VideoRow *pp, int col, bool &rev, bool flip) {
    const bool want = inhl(pp, col) != flip;
    if (want != rev) {
        term.reverse(want ? 1 : 0);
        rev = want;
    }
}

int clampcol(int col, int w) { return col < 0 ? 0 : col > w ? w : col; }

// Column col shows the same on both rows: the same byte and, for the kinds
// of cell that have them, the same extra bytes.
bool samecell(const VideoRow *vp, const VideoRow *pp, int col) {
    const char k = vp->text()[col];
    if (k != pp->text()[col])
        return false;
    if (static_cast<unsigned char>(k) >= 0x20 || k == CELL_CONT)
        return true;
    return std::memcmp(cellextra(vp, col), cellextra(pp, col), CELLX) == 0;
}

void copycell(const VideoRow *vp, VideoRow *pp, int col) {
    const char k = vp->text()[col];
    pp->text()[col] = k;
    cellcolours(pp)[col] = cellcolours(vp)[col];
    if (k == CELL_UTF || k == CELL_REV)
        std::memcpy(cellextra(pp, col), cellextra(vp, col), CELLX);
}

// A span of a row never starts or ends inside a wide character, on either
// row: the terminal draws and erases such a character whole.
// Selects the foreground of a cell of colour byte c in row vp.
void cellfg(const VideoRow *vp, uint8_t c) {
    term.setfg(c == CELL_ROWFG ? vp->curfg : c - 1);
}

void widenspan(const VideoRow *vp, const VideoRow *pp, int w, int &c1, int &e) {
    const char *vt = vp->text();
    const char *pt = pp->text();
    while (c1 > 0 && c1 < w && (vt[c1] == CELL_CONT || pt[c1] == CELL_CONT))
        --c1;
    while (e > 0 && e < w && (vt[e] == CELL_CONT || pt[e] == CELL_CONT))
        ++e;
}

}  // namespace

// The span [c1, e) of row vp that must be sent over pp: the columns whose
// text differs, the whole row after a colour change or when pp is stale,
// widened over every column whose highlight changes (pp takes vp's range).
static void rowspan(VideoRow *vp, VideoRow *pp, int w, int &c1, int &e) {
    const char *vt = vp->text();
    const char *pt = pp->text();
    const uint8_t *vc = cellcolours(vp);
    const uint8_t *pc = cellcolours(pp);
    c1 = 0;
    e = w;
    if ((pp->flags & VR_STALE) == 0) {
        // Plain bytes compare alone; only cells with extra bytes look further.
        while (c1 < w && vt[c1] == pt[c1] && vc[c1] == pc[c1] &&
               (static_cast<unsigned char>(vt[c1]) >= 0x20 || samecell(vp, pp, c1)))
            ++c1;
        while (e > c1 && vt[e - 1] == pt[e - 1] && vc[e - 1] == pc[e - 1] &&
               (static_cast<unsigned char>(vt[e - 1]) >= 0x20 || samecell(vp, pp, e - 1)))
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
    if (c1 < e)
        widenspan(vp, pp, w, c1, e);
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
    if ((pp->flags & VR_STALE) == 0 && c1 >= e) {
        vp->flags &= ~VR_CHANGED;
        return;
    }
    // Colours are sent only for a row that sends something. A row with
    // colours of its own sets each cell's foreground as it is written, so
    // that none is sent only to be replaced at once.
    const uint8_t *cc = cellcolours(vp);
    if (std::find_if(cc, cc + w, [](uint8_t c) { return c != CELL_ROWFG; }) == cc + w)
        term.setfg(vp->curfg);
    term.setbg(vp->curbg);
    const int e2 = erasefrom(vp, pp, w, c1, e);
    const char *vt = vp->text();
    const uint8_t *vc = cellcolours(vp);
    movecursor(row, c1);
    bool rev = false;
    char *pt = pp->text();
    uint8_t *pc = cellcolours(pp);
    for (int col = c1; col < e2; ++col) {
        const char k = vt[col];
        if (static_cast<unsigned char>(k) >= 0x20) {
            setrev(pp, col, rev, false);
            // A blank looks the same in every foreground, unless reversed.
            if (k != ' ' || rev)
                cellfg(vp, vc[col]);
            term.writechar(static_cast<unsigned char>(k));
            ++ttcol;
            pt[col] = k;
            pc[col] = vc[col];
            continue;
        }
        setrev(pp, col, rev, k == CELL_REV);
        cellfg(vp, vc[col]);
        copycell(vp, pp, col);
        if (k == CELL_REV) {
            term.writechar(static_cast<unsigned char>(cellextra(vp, col)[0]));
            ++ttcol;
        } else if (k == CELL_UTF) {
            const char *x = cellextra(vp, col);
            for (int i = 0; i < CELLX && x[i] != '\0'; ++i)
                term.writechar(static_cast<unsigned char>(x[i]));
            ++ttcol;
        } else {
            ++ttcol;   // the right half, drawn with the left one
        }
    }
    if (e2 < e) {
        setrev(pp, e2, rev, false);
        if (rev)
            cellfg(vp, CELL_ROWFG);
        term.eraseeol();
        for (int col = e2; col < w; ++col)
            copycell(vp, pp, col);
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
    forgetcols(true);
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
    forgetcols(false);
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
    ungetkey(c);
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
