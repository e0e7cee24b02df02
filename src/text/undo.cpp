// The undo log and the allocator. Every buffer keeps a stack of records, one
// per primitive change plus boundaries between commands and remembered
// positions; "undo" pops and replays them newest first, one command's worth
// at a time. Nothing replayed is logged again. The allocator lives here
// because it is the undo log that gives memory back when the system runs
// short: room and reroom discard the oldest records of the least recently
// used buffer and try again.
#include "text/undo.h"

#include <cstdio>
#include <cstdlib>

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

// ---- The record stack ----

namespace {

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
    std::free(oldest);
    --bp->undocount;
}

// Records are taken from the system allocator directly: logging must never
// start a recovery that discards the records it is adding to.
UndoRec *newrec(std::size_t textsize) {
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

void (*undo_zot_hook)(const Buffer *bp) = nullptr;

void undo_zot(Buffer *bp) {
    if (undo_zot_hook != nullptr)
        undo_zot_hook(bp);
    while (bp->undolist != nullptr) {
        UndoRec *up = bp->undolist;
        bp->undolist = up->next;
        std::free(up);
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

}  // namespace

int undo_op() {
    Buffer *bp = curwp->buffer;
    if (!undoflag)
        return FALSE;
    if (bp->undolist == nullptr)
        return FALSE;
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
    std::free(up);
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
    } else if (up->kind == UNDO_DSTR) {
        const bool cut = up->count >= SHOWN_TEXT;
        const std::size_t shown = static_cast<std::size_t>(cut ? SHOWN_TEXT : up->count);
        add("\"", 1);
        for (std::size_t i = 0; i < shown && pos + 1 < line.size(); ++i)
            line[pos++] = up->text()[i];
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
