// Insertion, deletion, tabs and indentation. Every command here that changes
// text refuses in a "VIEW" buffer before it reads or changes anything; the
// column helpers and the C-mode helpers called from the self-insert path do
// not check, since the line primitives they end in refuse by themselves.
//
// Also the small commands: the point's position, the buffer and global modes
// with the colours set through them, fence matching, inserting or
// overwriting a typed string, and the message-line commands.
//
// Columns count from 0: a tab reaches the next multiple of tabsize, other
// control characters and DEL show as two columns ("^X"), every other byte as
// one.
#include "edit/random.h"
#include "edit/region.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/basic.h"
#include "edit/word.h"
#include "text/kill.h"
#include "text/line.h"
#include "terminal/term.h"
#include "text/char.h"
#include "text/undo.h"
#include "text/utf8.h"

int stabsize = 0;

namespace {

bool viewonly() { return (curbp->modes & MODE_VIEW) != 0; }

bool blank(int c) { return c == ' ' || c == '\t'; }

int charat(const Line *lp, int32_t i) { return static_cast<unsigned char>(lp->text()[i]); }

// Starts a kill: a new slot unless the previous command was a kill too, so
// that consecutive kills collect in one slot.
void startkill() {
    if ((lastflag & CMD_KILL) == 0)
        next_kill();
    thisflag |= CMD_KILL;
}

// The raw character of a key: control keys lose the control flag and get
// their character back (control-M is 13), other flags are dropped.
int rawchar(int c) {
    if (c == (KCONTROL | ' '))
        return 0;
    if (c & KCONTROL)
        return (c & 0xFF) ^ 0x40;
    return c & 0xFF;
}

// True when only spaces and tabs precede the point on its line.
bool blankbefore() {
    const Line *lp = curwp->dotline;
    for (int32_t i = 0; i < curwp->dotpos; ++i)
        if (!blank(charat(lp, i)))
            return false;
    return true;
}

// The indentation of lp in columns: spaces count one, a tab reaches the next
// stop; with tabsize 0 the measure stops at the first tab.
int indentation(const Line *lp) {
    int col = 0;
    for (int32_t i = 0; i < lp->length; ++i) {
        const int c = charat(lp, i);
        if (c == ' ')
            ++col;
        else if (c == '\t' && tabsize > 0)
            col += tabsize - col % tabsize;
        else
            break;
    }
    return col;
}

// Inserts white space at the point up to column target from column col: tabs
// while a whole tab width remains (hard tabs only), then spaces.
int padto(int col, int target) {
    while (col < target) {
        int status;
        if (tabsize > 0 && target - col >= tabsize) {
            status = linsert(1, '\t');
            col += tabsize - col % tabsize;
        } else {
            status = linsert(target - col, ' ');
            col = target;
        }
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

// Deletes the blanks before the point on its line.
int dropblanksbefore() {
    while (curwp->dotpos > 0 && blank(charat(curwp->dotline, curwp->dotpos - 1)))
        if (const int status = backdel(FALSE, 1); status != TRUE)
            return status;
    return TRUE;
}

}  // namespace

// ---- Columns and line numbers ----

int nextcol(int col, int c) {
    c &= 0xFF;
    if (c == '\t' && tabsize > 0)
        return col + tabsize - col % tabsize;
    return col + formcols(c);
}

int charcol(const Line *lp, int32_t &pos, int col) {
    const int c = charat(lp, pos);
    if (!utf8mode || (c < 0x80 && (pos + 1 == lp->length || charat(lp, pos + 1) < 0x80))) {
        ++pos;
        return nextcol(col, c);
    }
    const U8Char ch = u8char(lp->text(), lp->length, pos);
    pos += ch.len;
    if (c < 0x80 && ch.len == 1)
        return nextcol(col, c);
    return ch.width >= 0 ? col + ch.width : col + 2 * ch.base;
}

namespace {

// Sixteen bytes as one value: the compiler turns the operations on it into
// vector instructions where the machine has them, plain ones elsewhere.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char *s) {
    Bytes16 v;
    std::memcpy(&v, s, sizeof v);
    return v;
}

// Bytes of v that are not printable ASCII are all ones, the others zero:
// a byte minus 0x20 (wrapping) is at most 0x5E exactly for space to "~".
Bytes16 special16(Bytes16 v) { return static_cast<Bytes16>((v - 0x20) > 0x5E); }

// True when any of the 64 bytes at s is not printable ASCII.
bool anyspecial64(const char *s) {
    const Bytes16 bad = special16(load16(s)) | special16(load16(s + 16)) |
                        special16(load16(s + 32)) | special16(load16(s + 48));
    uint64_t half[2];
    std::memcpy(half, &bad, sizeof half);
    return (half[0] | half[1]) != 0;
}

}  // namespace

int32_t plainrun(const Line *lp, int32_t pos, int32_t limit) {
    const char *s = lp->text();
    const int32_t n = lp->length;
    const int32_t stop = limit < n ? limit : n;
    int32_t i = pos;
    // Between special bytes short runs are the rule: a few bytes one at a
    // time first, blocks of 64 only for a run that goes on.
    const int32_t near = stop - i < 16 ? stop : i + 16;
    while (i < near && charat(lp, i) >= 0x20 && charat(lp, i) < 0x7F)
        ++i;
    if (i == near) {
        while (stop - i >= 64 && !anyspecial64(s + i))
            i += 64;
        while (i < stop && charat(lp, i) >= 0x20 && charat(lp, i) < 0x7F)
            ++i;
    }
    if (utf8mode && i > pos && i < n && charat(lp, i) >= 0x80)
        --i;
    return i;
}

// With high, a byte of 0x80 or more shows as "^!" and then the byte less
// 0x80 (a tab then shows as "^I", never expanded).
static int highcol(int col, int c) {
    if (c < 0x80)
        return nextcol(col, c);
    return c == 0x89 ? col + 4 : nextcol(col + 2, c - 0x80);
}

int colsteps(const Line *lp, int32_t &pos, int &col, int32_t maxpos, int maxcol, bool high) {
    const int32_t last = maxpos < lp->length ? maxpos : lp->length;
    const char *text = lp->text();
    int32_t at = pos;   // copies: the compiler need not store them on every step
    int now = col;
    while (at < last && now < maxcol) {
        // A run is looked for only where two plain bytes begin one: a single
        // plain byte between others is the usual case in other scripts.
        const auto b = static_cast<unsigned char>(text[at]);
        const auto b2 = at + 1 < last ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (b >= 0x20 && b < 0x7F && b2 >= 0x20 && b2 < 0x7F) {
            const int32_t span = maxcol - now < last - at ? maxcol - now : last - at;
            const int32_t run = plainrun(lp, at, at + span);
            if (run > at) {
                now += run - at;
                at = run;
                continue;
            }
        }
        int32_t next = at;
        int c;
        if (utf8mode) {
            c = charcol(lp, next, now);
        } else {
            ++next;
            c = high ? highcol(now, b) : nextcol(now, b);
        }
        if (c > maxcol)
            break;
        at = next;
        now = c;
    }
    const int stepped = at - pos;
    pos = at;
    col = now;
    return stepped;
}

// Columns are counted a run of plain bytes at a time: on a line of
// megabytes the point's column is asked for on every key.
int getccol(int bflg) {
    if (!bflg)
        return findcol(curwp->dotline, curwp->dotpos);
    const Line *lp = curwp->dotline;
    int col = 0;
    for (int32_t i = 0; i < curwp->dotpos && i < lp->length;) {
        if (!blank(charat(lp, i)))
            break;
        col = charcol(lp, i, col);
    }
    return col;
}

int findcol(const Line *lp, int pos) {
    int32_t at = 0;
    int col = 0;
    colsteps(lp, at, col, pos, INT_MAX, false);
    // pos inside a character counts the whole of it.
    if (at < pos && at < lp->length)
        col = charcol(lp, at, col);
    return col;
}

int setccol(int col) {
    const Line *lp = curwp->dotline;
    int c = 0;
    int32_t i = 0;
    while (c < col && i < lp->length) {
        const int32_t r = plainrun(lp, i, col - c < lp->length - i ? i + (col - c) : lp->length);
        const int32_t k = r - i;
        c += k;
        i += k;
        if (c < col && i < lp->length)
            c = charcol(lp, i, c);
    }
    curwp->dotpos = i;
    return c >= col ? TRUE : FALSE;
}

int getlinenum(Buffer *bp, Line *sline) { return linenumber(bp, sline); }

// ---- Characters ----

namespace {

// Exchanges the characters [a, b) and [b, e) of lp, which may differ in
// length: the bytes of [a, e) rotate. Each byte that changes gets its undo
// record, made at its position and holding the byte that was there.
void swapchars(Line *lp, int32_t a, int32_t b, int32_t e) {
    char *text = lp->text();
    const int32_t second = e - b;
    for (int32_t i = a; i < e; ++i) {
        const char now = i < a + second ? text[b + (i - a)] : text[a + (i - a - second)];
        if (now != text[i]) {
            curwp->dotpos = i;
            obj = static_cast<unsigned char>(text[i]);
            undo_insert(UNDO_REPC, 1, obj);
        }
    }
    std::rotate(text + a, text + b, text + e);
}

}  // namespace

// At the end of a line the last two characters change places; elsewhere the
// characters on both sides of the point. The point never moves.
int twiddle(int, int) {
    if (viewonly())
        return rdonly();
    Line *lp = curwp->dotline;
    const int32_t saved = curwp->dotpos;
    int32_t doto = saved;
    if (doto == lp->length) {
        if (doto == 0)
            return FALSE;
        doto = lprevc(lp, doto);
    }
    if (doto == 0)
        return FALSE;
    if (utf8mode) {
        // The point stays between the two characters (at the line end,
        // after both) whatever their lengths.
        const int32_t a = lprevc(lp, doto);
        const int32_t e = lnextc(lp, doto);
        swapchars(lp, a, doto, e);
        curwp->dotpos = saved == lp->length ? saved : a + (e - doto);
        lchange(WIN_EDIT);
        return TRUE;
    }
    char *text = lp->text();
    const char before = text[doto - 1];
    const char at = text[doto];
    if (before != at) {
        // Each record is made at the character it covers, holding the
        // character that was there.
        curwp->dotpos = doto - 1;
        obj = static_cast<unsigned char>(before);
        undo_insert(UNDO_REPC, 1, obj);
        curwp->dotpos = doto;
        obj = static_cast<unsigned char>(at);
        undo_insert(UNDO_REPC, 1, obj);
        text[doto - 1] = at;
        text[doto] = before;
    }
    curwp->dotpos = saved;
    lchange(WIN_EDIT);
    return TRUE;
}

int quote(int, int n) {
    if (viewonly())
        return rdonly();
    const int c = getkey();
    char seq[8];
    const int len = getu8rest(c, seq);
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    if (len > 0) {
        seq[len] = '\0';
        for (; n > 0; --n)
            if (const int status = linstr(seq); status != TRUE)
                return status;
        return TRUE;
    }
    if (c & (KFUNC | KMOUSE)) {
        char text[NSTRING];
        cmdstr(c, text);
        for (; n > 0; --n)
            if (const int status = linstr(text); status != TRUE)
                return status;
        return TRUE;
    }
    return linsert(n, rawchar(c));
}

// ---- Tabs ----

int tab(int, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 0 || n > 1) {
        stabsize = n;
        return TRUE;
    }
    if (stabsize == 0)
        return linsert(1, '\t');
    return linsert(stabsize - getccol(FALSE) % stabsize, ' ');
}

namespace {

int stepline(int step) {
    return step > 0 ? forwline(TRUE, 1) : backline(TRUE, 1);
}

// Replaces each tab of the point's line by spaces up to its stop.
int detabline() {
    curwp->dotpos = 0;
    while (curwp->dotpos < curwp->dotline->length) {
        if (charat(curwp->dotline, curwp->dotpos) == '\t') {
            // The offset is the column while every character is one byte
            // wide; in UTF-8 mode it is not.
            const int col = utf8mode ? getccol(FALSE) : curwp->dotpos;
            const int width = tabsize - col % tabsize;
            if (const int status = ldelete(1, FALSE); status != TRUE)
                return status;
            if (const int status = insspace(TRUE, width); status != TRUE)
                return status;
        }
        forwchar(FALSE, 1);
    }
    return TRUE;
}

// Replaces runs of spaces that reach a tab stop by one tab; tabs already on
// the line are first expanded so that every run is measured in spaces. A run
// of one column stays a space, and a run that ends at the line end stays.
int entabline() {
    curwp->dotpos = 0;
    int col = 0;
    int run = -1;   // column where the pending run of spaces began
    while (curwp->dotpos < curwp->dotline->length) {
        if (run >= 0 && run - run % tabsize + tabsize <= col) {
            if (col - run > 1) {
                if (backchar(TRUE, col - run) != TRUE)
                    return FALSE;
                if (const int status = ldelete(col - run, FALSE); status != TRUE)
                    return status;
                if (const int status = linsert(1, '\t'); status != TRUE)
                    return status;
            }
            run = -1;
        }
        const int c = charat(curwp->dotline, curwp->dotpos);
        if (c == '\t') {
            if (const int status = ldelete(1, FALSE); status != TRUE)
                return status;
            if (const int status = insspace(TRUE, tabsize - col % tabsize); status != TRUE)
                return status;
        }
        if (c == '\t' || c == ' ') {
            if (run < 0)
                run = col;
        } else {
            run = -1;
        }
        if (utf8mode) {   // a character's own columns (the tab is spaces now)
            int32_t pos = curwp->dotpos;
            col = charcol(curwp->dotline, pos, col);
        } else {
            ++col;
        }
        forwchar(FALSE, 1);
    }
    return TRUE;
}

// Removes the blanks at the end of the point's line that follow the point.
// They go through the deletion primitive, so that undo stays in step with
// the text and other windows' points past the new end move to it.
int trimline() {
    Line *lp = curwp->dotline;
    const int32_t saved = curwp->dotpos;
    int32_t end = lp->length;
    while (end > saved && blank(charat(lp, end - 1)))
        --end;
    if (end == lp->length)
        return TRUE;
    curwp->dotpos = end;
    const int status = ldelete(lp->length - end, FALSE);
    curwp->dotpos = saved;
    return status;
}

// Runs fn on count lines from the point's line, stepping down (or up when
// count is negative). Once the line motion stops at an end of the buffer the
// remaining count would only work the same line again, and is dropped. The
// next line motion after the run takes a fresh goal column.
int eachline(int count, int (*fn)(), bool tobol) {
    const int step = count > 0 ? 1 : -1;
    while (count != 0) {
        if (const int status = fn(); status != TRUE)
            return status;
        if (stepline(step) != TRUE)
            break;
        count -= step;
    }
    if (tobol)
        curwp->dotpos = 0;
    thisflag &= ~CMD_LINEMOVE;
    curwp->flags |= WIN_EDIT;
    return TRUE;
}

// detab, entab and trim: fn on n lines from the point's line (backwards
// when n is negative), or without an argument on the lines of the region,
// the point moved to its start (none when there is no region).
int linecommand(int f, int n, int (*fn)(), bool tabs) {
    if (viewonly())
        return rdonly();
    if (tabs && tabsize == 0)
        return FALSE;
    return eachline(f ? n : reglines(), fn, tabs);
}

}  // namespace

int detab(int f, int n) { return linecommand(f, n, detabline, true); }
int entab(int f, int n) { return linecommand(f, n, entabline, true); }
int trim(int f, int n) { return linecommand(f, n, trimline, false); }

// ---- Line breaks and indentation ----

int openline(int f, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    for (int i = 0; i < n; ++i)
        if (const int status = lnewline(); status != TRUE)
            return status;
    return backchar(f, n);
}

int newline(int, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 1 && (curbp->modes & MODE_CMODE) && curwp->dotline != curbp->header)
        return cinsert();
    if ((curbp->modes & MODE_WRAP) && fillcol > 0 && getccol(FALSE) > fillcol)
        execkey(&wraphook, FALSE, 1);
    for (; n > 0; --n)
        if (const int status = lnewline(); status != TRUE)
            return status;
    return TRUE;
}

int cinsert() {
    if (const int status = dropblanksbefore(); status != TRUE)
        return status;
    const bool brace = curwp->dotpos > 0 && charat(curwp->dotline, curwp->dotpos - 1) == '{';
    if (lnewline() != TRUE)
        return FALSE;
    if (curwp->dotline->length != 0)
        return TRUE;
    const Line *lp = curwp->dotline->prev;
    while (lp != curbp->header && lp->length == 0)
        lp = lp->prev;
    if (lp != curbp->header) {
        char lead[NSTRING];
        int i = 0;
        while (i < lp->length && i < NSTRING - 1 && blank(charat(lp, i))) {
            lead[i] = lp->text()[i];
            ++i;
        }
        lead[i] = '\0';
        if (const int status = linstr(lead); status != TRUE)
            return status;
    }
    if (brace)
        return tab(FALSE, 1);
    return TRUE;
}

int indent(int, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    for (; n > 0; --n) {
        const int col = indentation(curwp->dotline);
        if (lnewline() != TRUE)
            return FALSE;
        int status;
        if (tabsize == 0)
            status = linsert(col, ' ');
        else if ((status = linsert(col / tabsize, '\t')) == TRUE)
            status = linsert(col % tabsize, ' ');
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

namespace {

// The column of the indentation of the line holding the opener that matches
// the closing fence c typed at the point, or -1 when none matches. The scan
// runs back from the character before the point; the very first position of
// the buffer is never examined. The point is left where it was.
int openercolumn(int c, int opener) {
    Line *const oldlp = curwp->dotline;
    const int32_t oldpos = curwp->dotpos;
    const uint8_t oldflags = curwp->flags;
    int depth = 1;
    const Line *found = nullptr;
    if (backchar(FALSE, 1) == TRUE) {
        while (depth > 0) {
            if (curwp->dotline == curbp->header->next && curwp->dotpos == 0)
                break;
            const Line *lp = curwp->dotline;
            const int ch = curwp->dotpos == lp->length ? LINEBREAK : charat(lp, curwp->dotpos);
            if (ch == c)
                ++depth;
            else if (ch == opener && --depth == 0)
                found = lp;
            backchar(FALSE, 1);
        }
    }
    curwp->dotline = oldlp;
    curwp->dotpos = oldpos;
    curwp->flags = oldflags;
    return found == nullptr ? -1 : indentation(found);
}

}  // namespace

int insbrace(int n, int c) {
    if (!blankbefore())
        return linsert(n, c);
    int opener;
    switch (c) {
    case '}': opener = '{'; break;
    case ']': opener = '['; break;
    case ')': opener = '('; break;
    default: return FALSE;
    }
    const int target = openercolumn(c, opener);
    if (target < 0)
        return linsert(n, c);
    for (int col = getccol(FALSE); col > target; col = getccol(FALSE))
        if (const int status = backdel(FALSE, 1); status != TRUE)
            return status;
    if (const int status = padto(getccol(FALSE), target); status != TRUE)
        return status;
    return linsert(n, c);
}

int inspound() {
    if (curwp->dotpos > 0 && blankbefore())
        if (const int status = dropblanksbefore(); status != TRUE)
            return status;
    return linsert(1, '#');
}

// ---- Deletion ----

namespace {

// The bytes of the next n characters from the point, a line break counting
// one; a count that runs past the end of the buffer keeps its excess, so
// that the deletion stops there as it does byte by byte.
long charbytes(long n) {
    const Line *lp = curwp->dotline;
    int32_t pos = curwp->dotpos;
    long bytes = 0;
    for (; n > 0; --n) {
        if (lp == curbp->header)
            return bytes + n;
        if (pos == lp->length) {
            ++bytes;
            lp = lp->next;
            pos = 0;
        } else {
            const int32_t next = lnextc(lp, pos);
            bytes += next - pos;
            pos = next;
        }
    }
    return bytes;
}

// Bytes from (from, fpos) forwards to (to, tpos), line breaks counting one.
long spanbytes(const Line *from, int32_t fpos, const Line *to, int32_t tpos) {
    long bytes = 0;
    for (; from != to; from = from->next, fpos = 0)
        bytes += from->length - fpos + 1;
    return bytes + tpos - fpos;
}

}  // namespace

int forwdel(int f, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return backdel(f, -n);
    if (f)
        startkill();
    return ldelete(utf8mode ? charbytes(n) : n, f);
}

int backdel(int f, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return forwdel(f, -n);
    if (f)
        startkill();
    undo_insert(UNDO_CPOS, 0);
    Line *const lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    if (const int status = backchar(f, n); status != TRUE)
        return status;
    const long bytes = utf8mode ? spanbytes(curwp->dotline, curwp->dotpos, lp, doto) : n;
    if (!f)
        return ldelete(bytes, FALSE);
    // A kill goes in front of the kill it joins, so that the slot reads in
    // text order: delete backwards from where the point was.
    curwp->dotline = lp;
    curwp->dotpos = doto;
    return ldelete(-bytes, TRUE);
}

namespace {

// The amount "kill-to-end-of-line" deletes, negative for a backward kill;
// FALSE when the lines asked for pass the end or the start of the buffer.
int killamount(int f, int n, long &amount) {
    const Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    if (!f) {
        amount = lp->length - doto;
        if (amount == 0)
            amount = 1;
        return TRUE;
    }
    if (n == 0) {
        amount = -static_cast<long>(doto);
        return TRUE;
    }
    if (n > 0) {
        if (lp == curbp->header)
            return FALSE;
        amount = lp->length - doto + 1;
        for (lp = lp->next; --n > 0; lp = lp->next) {
            if (lp == curbp->header)
                return FALSE;
            amount += lp->length + 1;
        }
        return TRUE;
    }
    amount = doto;
    for (; n < 0; ++n) {
        lp = lp->prev;
        if (lp == curbp->header)
            return FALSE;
        amount += lp->length + 1;
    }
    amount = -amount;
    return TRUE;
}

}  // namespace

int killtext(int f, int n) {
    if (viewonly())
        return rdonly();
    startkill();
    undo_insert(UNDO_CPOS, 0);
    long amount = 0;
    if (killamount(f, n, amount) != TRUE)
        return FALSE;
    return ldelete(amount, TRUE);
}

// A blank line is an empty one. On or inside a run of blank lines the whole
// run goes, on a non-blank line the run below it; a run at the very top of
// the buffer keeps its first line.
int deblank(int, int) {
    if (viewonly())
        return rdonly();
    Line *lp = curwp->dotline;
    while (lp->length == 0 && lp->prev != curbp->header)
        lp = lp->prev;
    long count = 0;
    for (const Line *below = lp->next; below != curbp->header && below->length == 0;
         below = below->next)
        ++count;
    if (count == 0)
        return TRUE;
    curwp->dotline = lp->next;
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    return ldelete(count, FALSE);
}


// ---- Position, modes and colours ----

namespace {

// The characters of lp before pos: bytes, or in UTF-8 mode whole
// characters.
long charsbefore(const Line *lp, int32_t pos) {
    if (!utf8mode)
        return pos;
    const char *t = lp->text();
    // ASCII up to the last byte before something else (which may be a mark
    // on that byte) needs no decoding.
    int32_t i = 0;
    while (i + 1 < pos && static_cast<unsigned char>(t[i]) < 0x80 &&
           static_cast<unsigned char>(t[i + 1]) < 0x80)
        ++i;
    long n = i;
    for (; i < pos; i = lnextc(lp, i))
        ++n;
    return n;
}

}  // namespace

// In UTF-8 mode the characters are counted whole and the character under
// the point is shown as its code point (a byte of none as the byte).
int showcpos(int, int) {
    const Line *const hp = curbp->header;
    long lines = 0;
    long chars = 0;
    long dotline = -1;
    long dotchars = 0;
    int ch = LINEBREAK;
    for (const Line *lp = hp->next; lp != hp; lp = lp->next) {
        if (lp == curwp->dotline) {
            dotline = lines;
            dotchars = chars + charsbefore(lp, curwp->dotpos);
            if (curwp->dotpos < lp->length) {
                ch = charat(lp, curwp->dotpos);
                if (utf8mode && ch >= 0x80) {
                    int32_t cp;
                    u8decode(lp->text() + curwp->dotpos, lp->length - curwp->dotpos, &cp);
                    ch = cp >= 0 ? cp : ch;
                }
            }
        }
        ++lines;
        chars += charsbefore(lp, lp->length) + 1;
    }
    if (dotline < 0) {   // the end of the buffer
        dotline = lines;
        dotchars = chars;
    }
    const int col = getccol(FALSE);
    const int endcol = findcol(curwp->dotline, curwp->dotline->length);
    const int percent = chars > 0 ? static_cast<int>(dotchars * 100 / chars) : 0;
    mlwrite("Line %D/%D Col %d/%d Char %D/%D (%d%%) char = 0x%x", dotline + 1, lines + 1, col,
            endcol, dotchars, chars, percent, ch);
    return TRUE;
}

int lookup_color(const char *name) {
    for (std::size_t i = 0; i < cname.size(); ++i)
        if (cname[i] == name)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The four mode commands. A colour name sets a colour instead: the
// foreground when the reply began with a capital, else the background; adding
// and deleting a colour do the same.
int adjustmode(bool add, bool global) {
    char prompt[NSTRING];
    const char *kind = add ? "add: " : "delete: ";
    const char *who = global ? "Global mode to " : "Mode to ";
    bytecopy(prompt, who, NSTRING - 1);
    bytecopy(prompt + std::strlen(prompt), kind, static_cast<int>(NSTRING - 1 - std::strlen(prompt)));
    char reply[NSTRING];
    if (const int status = mlreply(prompt, reply, NSTRING); status != TRUE)
        return status;
    const bool capital = reply[0] >= 'A' && reply[0] <= 'Z';
    for (char *p = reply; *p != '\0'; ++p)
        *p = static_cast<char>(upperc(static_cast<unsigned char>(*p)));
    if (const int color = lookup_color(reply); color >= 0) {
        if (global)
            (capital ? gfcolor : gbcolor) = color;
        else
            (capital ? curwp->fcolor : curwp->bcolor) = static_cast<int8_t>(color);
        curwp->flags |= WIN_COLOR;
        mlerase();
        return TRUE;
    }
    int bit = -1;
    for (int i = 0; i < NUMMODES; ++i)
        if (modename[static_cast<std::size_t>(i)] == reply)
            bit = i;
    if (bit < 0) {
        mlwrite("No such mode!");
        return FALSE;
    }
    uint32_t &modes = global ? gmode : curbp->modes;
    const uint32_t mode = 1u << bit;
    if (add) {
        // Overwriting and replacing exclude each other.
        if (mode == MODE_OVER)
            modes &= ~MODE_REP;
        if (mode == MODE_REP)
            modes &= ~MODE_OVER;
        modes |= mode;
    } else {
        modes &= ~mode;
    }
    if (!global)
        upmode();
    mlerase();
    return TRUE;
}

}  // namespace

int setmod(int, int) { return adjustmode(true, false); }
int delmode(int, int) { return adjustmode(false, false); }
int setgmode(int, int) { return adjustmode(true, true); }
int delgmode(int, int) { return adjustmode(false, true); }

// ---- Fences ----

namespace {

// The character at the point; a line end reads as a carriage return, which
// matches no fence.
int fencechar() {
    const Line *lp = curwp->dotline;
    return curwp->dotpos >= lp->length ? LINEBREAK : charat(lp, curwp->dotpos);
}

// Holds the cursor where update put it for a moment: `pause` short waits on
// a real terminal, each ended early by a key, so that typing goes on at full
// speed. A playing keyboard macro shows nothing, so it does not wait.
void fencepause() {
    if (kbdmode == 1)
        return;
    for (int i = 0; i < term.pause; ++i) {
        if (keywaiting())
            return;
        update(FALSE);
        if (ttisraw()) {
            const struct timespec nap = {0, 20 * 1000 * 1000};
            nanosleep(&nap, nullptr);
        }
    }
}

}  // namespace

int getfence(int, int) {
    const int c = fencechar();
    int partner;
    bool forward;
    switch (c) {
    case '(': partner = ')'; forward = true; break;
    case '[': partner = ']'; forward = true; break;
    case '{': partner = '}'; forward = true; break;
    case ')': partner = '('; forward = false; break;
    case ']': partner = '['; forward = false; break;
    case '}': partner = '{'; forward = false; break;
    default:
        term.beep();
        return FALSE;
    }
    Line *const oldlp = curwp->dotline;
    const int32_t oldpos = curwp->dotpos;
    const uint8_t oldflags = curwp->flags;
    int depth = 1;
    while (depth > 0) {
        if ((forward ? forwchar(FALSE, 1) : backchar(FALSE, 1)) != TRUE)
            break;
        const int ch = fencechar();
        if (ch == c)
            ++depth;
        else if (ch == partner)
            --depth;
    }
    if (depth == 0) {
        curwp->flags |= WIN_MOVE;
        return TRUE;
    }
    curwp->dotline = oldlp;
    curwp->dotpos = oldpos;
    curwp->flags = oldflags;
    term.beep();
    return FALSE;
}

int fmatch(int c) {
    update(FALSE);
    Line *const oldlp = curwp->dotline;
    const int32_t oldpos = curwp->dotpos;
    const int opener = c == ')' ? '(' : c == '}' ? '{' : '[';
    // The scan stays within the window: an opener above it is not shown.
    const Line *const above = curwp->topline->prev;
    int depth = 1;
    if (backchar(FALSE, 1) == TRUE) {
        while (depth > 0 && curwp->dotline != above) {
            if (curwp->dotline == curbp->header->next && curwp->dotpos == 0)
                break;
            backchar(FALSE, 1);
            const int ch = fencechar();
            if (ch == c)
                ++depth;
            else if (ch == opener)
                --depth;
        }
    }
    if (depth == 0 && curwp->dotline != above)
        fencepause();
    curwp->dotline = oldlp;
    curwp->dotpos = oldpos;
    return TRUE;
}

// ---- Strings and the message line ----

int istring(int f, int n) {
    if (viewonly())
        return rdonly();
    char text[NSTRING];
    if (const int status = nextarg("String to insert: ", text, NSTRING, sterm); status != TRUE)
        return status;
    for (int count = f ? std::abs(n) : 1; count > 0; --count)
        if (linstr(text) != TRUE)
            return FALSE;
    return TRUE;
}

int ovstring(int f, int n) {
    if (viewonly())
        return rdonly();
    char text[NSTRING];
    if (const int status = nextarg("String to overwrite: ", text, NSTRING, sterm); status != TRUE)
        return status;
    for (int count = f ? std::abs(n) : 1; count > 0; --count)
        if (lover(text) != TRUE)
            return FALSE;
    return TRUE;
}

int clrmes(int, int) {
    mlforce("");
    return TRUE;
}

int writemsg(int, int) {
    char text[NSTRING];
    if (const int status = mlreply("Message to write: ", text, NSTRING); status != TRUE)
        return status;
    mlforce(text);
    return TRUE;
}
