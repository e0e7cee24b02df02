// Regions and narrowing. Narrowing cuts the lines outside the region out of
// the buffer's circular list and keeps them in two plain chains, so that
// every other part of the editor sees only the narrowed lines:
//
//   whole:    header <-> A <-> B <-> C <-> D <-> E <-> header
//   narrowed: header <-> B <-> C <-> header
//             narrowtop = A -> null
//             narrowbottom = D -> E -> null   (D keeps its prev link to C)
//
// Widening links the chains back in between the header and the first and
// last narrowed lines.
#include "edit/region.h"

#include "command/main.h"
#include "display/display.h"
#include "highlight/highlight.h"
#include "text/char.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

namespace {

// Calls fn on every window of every screen that shows bp.
template <typename Fn>
void each_window_of(const Buffer *bp, Fn fn) {
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
            if (wp->buffer == bp)
                fn(wp);
}

// Starts or continues a kill: a kill right after another kill adds to the
// same slot.
void startkill() {
    if ((lastflag & CMD_KILL) == 0)
        next_kill();
    thisflag |= CMD_KILL;
}

Line *chainend(Line *lp) {
    while (lp->next != nullptr)
        lp = lp->next;
    return lp;
}

// In UTF-8 mode, the multi-byte character at the point (left bytes of the
// region remain): changed in place when it lies wholly in the region and
// its other case has the same length. Each byte from the first that
// changes to the character's end gets its undo record, the last first, so
// that undoing leaves the point after the whole character, never inside
// it. The point moves past it; returns its length in bytes.
long caseutf8(Line *lp, long left, bool lower) {
    const int32_t pos = curwp->dotpos;
    char *text = lp->text();
    int32_t cp;
    const int n = u8decode(text + pos, lp->length - pos, &cp);
    char other[4];
    std::memcpy(other, text + pos, static_cast<std::size_t>(n));
    if (n > 1 && n <= left && u8case(other, n, !lower) == TRUE) {
        int first = 0;
        while (other[first] == text[pos + first])
            ++first;
        for (int i = n - 1; i >= first; --i) {
            curwp->dotpos = pos + i;
            obj = static_cast<unsigned char>(text[pos + i]);
            undo_insert(UNDO_REPC, 1, obj);
            text[pos + i] = other[i];
        }
    }
    curwp->dotpos = pos + n;
    return n;
}

// Changes the case of the region's letters in place: to lower case when
// lower, else to upper case. In UTF-8 mode the tables change only ASCII
// letters, and other letters change through the system's case mapping.
int caseregion(bool lower) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Region region;
    const int status = getregion(&region);
    if (status != TRUE)
        return status;
    lchange(WIN_HARD);
    Line *const dotline = curwp->dotline;
    const int32_t dotpos = curwp->dotpos;
    // The point walks the region so that each undo record holds the
    // position of the character it changed.
    curwp->dotline = region.startline;
    curwp->dotpos = region.startpos;
    for (long left = region.size; left > 0; --left) {
        Line *lp = curwp->dotline;
        if (curwp->dotpos == lp->length) {
            hlchanged(curbp, lp);   // done with this line's letters
            curwp->dotline = lp->next;
            curwp->dotpos = 0;
            continue;
        }
        if (utf8mode && static_cast<unsigned char>(lp->text()[curwp->dotpos]) >= 0x80) {
            left -= caseutf8(lp, left, lower) - 1;
            continue;
        }
        char &ch = lp->text()[curwp->dotpos];
        const int c = static_cast<unsigned char>(ch);
        const int to = lower ? lowerc(c) : upperc(c);
        if ((lower ? is_upper(c) : is_lower(c)) && !(utf8mode && to >= 0x80)) {
            obj = c;
            undo_insert(UNDO_REPC, 1, obj);
            ch = static_cast<char>(to);
        }
        ++curwp->dotpos;
    }
    hlchanged(curbp, curwp->dotline);
    curwp->dotline = dotline;
    curwp->dotpos = dotpos;
    return TRUE;
}

}  // namespace

int getregion(Region *rp) {
    Line *const markline = curwp->marklines[0];
    const int32_t markpos = curwp->markpos[0];
    if (markline == nullptr) {
        mlwrite("No mark set in this window");
        return FALSE;
    }
    Line *const dotline = curwp->dotline;
    const int32_t dotpos = curwp->dotpos;
    if (markline == dotline) {
        rp->startline = dotline;
        rp->startpos = dotpos < markpos ? dotpos : markpos;
        rp->size = dotpos < markpos ? markpos - dotpos : dotpos - markpos;
        return TRUE;
    }
    // Search both ways from the point at once, one line each way per pass.
    const Line *header = curbp->header;
    Line *flp = dotline;
    Line *blp = dotline;
    long fsize = static_cast<long>(dotline->length) - dotpos + 1;
    long bsize = dotpos;
    while (flp != header || blp->prev != header) {
        if (flp != header) {
            flp = flp->next;
            if (flp == markline) {
                rp->startline = dotline;
                rp->startpos = dotpos;
                rp->size = fsize + markpos;
                return TRUE;
            }
            fsize += flp->length + 1;
        }
        if (blp->prev != header) {
            blp = blp->prev;
            bsize += blp->length + 1;
            if (blp == markline) {
                rp->startline = markline;
                rp->startpos = markpos;
                rp->size = bsize - markpos;
                return TRUE;
            }
        }
    }
    mlwrite("Bug: lost mark");
    return FALSE;
}

int reglines() {
    Region region;
    if (getregion(&region) != TRUE)
        return 0;
    long total = region.startpos + region.size;
    int count = 0;
    for (const Line *lp = region.startline; total > 0; lp = lp->next) {
        total -= lp->length + 1;
        ++count;
    }
    curwp->dotline = region.startline;
    curwp->dotpos = region.startpos;
    curwp->flags |= WIN_MOVE;
    return count;
}

char *regtostr(char *buf, const Region *rp) {
    const Line *lp = rp->startline;
    int32_t off = rp->startpos;
    long i = 0;
    for (; i < rp->size; ++i) {
        if (off == lp->length) {
            buf[i] = static_cast<char>(LINEBREAK);
            lp = lp->next;
            off = 0;
        } else {
            buf[i] = lp->text()[off++];
        }
    }
    buf[i] = '\0';
    return buf;
}

const char *getreg(std::array<char, NSTRING> &buf) {
    Region region;
    if (getregion(&region) != TRUE)
        return "ERROR";
    if (region.size > NSTRING - 1)
        region.size = NSTRING - 1;
    return regtostr(buf.data(), &region);
}

// ---- The region commands ----

int killregion(int, int) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    Region region;
    const int status = getregion(&region);
    if (status != TRUE)
        return status;
    startkill();
    undo_insert(UNDO_CPOS, 0);
    curwp->dotline = region.startline;
    curwp->dotpos = region.startpos;
    curwp->flags |= WIN_MOVE;
    return ldelete(region.size, TRUE);
}

int copyregion(int, int) {
    Region region;
    const int status = getregion(&region);
    if (status != TRUE)
        return status;
    startkill();
    const Line *lp = region.startline;
    int32_t off = region.startpos;
    for (long left = region.size; left > 0; --left) {
        int c;
        if (off == lp->length) {
            c = LINEBREAK;
            lp = lp->next;
            off = 0;
        } else {
            c = static_cast<unsigned char>(lp->text()[off++]);
        }
        const int s = kinsert(KILL_APPEND, c);
        if (s != TRUE)
            return s;
    }
    mlwrite("[region copied]");
    return TRUE;
}

int lowerregion(int, int) { return caseregion(true); }
int upperregion(int, int) { return caseregion(false); }

int indent_region(int f, int n) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (!f)
        n = 1;
    if (n < 0)
        n = 0;
    int count = reglines();
    const bool any = count > 0;
    int status = TRUE;
    for (; count > 0 && status == TRUE; --count) {
        curwp->dotpos = 0;
        const Line *lp = curwp->dotline;
        const bool directive = (curbp->modes & MODE_CMODE) && lp->length > 0 &&
                               lp->text()[0] == '#';
        if (!directive)
            status = linsert(n, '\t');
        if (status == TRUE)
            forwline(TRUE, 1);
    }
    curwp->dotpos = 0;
    thisflag &= ~CMD_LINEMOVE;
    if (any)
        lchange(WIN_EDIT);
    return status;
}

int undent_region(int f, int n) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (!f)
        n = 1;
    int count = reglines();
    const bool any = count > 0;
    int status = TRUE;
    for (; count > 0 && status == TRUE; --count) {
        for (int i = 0; i < n && status == TRUE; ++i) {
            curwp->dotpos = 0;
            const Line *lp = curwp->dotline;
            if (lp->length == 0 || lp->text()[0] != '\t')
                break;
            status = ldelete(1, FALSE);
        }
        if (status == TRUE)
            forwline(TRUE, 1);
    }
    thisflag &= ~CMD_LINEMOVE;
    if (any)
        lchange(WIN_EDIT);
    return status;
}

// ---- Narrowing ----

int narrow(int, int) {
    Buffer *bp = curwp->buffer;
    if (bp->flags & BUF_NARROWED) {
        mlwrite("%%This buffer is already narrowed");
        return FALSE;
    }
    Region region;
    const int status = getregion(&region);
    if (status != TRUE)
        return status;
    Line *const first = region.startline;
    curwp->dotline = first;
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    long end = region.startpos + region.size;
    if (end <= first->length) {
        mlwrite("%%Must narrow at least 1 full line");
        return FALSE;
    }
    Line *const header = bp->header;
    // The first line not kept: the line the region ends in, unless the
    // region runs to the end of the buffer.
    Line *stop = first;
    while (stop != header && end > stop->length) {
        end -= stop->length + 1;
        stop = stop->next;
    }
    lines_changed();
    if (first != header->next) {
        bp->narrowtop = header->next;
        first->prev->next = nullptr;
        header->next = first;
        first->prev = header;
    }
    if (stop != header) {
        bp->narrowbottom = stop;
        stop->prev->next = header;
        header->prev->next = nullptr;
        header->prev = stop->prev;
    }
    each_window_of(bp, [&](Window *wp) {
        wp->topline = wp->dotline = first;
        wp->dotpos = 0;
        wp->marklines.fill(first);
        wp->markpos.fill(0);
        wp->flags |= WIN_HARD | WIN_MODE;
    });
    bp->flags |= BUF_NARROWED;
    mlwrite("[Buffer is narrowed]");
    return TRUE;
}

void unnarrow(Buffer *bp) {
    if ((bp->flags & BUF_NARROWED) == 0)
        return;
    Line *const header = bp->header;
    lines_changed();
    if (bp->narrowtop != nullptr) {
        Line *last = chainend(bp->narrowtop);
        last->next = header->next;
        header->next->prev = last;
        header->next = bp->narrowtop;
        bp->narrowtop->prev = header;
        bp->narrowtop = nullptr;
    }
    if (bp->narrowbottom != nullptr) {
        Line *last = chainend(bp->narrowbottom);
        Line *above = header->prev;
        above->next = bp->narrowbottom;
        bp->narrowbottom->prev = above;
        last->next = header;
        header->prev = last;
        bp->narrowbottom = nullptr;
    }
    bp->flags &= static_cast<uint8_t>(~BUF_NARROWED);
}

int widen(int, int) {
    Buffer *bp = curwp->buffer;
    if ((bp->flags & BUF_NARROWED) == 0) {
        mlwrite("%%This buffer is not narrowed");
        return FALSE;
    }
    // The end of the narrowed text is the start of the lines below it: the
    // current window's point and marks there follow them.
    if (Line *below = bp->narrowbottom; below != nullptr) {
        if (curwp->dotline == bp->header) {
            curwp->dotline = below;
            curwp->dotpos = 0;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (curwp->marklines[i] == bp->header) {
                curwp->marklines[i] = below;
                curwp->markpos[i] = 0;
            }
    }
    unnarrow(bp);
    each_window_of(bp, [](Window *wp) { wp->flags |= WIN_HARD | WIN_MODE; });
    mlwrite("[Buffer is widened]");
    return TRUE;
}
