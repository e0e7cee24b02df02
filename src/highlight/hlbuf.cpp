// The states at line starts that the highlighter keeps, and a buffer's
// language. A state is kept in a table keyed by the line for every KEEPSTEP-th
// line of each stretch scanned from a known state, for every row the display
// draws from an exact state (and the line above a window's top), and for the
// furthest line scanned in each buffer (its front). Nothing below the front
// is kept. Two kept lines with no unchecked change between them always
// agree: scanning the text between from the upper state gives the lower one.
// A change lists its line in the buffer (at most HLDIRTY at a time); hlsync
// checks each listed line by scanning down from the kept state above it
// until the new state of a line is the one it had before (kept, or followed
// from the last kept line), or the front is reached, so that a change on a
// row shown costs that line and the lines whose state it changed. Opening a
// file keeps nothing; the first display scans only down to the rows it
// shows, and a window far below anything known is drawn from a guess and
// worked out exactly while no key waits.
#include "highlight/highlight.h"

#include <cstdlib>
#include <cstring>

#include "text/undo.h"

long hlstatelines = 0;
long hlclasslines = 0;

namespace {

constexpr int KEEPSTEP = HLKEEPSTEP;
// How far back a changed line looks for a kept state: kept lines are never
// further apart than KEEPSTEP inside the part of a buffer that was scanned,
// so one further away lies below the front.
constexpr int LOOKBACK = 4 * KEEPSTEP + 8;
// The display works out a state exactly when something known lies at most
// REACH lines above it; further down it guesses from the GUESSBACK lines
// above (a file opened and taken to its end), and the exact scan is done
// while no key is waiting, IDLELINES lines or IDLEBYTES bytes a step.
constexpr int REACH = 4096;
constexpr int GUESSBACK = 256;
constexpr int IDLELINES = 2048;
constexpr long IDLEBYTES = 128L << 10;

struct Kept {
    const Line *lp;   // nullptr: a free slot
    uint8_t state;
};

Kept *kept = nullptr;
std::size_t keptcap = 0;   // a power of two, or 0
std::size_t keptn = 0;

std::size_t slotof(const Line *lp) {
    const auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lp)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 20) & (keptcap - 1);
}

Kept *findkept(const Line *lp) {
    if (keptn == 0)
        return nullptr;
    for (std::size_t i = slotof(lp);; i = (i + 1) & (keptcap - 1)) {
        if (kept[i].lp == lp)
            return &kept[i];
        if (kept[i].lp == nullptr)
            return nullptr;
    }
}

void forgetall();

// Grows the table to twice its size; false when memory ran out.
bool growkept() {
    const std::size_t cap = keptcap == 0 ? 1024 : keptcap * 2;
    auto *table = static_cast<Kept *>(room(sizeof(Kept) * cap));
    if (table == nullptr)
        return false;
    std::memset(static_cast<void *>(table), 0, sizeof(Kept) * cap);
    Kept *old = kept;
    const std::size_t oldcap = keptcap;
    kept = table;
    keptcap = cap;
    for (std::size_t i = 0; i < oldcap; ++i) {
        if (old[i].lp == nullptr)
            continue;
        std::size_t j = slotof(old[i].lp);
        while (kept[j].lp != nullptr)
            j = (j + 1) & (keptcap - 1);
        kept[j] = old[i];
    }
    std::free(old);
    return true;
}

// Keeps state for lp. When the table cannot grow, everything kept is
// forgotten instead, so that no two kept states that disagree can remain
// (a missing state is only found again by scanning). False then.
bool keep(const Line *lp, int state) {
    if (Kept *k = findkept(lp)) {
        k->state = static_cast<uint8_t>(state);
        return true;
    }
    if ((keptn + 1) * 2 > keptcap && !growkept()) {
        forgetall();
        return false;
    }
    std::size_t i = slotof(lp);
    while (kept[i].lp != nullptr)
        i = (i + 1) & (keptcap - 1);
    kept[i] = Kept{lp, static_cast<uint8_t>(state)};
    ++keptn;
    return true;
}

// Removes lp's entry, moving back the entries after it that their slot
// allows, so that no search stops early at the hole.
void unkeep(const Line *lp) {
    if (keptn == 0)
        return;
    std::size_t i = slotof(lp);
    while (kept[i].lp != lp) {
        if (kept[i].lp == nullptr)
            return;
        i = (i + 1) & (keptcap - 1);
    }
    kept[i].lp = nullptr;
    --keptn;
    for (std::size_t j = (i + 1) & (keptcap - 1); kept[j].lp != nullptr; j = (j + 1) & (keptcap - 1)) {
        const std::size_t home = slotof(kept[j].lp);
        // The entry at j may move to the hole at i when its home does not
        // lie cyclically in (i, j].
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays)
            continue;
        kept[i] = kept[j];
        kept[j].lp = nullptr;
        i = j;
    }
}

void forgetbuf(Buffer *bp) {
    bp->hlfront = nullptr;
    bp->hlndirty = 0;
    bp->hldirty.fill(nullptr);
}

void forgetall() {
    std::free(kept);
    kept = nullptr;
    keptcap = keptn = 0;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        forgetbuf(bp);
}

// The language as last decided (hlbuflang, which the display asks once a
// window, looks at the file name again).
const Language *langof(Buffer *bp) {
    if (!synflag)
        return nullptr;
    if (bp->hlang == 0)
        (void)hlbuflang(bp);
    return bp->hlang == HLANG_NONE ? nullptr : &langs[static_cast<std::size_t>(bp->hlang - 1)];
}

int scanstate(const Language &lg, const Line *lp, int state) {
    ++hlstatelines;
    return hlscan(lg, lp->text(), lp->length, state, nullptr);
}

// Checks the states below changed line d (the header: the first line);
// the first n lines of the buffer's change list are being checked. The
// walk starts at the nearest kept state at or above d; every kept line it
// meets after that lies below d, so the first whose state comes out as
// kept ends it. Beside the new states it follows the old ones where they
// can be known: a kept line below d holds the state it started with before
// the change, and from there the old states go on through lines whose text
// did not change (not on the list). Where old and new agree at a line that
// is not kept, every state below is as it was and the walk ends there too:
// it scans only the lines whose state changed.
void resolve(Buffer *bp, const Language &lg, Line *d, int n) {
    const Line *hp = bp->header;
    if (bp->hlfront == nullptr || hp->next == hp)
        return;
    const Line *p = d == hp ? hp->next : d;
    int since = 0;
    int state = 0;
    for (;;) {
        if (p == hp->next)
            break;
        if (const Kept *k = findkept(p)) {
            state = k->state;
            break;
        }
        if (++since > LOOKBACK)
            return;   // below the front: nothing kept there to check
        p = p->prev;
    }
    const auto listed = [bp, n](const Line *lp) {
        for (int i = 0; i < n; ++i)
            if (bp->hldirty[static_cast<std::size_t>(i)] == lp)
                return true;
        return false;
    };
    int old = -1;   // the state p started with before the change; -1 unknown
    for (;;) {
        if (p == bp->hlfront || p->next == hp) {
            if (keep(p, state))
                bp->hlfront = const_cast<Line *>(p);
            return;
        }
        const Line *next = p->next;
        Kept *k = findkept(next);
        const int was = k == nullptr && old >= 0 && !listed(p) ? scanstate(lg, p, old) : -1;
        state = scanstate(lg, p, state);
        p = next;
        if (k != nullptr) {
            if (k->state == state)
                return;   // everything below agrees with this state
            old = k->state;
            k->state = static_cast<uint8_t>(state);
            since = 0;
            continue;
        }
        if (was == state)
            return;   // as it was: so is everything below
        old = was;
        if (++since >= KEEPSTEP) {
            if (!keep(p, state))
                return;
            since = 0;
        }
    }
}

uint32_t namehash(const char *s) {
    uint32_t h = 2166136261u;
    for (; *s != '\0'; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h | 1u;   // never 0, the hash of "not decided"
}

}  // namespace

long hlkept() { return static_cast<long>(keptn); }

int hlkeptstate(const Line *lp) {
    const Kept *k = findkept(lp);
    return k == nullptr ? -1 : k->state;
}

int hlbuflang(Buffer *bp) {
    if (!synflag)
        return -1;
    const uint32_t h = namehash(bp->filename.data());
    if (bp->hlang == 0 || (!bp->hlforced && bp->hlnamehash != h)) {
        const Line *first = bp->header->next;
        const std::string_view line = first == bp->header ? std::string_view("")
            : std::string_view(first->text(), static_cast<std::size_t>(first->length < NLANGPAT ? first->length : NLANGPAT));
        const int i = hlpick(bp->filename.data(), line);
        if (bp->hlang != 0 && bp->hlang != (i < 0 ? HLANG_NONE : i + 1))
            hlforget(bp);
        bp->hlang = static_cast<uint8_t>(i < 0 ? HLANG_NONE : i + 1);
        bp->hlnamehash = h;
    }
    return bp->hlang == HLANG_NONE ? -1 : bp->hlang - 1;
}

void hlredecide(Buffer *bp) {
    hlforget(bp);
    bp->hlang = 0;
    bp->hlforced = FALSE;
}

void hlchanged(Buffer *bp, Line *lp) {
    if (bp->hlfront == nullptr)
        return;   // nothing kept: nothing to check
    for (int i = 0; i < bp->hlndirty; ++i)
        if (bp->hldirty[static_cast<std::size_t>(i)] == lp)
            return;
    if (bp->hlndirty == HLDIRTY)
        hlsync(bp);
    bp->hldirty[bp->hlndirty++] = lp;
}

void hlforget(Buffer *bp) {
    // The lines of one buffer cannot be told from the rest in the table, so
    // it is emptied: every buffer scans again from its kept nothing.
    (void)bp;
    forgetall();
}

void hlunlinked(const Line *lp) {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if (bp->hlfront == nullptr && bp->hlndirty == 0)
            continue;
        // lp is still linked: its prev is the line that stays above it.
        if (bp->hlfront == lp)
            bp->hlfront = lp->prev == bp->header ? nullptr : lp->prev;
        for (int i = 0; i < bp->hlndirty; ++i)
            if (bp->hldirty[static_cast<std::size_t>(i)] == lp)
                bp->hldirty[static_cast<std::size_t>(i)] = lp->prev;
    }
}

void hlreplaced(const Line *oldlp, Line *newlp) {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if (bp->hlfront == oldlp)
            bp->hlfront = newlp;
        for (int i = 0; i < bp->hlndirty; ++i)
            if (bp->hldirty[static_cast<std::size_t>(i)] == oldlp)
                bp->hldirty[static_cast<std::size_t>(i)] = newlp;
    }
    if (const Kept *k = findkept(oldlp)) {
        const int state = k->state;
        unkeep(oldlp);
        (void)keep(newlp, state);   // when it cannot, everything is forgotten
    }
}

void hlrelease(const Line *lp) {
    unkeep(lp);
    // A line released without being unlinked through the primitives (its
    // neighbours may be gone too): nothing kept can be trusted.
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if (bp->hlfront == nullptr && bp->hlndirty == 0)
            continue;
        bool held = bp->hlfront == lp;
        for (int i = 0; i < bp->hlndirty; ++i)
            held = held || bp->hldirty[static_cast<std::size_t>(i)] == lp;
        if (held) {
            forgetall();
            return;
        }
    }
}

void hlsync(Buffer *bp) {
    const int n = bp->hlndirty;
    bp->hlndirty = 0;
    const Language *lg = langof(bp);
    if (lg == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        resolve(bp, *lg, bp->hldirty[static_cast<std::size_t>(i)], n);
}

namespace {

// How the state at a line's start is asked for.
enum Ask { EXACT, SHOWN, REACHABLE };

// The state at the start of lp. EXACT walks back to the nearest kept
// state, however far, and scans down from it, keeping states on the way.
// SHOWN does so only when a known state lies within REACH lines above lp;
// otherwise it scans the GUESSBACK lines above lp from outside every comment
// and string, keeps nothing, and sets guessed. REACHABLE is SHOWN that
// returns -1 instead of guessing.
int startstate(Buffer *bp, const Line *lp, Ask ask, bool &guessed) {
    guessed = false;
    const Language *lg = langof(bp);
    const Line *hp = bp->header;
    if (lg == nullptr || lp == hp || lp == hp->next)
        return 0;
    if (const Kept *k = findkept(lp))
        return k->state;
    // Back to the nearest kept state, then down again. A kept state is
    // usually near; when none is, the walk back looks only for the front,
    // with no lookups on the way: when it is met, lp lies below it and the
    // scan goes on from the front's state (kept lines lie only above it).
    const Line *p = lp;
    int state = 0;
    bool found = false;
    for (int back = 0; p != hp->next && back <= LOOKBACK && !found; ++back) {
        p = p->prev;
        if (const Kept *k = findkept(p)) {
            state = k->state;
            found = true;
        }
    }
    const Kept *fk = found || bp->hlfront == nullptr ? nullptr : findkept(bp->hlfront);
    const Line *guessfrom = nullptr;
    if (!found && (fk != nullptr || ask != EXACT)) {
        const Line *q = lp;
        for (int back = 0; q != hp->next && q != bp->hlfront; ++back) {
            if (ask != EXACT && back == REACH)
                break;
            if (back == GUESSBACK)
                guessfrom = q;
            q = q->prev;
        }
        if (fk != nullptr && q == bp->hlfront) {
            p = q;
            state = fk->state;
            found = true;
        } else if (ask != EXACT && q != hp->next) {
            // Too far from anything known to be worked out now.
            guessed = true;
            if (ask == REACHABLE)
                return -1;
            state = 0;
            for (p = guessfrom != nullptr ? guessfrom : hp->next; p != lp; p = p->next)
                state = scanstate(*lg, p, state);
            return state;
        } else if (ask != EXACT) {
            p = hp->next;   // the first line lies within reach: scan from it
            state = 0;
            found = true;
        }
    }
    while (!found && p != hp->next) {
        p = p->prev;
        if (const Kept *k = findkept(p)) {
            state = k->state;
            found = true;
        }
    }
    if (!found) {
        p = hp->next;
        state = 0;
    }
    // A table that could not grow forgot everything, this buffer's front
    // too: from then on nothing more is kept on this walk.
    bool passed = bp->hlfront == nullptr;
    bool keeping = true;
    int since = 0;
    while (p != lp) {
        if (p == bp->hlfront)
            passed = true;
        // The line just above is kept too: a change made at lp reports it
        // (a line split there), and it is then checked from its own state.
        if (keeping && p->next == lp)
            keeping = keep(p, state);
        state = scanstate(*lg, p, state);
        p = p->next;
        if (keeping && ++since == KEEPSTEP) {
            since = 0;
            keeping = keep(p, state);
        }
    }
    if (keeping && keep(lp, state) && passed)
        bp->hlfront = const_cast<Line *>(lp);
    return state;
}

// Scans on from bp's front (its first line when nothing is kept) towards
// target, at most IDLELINES lines or IDLEBYTES bytes, keeping states as it
// goes and moving the front down. TRUE when the scan reached target or the
// end of the buffer (target then lies above the front), or when the table
// could not grow.
bool advance(Buffer *bp, const Language &lg, const Line *target) {
    const Line *hp = bp->header;
    const Line *p = bp->hlfront;
    int state = 0;
    if (const Kept *k = p == nullptr ? nullptr : findkept(p))
        state = k->state;
    else
        p = hp->next;
    long bytes = 0;
    for (int n = 0, since = 0; n < IDLELINES && bytes < IDLEBYTES; ++n) {
        if (p == target || p->next == hp)
            break;
        bytes += p->length;
        state = scanstate(lg, p, state);
        p = p->next;
        if (++since == KEEPSTEP) {
            since = 0;
            if (!keep(p, state))
                return true;
            bp->hlfront = const_cast<Line *>(p);
        }
    }
    if (!keep(p, state))
        return true;
    bp->hlfront = const_cast<Line *>(p);
    return p == target || p->next == hp;
}

}  // namespace

int hlstartstate(Buffer *bp, const Line *lp) {
    bool guessed = false;
    return startstate(bp, lp, EXACT, guessed);
}

int hlviewstate(Buffer *bp, const Line *lp, bool &guessed) {
    return startstate(bp, lp, SHOWN, guessed);
}

int hlbehind() {
    for (const Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->hlguessed)
            return TRUE;
    return FALSE;
}

int hlidle() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        if (!wp->hlguessed)
            continue;
        Buffer *bp = wp->buffer;
        const Language *lg = langof(bp);
        if (lg == nullptr) {
            wp->hlguessed = FALSE;
            continue;
        }
        hlsync(bp);
        bool far = false;
        int exact = startstate(bp, wp->topline, REACHABLE, far);
        if (far) {
            if (!advance(bp, *lg, wp->topline))
                return FALSE;   // more to do
            exact = hlstartstate(bp, wp->topline);
        }
        wp->hlguessed = FALSE;
        if (exact != wp->hlguess) {
            wp->flags |= WIN_HARD;
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int hlline(Buffer *bp, const Line *lp, int state, uint8_t *cls, bool exact) {
    const Language *lg = langof(bp);
    if (lg == nullptr)
        return 0;
    ++hlclasslines;
    const int end = hlscan(*lg, lp->text(), lp->length, state, cls);
    const Line *next = lp->next;
    if (next == bp->header || !exact)
        return end;
    // An exact state is only found at or above the front (hlstartstate
    // moves the front to a line below it), and the rows drawn from it go
    // down one line at a time: the front, when they meet it, moves down with
    // them. So the line below is kept without breaking "nothing below the
    // front is kept". Without a front nothing is kept (changes are then
    // not looked at).
    if (lp == bp->hlfront) {
        if (keep(next, end))
            bp->hlfront = const_cast<Line *>(next);
    } else if (bp->hlfront != nullptr) {
        (void)keep(next, end);
    }
    return end;
}
