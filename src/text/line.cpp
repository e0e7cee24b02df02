// The line primitives. Every change to the text of a buffer comes through
// here, so this file owns the rules that keep each window's top line, point
// and marks valid while lines grow, split, join and disappear, on every
// screen. Each primitive that can fail takes its memory before it changes
// anything or logs an undo record: a refused change leaves the text, the
// windows and the undo log exactly as they were.
#include "text/line.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "command/main.h"
#include "display/display.h"
#include "edit/basic.h"
#include "edit/random.h"
#include "highlight/highlight.h"
#include "text/kill.h"
#include "text/undo.h"
#include "text/utf8.h"

int obj = 0;

namespace {

// Calls fn on every window of every screen.
template <typename Fn>
void each_window(Fn fn) {
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
            fn(wp);
}

constexpr int32_t round16(int32_t n) { return (n + 15) & ~15; }

// The capacity a line of capacity `capacity` grows to when an insertion
// needs `need` characters: at least half as much again, so that a long line
// growing by small insertions (a yank is one character at a time) is copied
// a bounded number of times in all instead of once every 16 characters.
// Short lines still grow in sixteens. Never past MAXLINE.
constexpr int32_t grown(int32_t capacity, int32_t need) {
    const int64_t half_again = static_cast<int64_t>(capacity) + capacity / 2;
    const int64_t want = std::max<int64_t>(need, std::min<int64_t>(half_again, MAXLINE));
    return round16(static_cast<int32_t>(want));   // MAXLINE is a multiple of 16
}
static_assert(MAXLINE % 16 == 0);
static_assert(grown(0, 5) == 16 && grown(16, 17) == 32 && grown(0, 20) == 32);
static_assert(grown(1024, 1025) == 1536 && grown(MAXLINE - 8, MAXLINE - 7) == MAXLINE);

// The VIEW check: refuses any change to a read-only buffer.
bool viewonly() { return (curbp->modes & MODE_VIEW) != 0; }

// Refuses a line that would pass the length limit; counts never wrap.
bool toolong(const Line *lp, long n) {
    if (n <= MAXLINE - lp->length)
        return false;
    mlwrite("%%Line too long");
    return true;
}

// A line of its own allocation keeps its capacity in the 8 bytes just in
// front of its record (8, so that the record stays aligned); a line carved
// from a shared block (below) has no capacity beyond its length.
constexpr std::size_t OWNHEAD = 8;

char *ownhead(Line *lp) { return reinterpret_cast<char *>(lp) - OWNHEAD; }
int32_t owncapacity(const Line *lp) {
    int32_t capacity;
    std::memcpy(&capacity, reinterpret_cast<const char *>(lp) - OWNHEAD, sizeof capacity);
    return capacity;
}

// A line of the given capacity holding `length` characters (not filled).
Line *lalloc_cap(int32_t capacity, int32_t length) {
    auto *head = static_cast<char *>(room(OWNHEAD + sizeof(Line) + static_cast<std::size_t>(capacity)));
    if (head == nullptr) {
        mlabort("%Out of memory");
        return nullptr;
    }
    std::memcpy(head, &capacity, sizeof capacity);
    auto *lp = reinterpret_cast<Line *>(head + OWNHEAD);
    lp->next = lp->prev = lp;
    lp->length = length;
    return lp;
}

}  // namespace

// ---- Line numbers ----
//
// Undo records and the mode line ask for the line number of the point after
// nearly every command. Counting from the first line each time would make a
// long session at the end of a big buffer slower with every line, so the
// last answer is remembered and kept right by the primitives that link and
// unlink lines: they adjust it when the change is next to the remembered
// line and forget it otherwise. Code that links or unlinks lines without
// these primitives calls lines_changed().

namespace {

struct Numbered {
    const Buffer *bp;   // nullptr: nothing remembered
    const Line *lp;
    int n;
};
Numbered numbered{nullptr, nullptr, 0};

constexpr int NEARBY = 32;   // lines walked from the remembered one

// The remembered line is the end of its buffer (the header), whose number
// is one past the last line: it moves with every line added or removed
// anywhere in the buffer.
bool numbered_end() { return numbered.bp != nullptr && numbered.lp == numbered.bp->header; }

// lp is about to be linked just before at.
void number_linked(const Line *at) {
    if (numbered.lp == at)
        ++numbered.n;   // at the end too: a line added before the header
    else if (numbered_end() || numbered.lp != at->prev)
        numbered.bp = nullptr;
}

// lp is about to be unlinked.
void number_unlinked(const Line *lp) {
    hlunlinked(lp);
    if (numbered.lp == lp) {
        numbered.lp = lp->next;
    } else if (numbered.lp == lp->next) {
        --numbered.n;   // at the end too: the last line goes
    } else if (numbered_end() || numbered.lp != lp->prev) {
        numbered.bp = nullptr;
    }
}

int count_from_start(const Buffer *bp, const Line *sline) {
    int n = 1;
    for (const Line *lp = bp->header->next; lp != bp->header && lp != sline; lp = lp->next)
        ++n;
    return n;
}

int nearby(const Buffer *bp, const Line *sline) {
    if (numbered.bp != bp)
        return 0;
    const Line *fwd = numbered.lp;
    const Line *back = numbered.lp;
    for (int i = 0; i <= NEARBY; ++i) {
        if (fwd == sline)
            return numbered.n + i;
        if (back == sline)
            return numbered.n - i;
        if (fwd != bp->header)
            fwd = fwd->next;
        if (back != bp->header->next)   // the walk back stops at the first line
            back = back->prev;
    }
    return 0;
}

}  // namespace

void lines_changed() {
    numbered.bp = nullptr;
    hlforget(nullptr);   // what lies above a line may have changed anywhere
}

int linenumber(const Buffer *bp, const Line *sline) {
    int n = nearby(bp, sline);
    if (n <= 0)
        n = count_from_start(bp, sline);
#ifndef NDEBUG
    // Debug builds check every remembered answer against a full count.
    else if (n != count_from_start(bp, sline))
        std::abort();
#endif
    numbered = Numbered{bp, sline, n};
    return n;
}

namespace {

// Puts newlp where oldlp is in the circular list; oldlp is left unlinked.
void replace_link(Line *oldlp, Line *newlp) {
    if (numbered.lp == oldlp)
        numbered.lp = newlp;
    hlreplaced(oldlp, newlp);
    newlp->prev = oldlp->prev;
    newlp->next = oldlp->next;
    oldlp->prev->next = newlp;
    oldlp->next->prev = newlp;
}

// Links lp just before at.
void link_before(Line *lp, Line *at) {
    number_linked(at);
    lp->next = at;
    lp->prev = at->prev;
    at->prev->next = lp;
    at->prev = lp;
}

// Moves pointers to `from` onto `to`, offsets shifted by `shift` (a join).
void move_onto(Line *from, Line *to, int32_t shift) {
    each_window([&](Window *wp) {
        if (wp->topline == from)
            wp->topline = to;
        if (wp->dotline == from) {
            wp->dotline = to;
            wp->dotpos += shift;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == from) {
                wp->marklines[i] = to;
                wp->markpos[i] += shift;
            }
    });
}

}  // namespace

Line *lalloc(int32_t used) {
    return lalloc_cap(used, used);
}

// ---- Packed lines ----
//
// A file of a million lines would pay the allocator's own header, its
// rounding and a capacity on every line, about a third of the text again.
// Lines read from a file are instead carved one after another out of blocks
// of 2 MiB: a line costs its 20-byte record and its text and nothing more
// (the record has no alignment of its own); its capacity is its length. A
// block counts its live lines and is given back when the last one goes; the
// space of a packed line freed before then is not reused. The blocks are
// kept sorted by address so that lcapacity and lrelease can tell a packed
// line from one of its own allocation.
//
// Reading a large file is mostly the kernel handing out fresh pages, one
// fault per 4 KiB page as the lines are copied in. The blocks carry no hint
// to back them with 2 MiB pages: such a hint makes a fault either very cheap
// or, when memory is fragmented or not yet backed, a stall on compaction and
// zeroing of a whole large page (a tenth of a second and more over a large
// file), so opening a file would be fast in some runs and slow in others.
// Instead the pages of a block are asked for in batches of 128 KiB with one
// madvise each, which costs the same in every run and about two thirds of
// what the faults one by one cost. A helper thread does that for the block
// being filled, from its start on, while the reading goes on: it keeps ahead
// of the carving (asking for pages is faster than filling them), so the
// reader meets pages that are already there and the kernel's work is off
// its path. The helper touches no text and only asks for pages of a block
// while it holds the lock that giving the block back takes, so it never
// reaches memory that has been freed. Where no thread can be had, the
// reader asks for the pages itself, one batch just ahead of the carving.

namespace {

struct PackBlock {
    long live;            // lines carved from it and not yet released
    std::size_t used;     // bytes carved, from the start of the block
    std::size_t ready;    // bytes from the start whose pages are populated
};
constexpr std::size_t PACKSIZE = std::size_t{1} << 21;
constexpr std::size_t READYSTEP = std::size_t{1} << 17;

PackBlock **blocks = nullptr;   // sorted by address
std::size_t nblocks = 0;
std::size_t maxblocks = 0;
PackBlock *filling = nullptr;   // the block new packed lines come from
// The kernel takes MADV_POPULATE_WRITE (read by the helper thread too).
std::atomic<bool> populating{true};

// The block holding p, or nullptr.
PackBlock *blockof(const void *p) {
    auto *c = static_cast<const char *>(p);
    std::size_t lo = 0, hi = nblocks;
    while (lo < hi) {   // the first block above p
        const std::size_t mid = (lo + hi) / 2;
        if (reinterpret_cast<const char *>(blocks[mid]) <= c)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return nullptr;
    PackBlock *b = blocks[lo - 1];
    return c < reinterpret_cast<const char *>(b) + PACKSIZE ? b : nullptr;
}

std::uintptr_t pagesize() {
    static const std::uintptr_t size = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::uintptr_t>(n) : std::uintptr_t{4096};
    }();
    return size;
}

// Asks for the pages of b's bytes [from, to) (whole pages inside the block
// only). A refusal changes nothing but the speed (the pages then come one
// fault at a time).
void populate(PackBlock *b, std::size_t from, std::size_t to) {
    const auto base = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t page = pagesize();
    const std::uintptr_t first = (base + from + page - 1) & ~(page - 1);
    const std::uintptr_t last =
        std::min((base + to + page - 1) & ~(page - 1), (base + PACKSIZE) & ~(page - 1));
#ifdef MADV_POPULATE_WRITE
    if (populating && first < last &&
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
        populating = false;   // an older kernel: plain faults from now on
#else
    (void)first;
    (void)last;
#endif
}

// The helper thread and its one job: the block whose pages it asks for,
// from `done` up to `limit`, which the reader moves on as it carves, so
// that at most LEAD bytes are readied that no line may ever need.
struct Helper {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    PackBlock *job = nullptr;   // these three guarded by lock
    std::size_t done = 0;
    std::size_t limit = 0;
    int state = 0;              // 0: not started, 1: running, -1: none to be had
};
Helper helper;
bool helped = false;            // the helper readies the block being filled
constexpr std::size_t LEAD = 6 * READYSTEP;

void *helper_main(void *) {
    pthread_mutex_lock(&helper.lock);
    for (;;) {
        while (helper.job == nullptr || helper.done >= helper.limit)
            pthread_cond_wait(&helper.wake, &helper.lock);
        const std::size_t to = std::min(helper.limit, helper.done + READYSTEP);
        populate(helper.job, helper.done, to);
        helper.done = to;
        if (to == PACKSIZE || !populating)
            helper.job = nullptr;
        // Between batches the reader may move the limit or hand over another
        // block.
        pthread_mutex_unlock(&helper.lock);
        pthread_mutex_lock(&helper.lock);
    }
    return nullptr;
}

// Lets the helper ready b up to limit.
void extend(PackBlock *b, std::size_t limit) {
    pthread_mutex_lock(&helper.lock);
    if (helper.job == b && limit > helper.limit) {
        helper.limit = limit;
        pthread_cond_signal(&helper.wake);
    }
    pthread_mutex_unlock(&helper.lock);
}

// Makes the pages of b's first `upto` bytes present, or has the helper do
// it: b->ready is how far the carving may go before more is asked for.
void makeready(PackBlock *b, std::size_t upto) {
    if (upto <= b->ready)
        return;
    const std::size_t to = std::min(PACKSIZE, upto + (helped ? LEAD : READYSTEP));
    if (helped) {
        extend(b, to);
        b->ready = to == PACKSIZE ? PACKSIZE : to - LEAD / 2;   // asked again halfway
        return;
    }
    populate(b, b->ready, to);
    b->ready = to;
}

// A child made by fork has no helper (and may have its lock taken): it
// starts one of its own when it reads. The blocks it has are its own
// copies, readied already or faulted in as they are used.
void helper_forked() {
    helper = Helper{};
    helped = false;
}

// Hands the fresh block b to the helper, starting the helper at the first
// call; false when there is none (then the reader readies the pages).
bool hand_over(PackBlock *b) {
    if (helper.state == 0) {
        static const bool forks = pthread_atfork(nullptr, nullptr, helper_forked) == 0;
        if (!forks) {
            helper.state = -1;
            return false;
        }
        // The helper takes no signal: they all go to the editor's thread.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pthread_t id;
        helper.state = pthread_create(&id, nullptr, helper_main, nullptr) == 0 ? 1 : -1;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (helper.state == 1) {
            pthread_setname_np(id, "velmora-pages");
            pthread_detach(id);
        }
    }
    if (helper.state != 1 || !populating)
        return false;
    pthread_mutex_lock(&helper.lock);
    helper.job = b;
    helper.done = b->used;
    helper.limit = b->used;
    pthread_mutex_unlock(&helper.lock);
    return true;
}

// b is about to be freed: the helper lets go of it first.
void take_back(PackBlock *b) {
    if (helper.state != 1)
        return;
    pthread_mutex_lock(&helper.lock);
    if (helper.job == b)
        helper.job = nullptr;
    pthread_mutex_unlock(&helper.lock);
}

// A fresh block entered in the sorted table; nullptr when memory ran out.
PackBlock *newblock() {
    if (nblocks == maxblocks) {
        const std::size_t want = maxblocks == 0 ? 16 : maxblocks * 2;
        auto **grown = static_cast<PackBlock **>(reroom(blocks, want * sizeof *blocks));
        if (grown == nullptr)
            return nullptr;
        blocks = grown;
        maxblocks = want;
    }
    auto *b = static_cast<PackBlock *>(room(PACKSIZE));
    if (b == nullptr)
        return nullptr;
    b->live = 0;
    b->used = sizeof(PackBlock);
    b->ready = b->used;
    std::size_t at = nblocks;
    while (at > 0 && blocks[at - 1] > b) {
        blocks[at] = blocks[at - 1];
        --at;
    }
    blocks[at] = b;
    ++nblocks;
    return b;
}

void dropblock(PackBlock *b) {
    std::size_t i = 0;
    while (blocks[i] != b)
        ++i;
    for (; i + 1 < nblocks; ++i)
        blocks[i] = blocks[i + 1];
    --nblocks;
    if (filling == b)
        filling = nullptr;
    take_back(b);
    std::free(b);
}

}  // namespace

Line *lalloc_packed(int32_t used) {
    const std::size_t need = sizeof(Line) + static_cast<std::size_t>(used);
    if (need > PACKSIZE / 4)
        return lalloc(used);
    if (filling == nullptr || filling->used + need > PACKSIZE) {
        filling = newblock();
        if (filling == nullptr) {
            mlabort("%Out of memory");
            return nullptr;
        }
        helped = hand_over(filling);
    }
    makeready(filling, filling->used + need);
    auto *lp = reinterpret_cast<Line *>(reinterpret_cast<char *>(filling) + filling->used);
    filling->used += need;
    ++filling->live;
    lp->next = lp->prev = lp;
    lp->length = used;
    return lp;
}

int32_t lcapacity(const Line *lp) {
    if (nblocks != 0 && blockof(lp) != nullptr)
        return lp->length;
    return owncapacity(lp);
}

void lrelease(Line *lp) {
    hlrelease(lp);
    if (numbered.lp == lp)
        numbered.bp = nullptr;
    PackBlock *b = nblocks != 0 ? blockof(lp) : nullptr;
    if (b == nullptr) {
        std::free(ownhead(lp));
        return;
    }
    if (--b->live == 0)
        dropblock(b);
}

long packed_blocks() { return static_cast<long>(nblocks); }

void lfree(Line *lp) {
    Line *to = lp->next;
    each_window([&](Window *wp) {
        if (wp->topline == lp)
            wp->topline = to;
        if (wp->dotline == lp) {
            wp->dotline = to;
            wp->dotpos = 0;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp) {
                wp->marklines[i] = to;
                wp->markpos[i] = 0;
            }
    });
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if (bp->windows != 0)
            continue;
        if (bp->dotline == lp) {
            bp->dotline = to;
            bp->dotpos = 0;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (bp->marklines[i] == lp) {
                bp->marklines[i] = to;
                bp->markpos[i] = 0;
            }
    }
    number_unlinked(lp);
    lp->prev->next = lp->next;
    lp->next->prev = lp->prev;
    lrelease(lp);
}

void lchange(int flag) {
    // The point's line is about to change; the highlighter checks the
    // states below it before the next display. A line added (a split, a line
    // at the end) or joined is reported where that is done. (While the
    // current window shows another buffer, as for a moment in quick-exit,
    // where the change was is not known: nothing kept is kept.)
    if (curwp->buffer != curbp) {
        hlforget(curbp);
    } else if (curwp->dotline != curbp->header) {
        hlchanged(curbp, curwp->dotline);
    }
    if (curbp->windows != 1)
        flag = WIN_HARD;
    if ((curbp->flags & BUF_CHANGED) == 0) {
        curbp->flags |= BUF_CHANGED;
        flag |= WIN_MODE;
    }
    each_window([&](Window *wp) {
        if (wp->buffer == curbp)
            wp->flags |= static_cast<uint8_t>(flag);
    });
}

// Puts the n inserted characters at p: copies of c, or the text s.
static void fillin(char *p, int n, int c, const char *s) {
    if (s != nullptr)
        std::memcpy(p, s, static_cast<std::size_t>(n));
    else
        std::memset(p, c, static_cast<std::size_t>(n));
}

// Inserting at the end of the buffer makes a new last line.
static int linsert_at_end(int n, int c, const char *s) {
    if (curwp->dotpos != 0) {
        mlwrite("bug: linsert");
        return FALSE;
    }
    if (n > MAXLINE) {
        mlwrite("%%Line too long");
        return FALSE;
    }
    Line *lp = lalloc_cap(round16(n), n);
    if (lp == nullptr)
        return FALSE;
    undo_insert(UNDO_INSC, n, c);
    lchange(WIN_EDIT);
    fillin(lp->text(), n, c, s);
    Line *const header = curbp->header;
    link_before(lp, header);
    hlchanged(curbp, lp);
    // As when a line break splits a window's top line: the new line takes
    // the top row. A window left with the end as its top line would show
    // none of the text above its point.
    each_window([&](Window *wp) {
        if (wp->topline == header)
            wp->topline = lp;
    });
    curwp->dotline = lp;
    curwp->dotpos = n;
    return TRUE;
}

// n copies of c, or the n characters of s, at the point.
static int insertrun(int n, int c, const char *s) {
    if (viewonly())
        return rdonly();
    if (n == 0)
        return TRUE;
    if (n < 0)
        return FALSE;
    if (s != nullptr)
        c = static_cast<unsigned char>(s[0]);
    Line *lp = curwp->dotline;
    if (lp == curbp->header)
        return linsert_at_end(n, c, s);
    if (toolong(lp, n))
        return FALSE;
    const int32_t doto = curwp->dotpos;
    Line *newlp = lp;
    const int32_t capacity = lcapacity(lp);
    if (lp->length + n > capacity) {
        newlp = lalloc_cap(grown(capacity, lp->length + n), lp->length + n);
        if (newlp == nullptr)
            return FALSE;
    }
    undo_insert(UNDO_INSC, n, c);
    lchange(WIN_EDIT);
    if (newlp != lp) {
        std::memcpy(newlp->text(), lp->text(), static_cast<std::size_t>(doto));
        std::memcpy(newlp->text() + doto + n, lp->text() + doto,
                    static_cast<std::size_t>(lp->length - doto));
        replace_link(lp, newlp);
    } else {
        std::memmove(lp->text() + doto + n, lp->text() + doto,
                     static_cast<std::size_t>(lp->length - doto));
        lp->length += n;
    }
    fillin(newlp->text() + doto, n, c, s);
    // A point or mark at exactly doto in another window stays in front of
    // the new characters; the current window's point ends after them.
    each_window([&](Window *wp) {
        if (wp->topline == lp)
            wp->topline = newlp;
        if (wp->dotline == lp) {
            wp->dotline = newlp;
            if (wp == curwp || wp->dotpos > doto)
                wp->dotpos += n;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp) {
                wp->marklines[i] = newlp;
                if (wp->markpos[i] > doto)
                    wp->markpos[i] += n;
            }
    });
    if (newlp != lp)
        lrelease(lp);
    return TRUE;
}

int linsert(int n, int c) { return insertrun(n, c, nullptr); }

int linsert_text(const char *s, int32_t n) { return insertrun(n, 0, s); }

int linstr(const char *s) {
    if (s == nullptr)
        return TRUE;
    if (viewonly())
        return rdonly();
    // The string record is logged first, at the point where the insertion
    // starts; if the insertion stops early its count is cut to what went in,
    // so that undo removes exactly the inserted characters.
    UndoRec *before = curbp->undolist;
    undo_insert(UNDO_ISTR, static_cast<long>(std::strlen(s)));
    UndoRec *rec = curbp->undolist != before ? curbp->undolist : nullptr;
    const int saved = undoing;
    undoing = TRUE;
    int status = TRUE;
    long done = 0;
    for (; *s != '\0'; ++s, ++done) {
        status = *s == LINEBREAK ? lnewline() : linsert(1, static_cast<unsigned char>(*s));
        if (status != TRUE) {
            mlwrite("%%Can not insert string");
            if (rec != nullptr)
                rec->count = done;
            break;
        }
    }
    undoing = saved;
    return status;
}

int lreplace(int32_t dlength, const char *s, int32_t n) {
    if (viewonly())
        return rdonly();
    Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    if (lp == curbp->header || dlength < 0 || n < 0 || dlength > lp->length - doto)
        return FALSE;
    if (n > dlength && toolong(lp, n - dlength))
        return FALSE;
    const int32_t newlength = lp->length - dlength + n;
    const int32_t capacity = lcapacity(lp);
    Line *newlp = lp;
    if (newlength > capacity) {
        newlp = lalloc_cap(grown(capacity, newlength), newlength);
        if (newlp == nullptr)
            return FALSE;
    }
    if (undo_replace(dlength, n) != TRUE) {
        if (newlp != lp)
            lrelease(newlp);
        mlabort("%Out of memory");
        return FALSE;
    }
    lchange(WIN_EDIT);
    const char *tail = lp->text() + doto + dlength;
    const auto tailsize = static_cast<std::size_t>(lp->length - doto - dlength);
    if (newlp != lp) {
        std::memcpy(newlp->text(), lp->text(), static_cast<std::size_t>(doto));
        std::memcpy(newlp->text() + doto + n, tail, tailsize);
        replace_link(lp, newlp);
    } else {
        std::memmove(lp->text() + doto + n, tail, tailsize);
        lp->length = newlength;
    }
    std::memcpy(newlp->text() + doto, s, static_cast<std::size_t>(n));
    // As a deletion followed by an insertion: what stood in the replaced
    // characters or at their end stays in front of the new ones.
    auto follow = [&](int32_t &pos) {
        if (pos > doto + dlength)
            pos += n - dlength;
        else if (pos > doto)
            pos = doto;
    };
    each_window([&](Window *wp) {
        if (wp->topline == lp)
            wp->topline = newlp;
        if (wp->dotline == lp) {
            wp->dotline = newlp;
            if (wp == curwp)
                wp->dotpos = doto + n;
            else
                follow(wp->dotpos);
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp) {
                wp->marklines[i] = newlp;
                follow(wp->markpos[i]);
            }
    });
    if (newlp != lp)
        lrelease(lp);
    return TRUE;
}

int lnewline() {
    if (viewonly())
        return rdonly();
    Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    Line *newlp = lalloc(doto);
    if (newlp == nullptr)
        return FALSE;
    undo_insert(UNDO_INSC, 1, LINEBREAK);
    lchange(WIN_HARD);
    // Before: lp = "abc|def". After: newlp = "abc", lp = "|def".
    std::memcpy(newlp->text(), lp->text(), static_cast<std::size_t>(doto));
    std::memmove(lp->text(), lp->text() + doto, static_cast<std::size_t>(lp->length - doto));
    lp->length -= doto;
    link_before(newlp, lp);
    hlchanged(curbp, newlp);
    each_window([&](Window *wp) {
        if (wp->topline == lp)
            wp->topline = newlp;
        if (wp->dotline == lp) {
            if (wp->dotpos < doto)
                wp->dotline = newlp;
            else
                wp->dotpos -= doto;
        }
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp) {
                if (wp->markpos[i] < doto)
                    wp->marklines[i] = newlp;
                else
                    wp->markpos[i] -= doto;
            }
    });
    return TRUE;
}

namespace {

// Puts the n bytes of one character at s over the character under the
// point: in UTF-8 mode all the bytes of that character go. A tab absorbs
// it unless the point is in the tab's last column.
int overchar(const char *s, int n) {
    Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    if (doto < lp->length) {
        const int col = utf8mode ? getccol(FALSE) : doto;
        const bool absorbing_tab = lp->text()[doto] == '\t' && tabsize != 0 &&
                                   col % tabsize != tabsize - 1;
        if (!absorbing_tab && ldelete(lnextc(lp, doto) - doto, FALSE) != TRUE)
            return FALSE;
    }
    for (int i = 0; i < n; ++i)
        if (const int status = linsert(1, static_cast<unsigned char>(s[i])); status != TRUE)
            return status;
    return TRUE;
}

}  // namespace

int lowrite(int c) {
    const char ch = static_cast<char>(c);
    return overchar(&ch, 1);
}

int lover(const char *s) {
    if (s == nullptr)
        return TRUE;
    const int len = static_cast<int>(std::strlen(s));
    for (int i = 0; i < len;) {
        // In UTF-8 mode each character of s (with its marks) replaces one.
        const int n = s[i] == LINEBREAK || !utf8mode ? 1 : u8next(s, len, i) - i;
        const int status = s[i] == LINEBREAK ? lnewline() : overchar(s + i, n);
        if (status != TRUE) {
            mlwrite("%%Out of memory while overwriting");
            return status;
        }
        i += n;
    }
    return TRUE;
}

// Deletes up to n characters forwards from the point; returns the count
// handled (line breaks count one) or -1 on failure.
static long delete_forward_chunk(long n, int kflag) {
    Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    const int32_t chunk = static_cast<int32_t>(std::min<long>(n, lp->length - doto));
    if (chunk == 0) {
        lchange(WIN_HARD);
        if (ldelnewline() != TRUE)
            return -1;
        if (kflag && kinsert(KILL_APPEND, LINEBREAK) != TRUE)
            return -1;
        return 1;
    }
    // The kill takes the text before anything changes: a kill ring that runs
    // out of memory leaves the line untouched.
    if (kflag)
        for (int32_t i = 0; i < chunk; ++i)
            if (kinsert(KILL_APPEND, static_cast<unsigned char>(lp->text()[doto + i])) != TRUE)
                return -1;
    lchange(WIN_EDIT);
    char *text = lp->text();
    undo_insert(UNDO_DSTR, chunk, text + doto);
    std::memmove(text + doto, text + doto + chunk, static_cast<std::size_t>(lp->length - doto - chunk));
    lp->length -= chunk;
    each_window([&](Window *wp) {
        if (wp->dotline == lp && wp->dotpos >= doto)
            wp->dotpos = std::max(doto, wp->dotpos - chunk);
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp && wp->markpos[i] >= doto)
                wp->markpos[i] = std::max(doto, wp->markpos[i] - chunk);
    });
    return chunk;
}

// Deletes up to n characters backwards from the point; as above.
static long delete_backward_chunk(long n, int kflag) {
    Line *lp = curwp->dotline;
    const int32_t doto = curwp->dotpos;
    const int32_t chunk = static_cast<int32_t>(std::min<long>(n, doto));
    if (chunk == 0) {
        lchange(WIN_HARD);
        if (backchar(FALSE, 1) != TRUE || ldelnewline() != TRUE)
            return -1;
        if (kflag && kinsert(KILL_PREPEND, LINEBREAK) != TRUE)
            return -1;
        return 1;
    }
    const int32_t start = doto - chunk;
    if (kflag)
        for (int32_t i = doto - 1; i >= start; --i)
            if (kinsert(KILL_PREPEND, static_cast<unsigned char>(lp->text()[i])) != TRUE)
                return -1;
    lchange(WIN_EDIT);
    char *text = lp->text();
    // The record is made with the point at the start of the chunk, so that
    // undo puts the text back there.
    curwp->dotpos = start;
    undo_insert(UNDO_DSTR, chunk, text + start);
    std::memmove(text + start, text + doto, static_cast<std::size_t>(lp->length - doto));
    lp->length -= chunk;
    auto shift = [&](int32_t &pos) {
        if (pos >= doto)
            pos -= chunk;
        else if (pos > start)
            pos = start;
    };
    each_window([&](Window *wp) {
        if (wp != curwp && wp->dotline == lp)
            shift(wp->dotpos);
        for (int i = 0; i < MARKCOUNT; ++i)
            if (wp->marklines[i] == lp)
                shift(wp->markpos[i]);
    });
    return chunk;
}

int ldelete(long n, int kflag) {
    if (viewonly())
        return rdonly();
    while (n > 0) {
        if (curwp->dotline == curbp->header)
            return FALSE;
        const long done = delete_forward_chunk(n, kflag);
        if (done < 0)
            return FALSE;
        n -= done;
    }
    while (n < 0) {
        if (curwp->dotline == curbp->header->next && curwp->dotpos == 0)
            return FALSE;
        const long done = delete_backward_chunk(-n, kflag);
        if (done < 0)
            return FALSE;
        n += done;
    }
    return TRUE;
}

int ldelnewline() {
    if (viewonly())
        return rdonly();
    Line *lp1 = curwp->dotline;
    Line *lp2 = lp1->next;
    if (lp1 == curbp->header)
        return TRUE;
    if (lp2 == curbp->header) {
        // No line break follows the last line. An empty last line goes;
        // otherwise nothing changes and nothing is logged (undo would
        // otherwise add a line break that was never removed).
        if (lp1->length == 0) {
            undo_insert(UNDO_DELC, 1, LINEBREAK);
            lfree(lp1);
        }
        return TRUE;
    }
    if (toolong(lp1, lp2->length))
        return FALSE;
    hlchanged(curbp, lp1);   // whether or not the caller said so
    if (lp2->length <= lcapacity(lp1) - lp1->length) {
        undo_insert(UNDO_DELC, 1, LINEBREAK);
        std::memcpy(lp1->text() + lp1->length, lp2->text(), static_cast<std::size_t>(lp2->length));
        move_onto(lp2, lp1, lp1->length);
        lp1->length += lp2->length;
        number_unlinked(lp2);
        lp1->next = lp2->next;
        lp2->next->prev = lp1;
        lrelease(lp2);
        return TRUE;
    }
    Line *lp3 = lalloc(lp1->length + lp2->length);
    if (lp3 == nullptr)
        return FALSE;
    undo_insert(UNDO_DELC, 1, LINEBREAK);
    std::memcpy(lp3->text(), lp1->text(), static_cast<std::size_t>(lp1->length));
    std::memcpy(lp3->text() + lp1->length, lp2->text(), static_cast<std::size_t>(lp2->length));
    // Before: lp1 "ab" -> lp2 "cd". After: lp3 "abcd" in their place.
    number_unlinked(lp2);
    if (numbered.lp == lp1)
        numbered.lp = lp3;
    lp3->prev = lp1->prev;
    lp3->next = lp2->next;
    lp1->prev->next = lp3;
    lp2->next->prev = lp3;
    hlreplaced(lp1, lp3);
    move_onto(lp1, lp3, 0);
    move_onto(lp2, lp3, lp1->length);
    lrelease(lp1);
    lrelease(lp2);
    return TRUE;
}

int insspace(int f, int n) {
    if (linsert(n, ' ') != TRUE)
        return FALSE;
    return backchar(f, n);
}

const char *getctext() {
    static std::array<char, NSTRING> buf;
    const Line *lp = curwp->dotline;
    setfield(buf, std::string_view(lp->text(), static_cast<std::size_t>(lp->length)));
    return buf.data();
}

int putctext(const char *s) {
    curwp->dotpos = 0;
    // The last line has no line break to kill, so none is put back.
    const bool last = curwp->dotline != curbp->header && curwp->dotline->next == curbp->header;
    int status = killtext(TRUE, 1);
    if (status != TRUE)
        return status;
    status = linstr(s);
    if (status != TRUE)
        return status;
    if (last) {
        curwp->dotpos = 0;
        return TRUE;
    }
    status = lnewline();
    if (status != TRUE)
        return status;
    // The point rests at the start of the replaced line, whatever goal
    // column a line motion before left behind.
    backline(TRUE, 1);
    curwp->dotpos = 0;
    return status;
}

int addline(Buffer *bp, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(MAXLINE)) {
        mlwrite("%%Line too long");
        return FALSE;
    }
    Line *lp = lalloc(static_cast<int32_t>(text.size()));
    if (lp == nullptr)
        return FALSE;
    std::memcpy(lp->text(), text.data(), text.size());
    link_before(lp, bp->header);
    if (bp->dotline == bp->header)
        bp->dotline = lp;
    return TRUE;
}
