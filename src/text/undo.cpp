// The undo log and the allocator. Every buffer keeps a stack of records, one
// per primitive change plus boundaries between commands and remembered
// positions; "undo" pops and replays them newest first, one command's worth
// at a time. Nothing replayed is logged again. The allocator lives here
// because it is the undo log that gives memory back when the system runs
// short: room and reroom discard the oldest records of the least recently
// used buffer and try again.
#include "text/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/bind.h"
#include "display/display.h"
#include "display/window.h"
#include "edit/random.h"
#include "text/buffer.h"
#include "text/line.h"

int undoflag = TRUE;
int undoing = FALSE;
long alloc_fail_countdown = 0;
long alloc_fail_until_freed = 0;
long undo_fail_countdown = 0;

// ---- The record stack ----

namespace {

// The entries of a REPL record, one per replacement, live in a chain of
// blocks that only grows at its newest end, so that a run of two million
// replacements costs its bytes and no copying. Each entry is written as
//
//     old text | [piece lengths | breaks] | size | offset | line step |
//     [inserted breaks] | inserted
//
// where the numbers are varints read from their end backwards (the last
// byte holds the lowest seven bits and its top bit says whether more bytes
// come before it), so that undo, which needs the newest entry first, reads
// the block from its end down without ever looking at a text byte as a
// number. The old text is the characters the match took, without its line
// breaks; size is its length times two, plus one when it held line breaks:
// then their number comes before it and, before that, the lengths of the
// pieces after each break, the last piece's nearest. The line step is how
// many lines below the previous entry this one was made (zigzag-coded: a
// replacement may lie above the one before it); the record's lineno is the
// newest entry's line. The inserted length counts a line break as one; it
// is kept times two, plus one when the inserted text held line breaks:
// then their number comes before it. A replacement of "the" by "THE" costs
// 7 bytes.
struct RunBlock {
    RunBlock *older;
    std::size_t used;   // bytes of whole entries, from the start of bytes()
    std::size_t size;
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(this + 1); }
};

// What follows a REPL record.
struct RunLog {
    RunBlock *newest;
};

RunLog *runlog(UndoRec *up) { return reinterpret_cast<RunLog *>(up + 1); }

// The first block of a run is small (a queried replacement is a run of
// one); each further block doubles, up to this size.
constexpr std::size_t RUNBLOCK_FIRST = 48;
constexpr std::size_t RUNBLOCK_MAX = std::size_t{1} << 16;

// Consumes one step of the undo test countdown; true when this allocation
// must fail.
bool undo_failure() {
    if (undo_fail_countdown <= 0)
        return false;
    return --undo_fail_countdown == 0;
}

void freerec(UndoRec *up) {
    if (up->kind == UNDO_REPL)
        for (RunBlock *b = runlog(up)->newest; b != nullptr;) {
            RunBlock *older = b->older;
            std::free(b);
            b = older;
        }
    std::free(up);
}

// Before: head H, oldest O (H->prev == O). After: up is the head, its prev is
// O, and H->prev names its newer neighbour up.
void push(Buffer *bp, UndoRec *up) {
    UndoRec *head = bp->undolist;
    up->next = head;
    if (head == nullptr) {
        up->prev = up;
    } else {
        up->prev = head->prev;
        head->prev = up;
    }
    bp->undolist = up;
    ++bp->undocount;
}

// Unlinks the newest record and returns it (the caller frees it).
UndoRec *poprec(Buffer *bp) {
    UndoRec *head = bp->undolist;
    UndoRec *next = head->next;
    if (next != nullptr)
        next->prev = head->prev;   // the oldest, or next itself when it is the oldest
    bp->undolist = next;
    --bp->undocount;
    return head;
}

// Frees the oldest record: its newer neighbour becomes the end of the list.
void drop_oldest(Buffer *bp) {
    UndoRec *head = bp->undolist;
    UndoRec *oldest = head->prev;
    if (oldest == head) {
        bp->undolist = nullptr;
    } else {
        UndoRec *newer = oldest->prev;
        newer->next = nullptr;
        head->prev = newer;
    }
    freerec(oldest);
    --bp->undocount;
}

// Records are taken from the system allocator directly: logging must never
// start a recovery that discards the records it is adding to.
UndoRec *newrec(std::size_t textsize) {
    if (undo_failure())
        return nullptr;
    return static_cast<UndoRec *>(std::malloc(sizeof(UndoRec) + textsize));
}

bool holds_char(int kind) {
    return kind == UNDO_DELC || kind == UNDO_INSC || kind == UNDO_REPC;
}

int chainlength(const Line *lp) {
    int n = 0;
    for (; lp != nullptr; lp = lp->next)
        ++n;
    return n;
}

// Line numbers count the lines hidden above a narrowed buffer too, so that a
// record means the same place whether it is replayed narrowed or not.
void fill(UndoRec *up, int kind, long count, int ch, Buffer *bp, Line *lp, int32_t offset) {
    up->kind = kind;
    up->lineno = getlinenum(bp, lp) + chainlength(bp->narrowtop);
    up->offset = offset;
    up->atend = lp == bp->header;
    up->below = up->atend ? chainlength(bp->narrowbottom) : 0;
    up->count = count;
    up->ch = holds_char(kind) ? ch & 0xFF : 0;
}

// Logs a boundary at the point (no two boundaries in a row).
void boundary() {
    Buffer *bp = curbp;
    if (bp->undolist != nullptr && bp->undolist->kind == UNDO_CMND)
        return;
    UndoRec *up = newrec(0);
    if (up == nullptr)
        return;
    fill(up, UNDO_CMND, 0, 0, bp, curwp->dotline, curwp->dotpos);
    push(bp, up);
}

// Where a run of insertions goes on: the place just after the last
// insertion joined to the record runrec (line number, hidden lines above
// counted, and offset). An insertion is one line's characters or one line
// break.
const UndoRec *runrec = nullptr;
int runline = 0;
int32_t runoff = 0;

void runafter(const UndoRec *up, int line, int32_t off, long count, int ch) {
    runrec = up;
    if ((ch & 0xFF) == LINEBREAK && count == 1) {
        runline = line + 1;
        runoff = 0;
    } else {
        runline = line;
        runoff = off + static_cast<int32_t>(count);
    }
}

void log_record(int kind, long count, int ch, const char *text) {
    if (!undoflag || undoing)
        return;
    if (kind == UNDO_CMND) {
        boundary();
        return;
    }
    Buffer *bp = curbp;
    UndoRec *top = bp->undolist;
    const bool atend = curwp->dotline == bp->header;
    // A run of insertions is one record, placed where the run began, as
    // long as each insertion follows the one before: typing after a
    // command whose last insertion lies elsewhere (a wrap that broke the
    // line behind the point) starts a record of its own.
    if (top != nullptr && kind == UNDO_INSC && top->kind == UNDO_INSC && top == runrec) {
        const int line = getlinenum(bp, curwp->dotline) + chainlength(bp->narrowtop);
        if (line == runline && curwp->dotpos == runoff) {
            top->count += count;
            runafter(top, line, curwp->dotpos, count, ch);
            return;
        }
    }
    if (count < 0 || (kind == UNDO_DSTR && text == nullptr))
        count = 0;
    const std::size_t textsize = kind == UNDO_DSTR ? static_cast<std::size_t>(count) + 1 : 0;
    UndoRec *up = newrec(textsize);
    if (up == nullptr)
        return;
    // A joined line break stood at the end of the point's line, wherever the
    // point is on it: that is where the replay must put it back.
    int32_t offset = curwp->dotpos;
    if (kind == UNDO_DELC && (ch & 0xFF) == LINEBREAK && !atend)
        offset = curwp->dotline->length;
    fill(up, kind, count, ch, bp, curwp->dotline, offset);
    if (kind == UNDO_INSC)
        runafter(up, up->lineno, up->offset, count, ch);
    if (kind == UNDO_DSTR) {
        if (count > 0)
            std::memcpy(up->text(), text, static_cast<std::size_t>(count));
        up->text()[count] = '\0';
    }
    push(bp, up);
}

}  // namespace

void undo_insert(int kind, long count, int ch) {
    log_record(kind, count, ch, nullptr);
}

void undo_insert(int kind, long count, const char *text) {
    log_record(kind, count, 0, text);
}

// ---- Runs of replacements ----

namespace {

// Writes v so that it reads back from its last byte (see RunBlock).
unsigned char *put_number(unsigned char *p, uint64_t v) {
    unsigned char group[10];
    int n = 0;
    do {
        group[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    // The highest group first, without the flag; every lower one says that
    // more come before it.
    *p++ = group[--n];
    while (n > 0)
        *p++ = static_cast<unsigned char>(group[--n] | 0x80);
    return p;
}

// Reads the number that ends just before *end and moves *end to its start.
uint64_t take_number(const unsigned char *&end) {
    uint64_t v = 0;
    int shift = 0;
    unsigned char b;
    do {
        b = *--end;
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        shift += 7;
    } while ((b & 0x80) != 0 && shift < 64);
    return v;
}

uint64_t zigzag(long v) {
    return v < 0 ? (static_cast<uint64_t>(-(v + 1)) << 1) | 1 : static_cast<uint64_t>(v) << 1;
}
long unzigzag(uint64_t v) {
    return (v & 1) != 0 ? -static_cast<long>(v >> 1) - 1 : static_cast<long>(v >> 1);
}

// One entry as read back.
struct RunEntry {
    const unsigned char *old;      // the text the replacement took away
    long total;                    // its characters, line breaks not counted
    long breaks;                   // the line breaks it held
    const unsigned char *pieces;   // the end of the pieces' lengths
    int32_t offset;
    long step;                     // lines below the entry before it
    long inslen;
    long insbreaks;                // the line breaks among the inserted
};

// Reads the entry that ends at end; returns where it starts.
const unsigned char *read_entry(const unsigned char *end, RunEntry &e) {
    const uint64_t ins = take_number(end);
    e.inslen = static_cast<long>(ins >> 1);
    e.insbreaks = (ins & 1) != 0 ? static_cast<long>(take_number(end)) : 0;
    e.step = unzigzag(take_number(end));
    e.offset = static_cast<int32_t>(take_number(end));
    const uint64_t size = take_number(end);
    e.total = static_cast<long>(size >> 1);
    e.breaks = 0;
    e.pieces = end;
    if ((size & 1) != 0) {
        e.breaks = static_cast<long>(take_number(end));
        e.pieces = end;
        for (long i = 0; i < e.breaks; ++i)
            take_number(end);
    }
    e.old = end - e.total;
    return e.old;
}

// A block with room for need more bytes at the head of up's chain, or
// nullptr when memory ran out.
RunBlock *room_in_run(UndoRec *up, std::size_t need) {
    RunBlock *b = runlog(up)->newest;
    if (b != nullptr && b->size - b->used >= need)
        return b;
    std::size_t size = b == nullptr ? RUNBLOCK_FIRST : std::min(2 * b->size, RUNBLOCK_MAX);
    size = std::max(size, need);
    if (undo_failure())
        return nullptr;
    auto *fresh = static_cast<RunBlock *>(std::malloc(sizeof(RunBlock) + size));
    if (fresh == nullptr)
        return nullptr;
    fresh->older = b;
    fresh->used = 0;
    fresh->size = size;
    runlog(up)->newest = fresh;
    return fresh;
}

// The dlength characters from (lp, off): how many of them are not line
// breaks and how many line breaks; false when they reach past the last
// line (a match may take a line break after it that is not there).
bool measure_span(const Line *lp, int32_t off, long dlength, long &total, long &breaks) {
    total = 0;
    breaks = 0;
    for (long left = dlength;;) {
        const long here = std::min<long>(left, lp->length - off);
        total += here;
        left -= here;
        if (left == 0)
            return true;
        lp = lp->next;
        if (lp == curbp->header)
            return false;
        off = 0;
        ++breaks;
        --left;
    }
}

// Copies the characters of the span, without its line breaks, to p, then
// the lengths of the pieces after the breaks; returns the end.
unsigned char *put_span(unsigned char *p, const Line *first, int32_t start, long dlength) {
    const Line *lp = first;
    int32_t off = start;
    for (long left = dlength;;) {
        const long here = std::min<long>(left, lp->length - off);
        std::memcpy(p, lp->text() + off, static_cast<std::size_t>(here));
        p += here;
        left -= here;
        if (left == 0)
            break;
        lp = lp->next;
        off = 0;
        --left;
    }
    if (lp == first)
        return p;
    // Again for the lengths: every line after the first, the last one's
    // length being what the span takes of it.
    long left = dlength - (first->length - start) - 1;
    for (const Line *piece = first->next;; piece = piece->next) {
        const long here = std::min<long>(left, piece->length);
        p = put_number(p, static_cast<uint64_t>(here));
        left -= here;
        if (left == 0)
            break;
        --left;
    }
    return p;
}

}  // namespace

bool undo_replace_logs(long dlength) {
    long total, breaks;
    return undoflag && !undoing && curwp->dotline != curbp->header && dlength >= 0 &&
           measure_span(curwp->dotline, curwp->dotpos, dlength, total, breaks);
}

int undo_replace(long dlength, long inslen, long insbreaks) {
    if (!undoflag || undoing)
        return TRUE;
    Buffer *bp = curbp;
    Line *lp = curwp->dotline;
    const int32_t off = curwp->dotpos;
    long total = 0, breaks = 0;
    if (lp == bp->header || dlength < 0 || inslen < 0 || !measure_span(lp, off, dlength, total, breaks))
        return FALSE;   // undo_replace_logs says when this is so
    const int line = getlinenum(bp, lp) + chainlength(bp->narrowtop);
    UndoRec *up = bp->undolist;
    const bool fresh = up == nullptr || up->kind != UNDO_REPL;
    if (fresh) {
        up = newrec(sizeof(RunLog));
        if (up == nullptr)
            return FALSE;
        fill(up, UNDO_REPL, 0, 0, bp, lp, off);
        runlog(up)->newest = nullptr;
    }
    const std::size_t need = static_cast<std::size_t>(total) + (static_cast<std::size_t>(breaks) + 6) * 10;
    RunBlock *b = room_in_run(up, need);
    if (b == nullptr) {
        if (fresh)
            freerec(up);
        return FALSE;
    }
    unsigned char *p = put_span(b->bytes() + b->used, lp, off, dlength);
    if (breaks > 0)
        p = put_number(p, static_cast<uint64_t>(breaks));
    p = put_number(p, (static_cast<uint64_t>(total) << 1) | (breaks > 0 ? 1 : 0));
    p = put_number(p, static_cast<uint64_t>(off));
    p = put_number(p, zigzag(fresh ? 0 : static_cast<long>(line) - up->lineno));
    if (insbreaks > 0)
        p = put_number(p, static_cast<uint64_t>(insbreaks));
    p = put_number(p, (static_cast<uint64_t>(inslen) << 1) | (insbreaks > 0 ? 1 : 0));
    b->used = static_cast<std::size_t>(p - b->bytes());
    up->lineno = line;
    up->offset = off;
    ++up->count;
    if (fresh)
        push(bp, up);
    return TRUE;
}

void undo_unreplace() {
    UndoRec *up = curbp->undolist;
    if (up == nullptr || up->kind != UNDO_REPL)
        return;
    RunLog *run = runlog(up);
    RunBlock *b = run->newest;
    RunEntry e{};
    b->used = static_cast<std::size_t>(read_entry(b->bytes() + b->used, e) - b->bytes());
    up->lineno -= static_cast<int>(e.step);
    if (b->used == 0) {
        run->newest = b->older;
        std::free(b);
    }
    if (--up->count == 0) {
        poprec(curbp);
        freerec(up);
        return;
    }
    // The record's place is its newest entry's again.
    RunEntry before{};
    read_entry(run->newest->bytes() + run->newest->used, before);
    up->offset = before.offset;
}

std::size_t undo_size(const Buffer *bp) {
    std::size_t n = 0;
    for (UndoRec *up = bp->undolist; up != nullptr; up = up->next) {
        n += sizeof(UndoRec);
        if (up->kind == UNDO_DSTR)
            n += static_cast<std::size_t>(up->count) + 1;
        if (up->kind != UNDO_REPL)
            continue;
        n += sizeof(RunLog);
        for (const RunBlock *b = runlog(up)->newest; b != nullptr; b = b->older)
            n += sizeof(RunBlock) + b->size;
    }
    return n;
}

void (*undo_zot_hook)(const Buffer *bp) = nullptr;

void undo_zot(Buffer *bp) {
    if (undo_zot_hook != nullptr)
        undo_zot_hook(bp);
    while (bp->undolist != nullptr) {
        UndoRec *up = bp->undolist;
        bp->undolist = up->next;
        freerec(up);
    }
    bp->undocount = 0;
}

void undo_dump() {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        undo_zot(bp);
}

// ---- Replaying ----

namespace {

// Moves the point to the start of line n (the end of the buffer when it has
// fewer lines), the way goto-line does; false when line n is not there. The
// point's own line number is known cheaply, so a record near the point is
// reached by walking from it rather than from the top.
bool seek_line(int n) {
    Line *lp = curwp->dotline;
    int i = linenumber(curbp, lp);
    if (std::abs(n - i) > n - 1)
        return gotoline(TRUE, n) == TRUE;
    for (; i < n && lp != curbp->header; ++i)
        lp = lp->next;
    for (; i > n && lp->prev != curbp->header; --i)
        lp = lp->prev;
    curwp->dotline = lp;
    curwp->dotpos = 0;
    return i == n;
}

bool positional(int kind) { return kind == UNDO_CMND || kind == UNDO_CPOS; }

// Characters a replay may delete forwards from the point without touching
// a line hidden below: the last line shown keeps its line break.
bool room_to_delete(long count) {
    const Line *lp = curwp->dotline;
    if (lp == curbp->header)
        return count <= 0;
    long avail = lp->length - curwp->dotpos;
    for (lp = lp->next; avail < count && lp != curbp->header; lp = lp->next)
        avail += 1 + lp->length;
    return avail >= count;
}

// Puts the point where the record was made. The offset is kept inside the
// line, so that a log that no longer fits the text cannot send a primitive
// past the end of a line. In a narrowed buffer, false (the point moved
// somewhere) when the record's change lies in the hidden lines or reaches
// into those below.
bool goto_record(const UndoRec *up) {
    const Buffer *bp = curbp;
    const bool narrowed = bp->narrowtop != nullptr || bp->narrowbottom != nullptr;
    const int n = up->lineno - chainlength(bp->narrowtop);
    if (narrowed && n < 1)
        return false;
    const bool there = seek_line(n < 1 ? 1 : n);
    const int32_t length = curwp->dotline == curbp->header ? 0 : curwp->dotline->length;
    curwp->dotpos = up->offset < 0 ? 0 : up->offset > length ? length : up->offset;
    curwp->flags |= WIN_MOVE;
    if (!narrowed || bp->narrowbottom == nullptr)
        return !narrowed || there;
    // The end of the lines shown is the start of the first hidden one.
    if (!there || curwp->dotline == bp->header)
        return false;
    if (up->kind == UNDO_INSC || up->kind == UNDO_ISTR)
        return room_to_delete(up->count);
    return up->kind != UNDO_REPC || room_to_delete(1);
}

// Lines from lp to the end of the buffer, lp and the lines hidden below
// counted; the walk stops once it passes limit.
int lines_to_end(const Line *lp, int limit) {
    int n = chainlength(curbp->narrowbottom);
    for (; lp != curbp->header && n <= limit; lp = lp->next)
        ++n;
    return n;
}

// Deleted text comes back character by character, as it stood in its line:
// a 13 or a NUL inside the text is a character there, never a line break or
// the end of the text.
int reinsert_literal(const char *text, long count) {
    if (count <= 0)
        return TRUE;
    if (count > MAXLINE)   // deleted from one line, so never: refused whole
        return FALSE;
    return linsert_text(text, static_cast<int32_t>(count));
}

// Removes what an INSC or ISTR record inserted. An insertion at the end of
// the buffer (or of its narrowed lines) also made the line it went into;
// when that line is left empty, just above where the end then was, it goes
// too. Where the end was is told by the lines that were hidden below it.
int remove_inserted(const UndoRec *up) {
    int status = ldelete(up->count, FALSE);
    Line *lp = curwp->dotline;
    if (status == TRUE && up->atend && lp != curbp->header && lp->length == 0 &&
        lines_to_end(lp, up->below + 1) == up->below + 1)
        status = ldelete(1, FALSE);
    return status;
}

int replay(const UndoRec *up) {
    switch (up->kind) {
    case UNDO_CMND:
    case UNDO_CPOS:
        return TRUE;
    case UNDO_DELC:
        if (up->ch == LINEBREAK) {
            int status = TRUE;
            for (long i = 0; i < up->count && status == TRUE; ++i)
                status = lnewline();
            return status;
        }
        return linsert(static_cast<int>(up->count), up->ch);
    case UNDO_INSC:
    case UNDO_ISTR:
        return remove_inserted(up);
    case UNDO_DSTR:
        return reinsert_literal(up->text(), up->count);
    case UNDO_REPC:
        // The old character stood inside a line: it goes back as a
        // character even when it is a 13.
        if (ldelete(1, FALSE) != TRUE)
            return FALSE;
        return linsert(static_cast<int>(up->count), up->ch);
    default:
        return FALSE;
    }
}

// Lines shown in the current buffer, from its first to its last.
long lines_shown(const Buffer *bp) {
    long n = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        ++n;
    return n;
}

// While the buffer is narrowed, whether every replacement of the run lies
// in the lines shown: the lines its inserted text takes now, which its old
// text takes again once it is given back.
bool run_shown(UndoRec *up) {
    const Buffer *bp = curbp;
    if (bp->narrowtop == nullptr && bp->narrowbottom == nullptr)
        return true;
    const long top = chainlength(bp->narrowtop);
    long last = top + lines_shown(bp);
    long line = up->lineno;
    for (RunBlock *b = runlog(up)->newest; b != nullptr; b = b->older) {
        const unsigned char *end = b->bytes() + b->used;
        while (end != b->bytes()) {
            RunEntry e;
            end = read_entry(end, e);
            if (line <= top || line + e.insbreaks > last)
                return false;
            last += e.breaks - e.insbreaks;
            line -= e.step;
        }
    }
    return true;
}

// Moves the point n lines down (up when n is negative), never past the
// end of the buffer or before its first line.
void step_lines(long n) {
    Line *lp = curwp->dotline;
    for (; n > 0 && lp != curbp->header; --n)
        lp = lp->next;
    for (; n < 0 && lp->prev != curbp->header; ++n)
        lp = lp->prev;
    curwp->dotline = lp;
}

// Gives back one replacement made at the point: its inserted text goes and
// its old text comes back, the point ending on the same line. Inside one
// line that is one change in place; otherwise the old text's pieces go in
// from the last to the first, each but the first followed by its line break.
int give_back(const RunEntry &e) {
    const Line *lp = curwp->dotline;
    const int32_t off = curwp->dotpos;
    if (e.breaks == 0 && e.insbreaks == 0 && lp != curbp->header && e.inslen <= lp->length - off)
        return lreplace(static_cast<int32_t>(e.inslen), reinterpret_cast<const char *>(e.old),
                        static_cast<int32_t>(e.total));
    int status = ldelete(e.inslen, FALSE);
    const unsigned char *end = e.old + e.total;
    const unsigned char *pieces = e.pieces;
    for (long i = 0; i < e.breaks && status == TRUE; ++i) {
        const auto len = static_cast<long>(take_number(pieces));
        end -= len;
        status = reinsert_literal(reinterpret_cast<const char *>(end), len);
        curwp->dotpos = off;
        if (status == TRUE)
            status = lnewline();
        // Before: "ab|piece rest". After: "ab|" above "piece rest".
        curwp->dotline = curwp->dotline->prev;
        curwp->dotpos = off;
    }
    if (status == TRUE)
        status = reinsert_literal(reinterpret_cast<const char *>(e.old), end - e.old);
    return status;
}

// Gives back the replacements of the run at the head of bp's log, newest
// first. Each one given back leaves the run at once, so that a failure
// keeps exactly those not yet given back; the record goes with the last.
// Nothing is changed when one of them lies in lines hidden by narrowing.
int replay_run(Buffer *bp) {
    UndoRec *up = bp->undolist;
    if (!run_shown(up)) {
        mlwrite("%%Cannot undo outside the narrowed lines; widen first");
        return FALSE;
    }
    const int saved = undoing;
    undoing = TRUE;
    long line = up->lineno;   // the point's, counted in the whole buffer
    int status = seek_line(static_cast<int>(line) - chainlength(bp->narrowtop)) ? TRUE : FALSE;
    RunLog *run = runlog(up);
    while (run->newest != nullptr && status == TRUE) {
        RunBlock *b = run->newest;
        while (b->used > 0) {
            RunEntry e;
            const unsigned char *start = read_entry(b->bytes() + b->used, e);
            step_lines(up->lineno - line);
            line = up->lineno;
            up->offset = e.offset;
            const Line *lp = curwp->dotline;
            curwp->dotpos = lp == curbp->header ? 0 : std::min(e.offset, lp->length);
            status = give_back(e);
            if (status != TRUE)
                break;
            b->used = static_cast<std::size_t>(start - b->bytes());
            --up->count;
            up->lineno -= static_cast<int>(e.step);
        }
        if (status != TRUE)
            break;
        run->newest = b->older;
        std::free(b);
    }
    curwp->flags |= WIN_MOVE;
    undoing = saved;
    if (run->newest == nullptr) {
        poprec(bp);
        freerec(up);
    }
    return status;
}

}  // namespace

int undo_op() {
    Buffer *bp = curwp->buffer;
    if (!undoflag)
        return FALSE;
    if (bp->undolist == nullptr)
        return FALSE;
    if (bp->undolist->kind == UNDO_REPL)
        return replay_run(bp);
    // Narrowing hides the lines the change lies in: the record stays for
    // after widening. A mere position there is passed over.
    Line *const dotline = curwp->dotline;
    const int32_t dotpos = curwp->dotpos;
    const bool inside = goto_record(bp->undolist);
    if (!inside) {
        curwp->dotline = dotline;
        curwp->dotpos = dotpos;
        if (!positional(bp->undolist->kind)) {
            mlwrite("%%Cannot undo outside the narrowed lines; widen first");
            return FALSE;
        }
    }
    // The record leaves the log before the replay: an allocation made by the
    // replay may discard old records, and must not discard this one.
    UndoRec *up = poprec(bp);
    const int saved = undoing;
    undoing = TRUE;
    const int status = inside ? replay(up) : TRUE;
    undoing = saved;
    freerec(up);
    return status;
}

// ---- Commands ----

namespace {

// Nothing is left to undo when the log is empty or holds only the boundary
// logged before this very command.
bool nothing_left(const Buffer *bp) {
    const UndoRec *up = bp->undolist;
    return up == nullptr || (up->kind == UNDO_CMND && up->next == nullptr);
}

}  // namespace

int undo(int f, int n) {
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    int status = TRUE;
    Buffer *bp = curwp->buffer;
    for (int i = 0; i < n && status == TRUE; ++i) {
        if (!undoflag || nothing_left(bp)) {
            status = FALSE;
            break;
        }
        do
            status = undo_op();
        while (status == TRUE && bp->undolist != nullptr && bp->undolist->kind != UNDO_CMND);
    }
    return status;
}

int undo_delete(int, int) {
    undo_zot(curbp);
    return TRUE;
}

int undo_list(int, int) {
    const int status = undolist();
    if (status != TRUE)
        return status;
    return wpopup(ulistp);
}

// ---- The listing ----

namespace {

constexpr const char *kindname(int kind) {
    switch (kind) {
    case UNDO_CMND: return "CMND";
    case UNDO_DELC: return "DELC";
    case UNDO_INSC: return "INSC";
    case UNDO_DSTR: return "DSTR";
    case UNDO_ISTR: return "ISTR";
    case UNDO_REPC: return "REPC";
    case UNDO_CPOS: return "CPOS";
    case UNDO_REPL: return "REPL";
    default: return "????";
    }
}

// A DSTR text of this many characters or more is cut here and marked "+".
constexpr long SHOWN_TEXT = 19;

// The record's character in its key text form: control characters as "^M".
void keytext(int ch, char *out) {
    int code = ch;
    if (ch >= 0x00 && ch <= 0x1F)
        code = KCONTROL | (ch ^ 0x40);
    else if (ch == 0x7F)
        code = KCONTROL | '?';
    cmdstr(code, out);
}

// One listing line; false when it does not fit (it always does: every field
// is bounded).
bool format_record(UndoRec *up, int seq, std::array<char, NSTRING> &line) {
    int used = std::snprintf(line.data(), line.size(), "%7d %7d/%-6d %-3ld %s  ", seq < 0 ? 0 : seq,
                             up->lineno, up->offset, up->count, kindname(up->kind));
    if (used < 0 || static_cast<std::size_t>(used) >= line.size())
        return false;
    std::size_t pos = static_cast<std::size_t>(used);
    auto add = [&](const char *s, std::size_t n) {
        for (std::size_t i = 0; i < n && s[i] != '\0' && pos + 1 < line.size(); ++i)
            line[pos++] = s[i];
    };
    if (holds_char(up->kind)) {
        std::array<char, 24> key{};
        keytext(up->ch, key.data());
        add(key.data(), key.size());
    } else if (up->kind == UNDO_DSTR || up->kind == UNDO_REPL) {
        const char *text = up->text();
        long count = up->count;
        bool more = false;   // text follows that is not shown
        if (up->kind == UNDO_REPL) {
            // What the newest replacement took away, up to its first line
            // break.
            RunEntry e{};
            if (RunBlock *b = runlog(up)->newest; b != nullptr && b->used > 0)
                read_entry(b->bytes() + b->used, e);
            text = reinterpret_cast<const char *>(e.old);
            count = e.total;
            const unsigned char *pieces = e.pieces;
            for (long i = 0; i < e.breaks; ++i)
                count -= static_cast<long>(take_number(pieces));
            more = e.breaks > 0;
        }
        const bool cut = more || count >= SHOWN_TEXT;
        const std::size_t shown = static_cast<std::size_t>(std::min(count, SHOWN_TEXT));
        add("\"", 1);
        for (std::size_t i = 0; i < shown && pos + 1 < line.size(); ++i)
            line[pos++] = text[i];
        if (cut)
            add("+", 1);
        add("\"", 1);
    }
    line[pos] = '\0';
    return true;
}

}  // namespace

int undolist() {
    if (ulistp == nullptr && (ulistp = bfind("[Undos]", TRUE, BUF_INVISIBLE)) == nullptr) {
        mlwrite("%%Out of memory");
        return FALSE;
    }
    Buffer *bp = curwp->buffer;
    ulistp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    const int status = bclear(ulistp);
    if (status != TRUE)
        return status;
    ulistp->filename[0] = '\0';
    if (addline(ulistp, "           Line/Pos  REP   Type  Data") != TRUE ||
        addline(ulistp, "           --------  ---   ----  ----") != TRUE)
        return FALSE;
    std::array<char, NSTRING> line{};
    int seq = bp->undocount;
    for (UndoRec *up = bp->undolist; up != nullptr; up = up->next, --seq) {
        if (!format_record(up, seq, line))
            return FALSE;
        if (addline(ulistp, std::string_view(line.data(), std::strlen(line.data()))) != TRUE)
            return FALSE;
    }
    return TRUE;
}

// ---- The allocator ----

namespace {

// Consumes one step of the test countdown; true when this call must fail.
bool injected_failure() {
    if (alloc_fail_countdown <= 0)
        return false;
    return --alloc_fail_countdown == 0;
}

bool memory_short() { return alloc_fail_until_freed > 0; }

// A record the allocator may discard. While a string insertion or a replay
// is under way (undoing), the current buffer's newest record may still be in
// use by it: it stays when it is the only one left.
bool freeable(const Buffer *bp) {
    if (bp->undolist == nullptr)
        return false;
    return !(undoing && bp == curbp && bp->undolist->next == nullptr);
}

// The buffer whose oldest record goes next: the least recently used one that
// holds records. A buffer found with nothing to free gets the access stamp 0
// and is passed over from then on. Buffers with the stamp 0 (never current
// since start-up, or emptied by an earlier recovery and filled again since)
// still give back their records when no other buffer has any, the current
// buffer last.
Buffer *victim() {
    for (Buffer *bp = getoldb(); bp != nullptr; bp = getoldb()) {
        if (freeable(bp))
            return bp;
        bp->lastaccess = 0;
    }
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (bp != curbp && freeable(bp))
            return bp;
    return curbp != nullptr && freeable(curbp) ? curbp : nullptr;
}

// Frees one undo record; false when none is left.
bool free_one() {
    Buffer *bp = victim();
    if (bp == nullptr)
        return false;
    drop_oldest(bp);
    if (alloc_fail_until_freed > 0)
        --alloc_fail_until_freed;
    return true;
}

}  // namespace

void *room(std::size_t n) {
    if (injected_failure())
        return nullptr;
    for (;;) {
        void *p = memory_short() ? nullptr : std::malloc(n == 0 ? 1 : n);
        if (p != nullptr)
            return p;
        if (!free_one())
            return nullptr;
    }
}

void *room_aligned(std::size_t align, std::size_t n) {
    if (injected_failure())
        return nullptr;
    for (;;) {
        void *p = memory_short() ? nullptr : std::aligned_alloc(align, n);
        if (p != nullptr)
            return p;
        if (!free_one())
            return nullptr;
    }
}

void *reroom(void *p, std::size_t n) {
    if (p == nullptr)
        return room(n);
    if (injected_failure())
        return nullptr;
    for (;;) {
        void *q = memory_short() ? nullptr : std::realloc(p, n == 0 ? 1 : n);
        if (q != nullptr)
            return q;
        if (!free_one())
            return nullptr;
    }
}
