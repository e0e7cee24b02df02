// The kill ring: the slots, the chunk chains that hold their text, and the
// yank commands that put a slot's text back at the point.
#include "text/kill.h"

#include <cstdlib>

#include "command/main.h"
#include "display/display.h"
#include "text/line.h"
#include "text/undo.h"

int kill_index = 0;
std::array<KillChunk *, KILLSLOTS> kbufh{};
std::array<KillChunk *, KILLSLOTS> kbufp{};
std::array<int, KILLSLOTS> kused{};
std::array<int, KILLSLOTS> kskip{};
long last_size = 0;
int yankflag = FALSE;

namespace {

void emptyslot(int slot) {
    KillChunk *cp = kbufh[slot];
    while (cp != nullptr) {
        KillChunk *next = cp->next;
        std::free(cp);
        cp = next;
    }
    kbufh[slot] = kbufp[slot] = nullptr;
    kskip[slot] = 0;
    kused[slot] = KBLOCK;
}

KillChunk *newchunk() {
    auto *cp = static_cast<KillChunk *>(room(sizeof(KillChunk)));
    if (cp == nullptr) {
        mlwrite("%%Out of memory");
        return nullptr;
    }
    cp->next = nullptr;
    return cp;
}

// Reads a slot's text in order: the first chunk from kskip, the chunks in
// between whole, the last one up to kused.
struct KillReader {
    int slot;
    const KillChunk *cp;
    int i;
};

KillReader kreader(int slot) { return KillReader{slot, kbufh[slot], kskip[slot]}; }

// The next character of the slot, or -1 at its end.
int kread(KillReader &r) {
    while (r.cp != nullptr) {
        const int end = r.cp == kbufp[r.slot] ? kused[r.slot] : KBLOCK;
        if (r.i < end)
            return static_cast<unsigned char>(r.cp->text[r.i++]);
        r.cp = r.cp->next;
        r.i = 0;
    }
    return -1;
}

bool slotempty(int slot) { return kbufh[slot] == nullptr; }

// One step of "cycle-ring": back (dir -1) or forwards (dir 1) to the next
// slot holding text; stays put when no other slot holds any.
void cyclestep(int dir) {
    const int start = kill_index;
    do {
        kill_index = (kill_index + dir + KILLSLOTS) % KILLSLOTS;
    } while (slotempty(kill_index) && kill_index != start);
}

// Inserts the current slot's text once at the point, adding to last_size.
// The text between line breaks goes in a run at a time: a kill of a
// megabyte is not a million insertions.
int yankonce() {
    const int slot = kill_index;
    for (const KillChunk *cp = kbufh[slot]; cp != nullptr; cp = cp->next) {
        const char *p = cp->text.data() + (cp == kbufh[slot] ? kskip[slot] : 0);
        const char *const end = cp->text.data() + (cp == kbufp[slot] ? kused[slot] : KBLOCK);
        while (p < end) {
            const auto *brk = static_cast<const char *>(
                std::memchr(p, LINEBREAK, static_cast<std::size_t>(end - p)));
            const char *const stop = brk != nullptr ? brk : end;
            if (stop > p) {
                const int status = linsert_text(p, static_cast<int32_t>(stop - p));
                if (status != TRUE)
                    return status;
                last_size += stop - p;
            }
            if (brk == nullptr)
                break;
            const int status = lnewline();
            if (status != TRUE)
                return status;
            ++last_size;
            p = brk + 1;
        }
    }
    return TRUE;
}

}  // namespace

void kinit() {
    for (int slot = 0; slot < KILLSLOTS; ++slot)
        emptyslot(slot);
    kill_index = 0;
    last_size = 0;
}

void kdelete() { emptyslot(kill_index); }

void next_kill() {
    kill_index = (kill_index + 1) % KILLSLOTS;
    kdelete();
}

int kinsert(int direction, int c) {
    const int k = kill_index;
    if (direction == KILL_APPEND) {
        if (kused[k] >= KBLOCK) {
            KillChunk *cp = newchunk();
            if (cp == nullptr)
                return FALSE;
            if (kbufh[k] == nullptr)
                kbufh[k] = cp;
            else
                kbufp[k]->next = cp;
            kbufp[k] = cp;
            kused[k] = 0;
        }
        kbufp[k]->text[kused[k]++] = static_cast<char>(c);
        return TRUE;
    }
    if (kskip[k] == 0) {
        KillChunk *cp = newchunk();
        if (cp == nullptr)
            return FALSE;
        if (kbufh[k] == nullptr) {
            kbufp[k] = cp;
            kused[k] = KBLOCK;
        } else {
            cp->next = kbufh[k];
        }
        kbufh[k] = cp;
        kskip[k] = KBLOCK;
    }
    kbufh[k]->text[--kskip[k]] = static_cast<char>(c);
    return TRUE;
}

long klength() {
    long n = 0;
    KillReader r = kreader(kill_index);
    while (kread(r) >= 0)
        ++n;
    return n;
}

int kcopy(char *dst, int max) {
    KillReader r = kreader(kill_index);
    int n = 0;
    for (int c; n < max && (c = kread(r)) >= 0;)
        dst[n++] = static_cast<char>(c);
    dst[n] = '\0';
    return n;
}

// last_size covers every copy of a yank with a count, so that "yank-pop"
// takes back all of them.
int yank(int, int n) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    last_size = 0;
    if (slotempty(kill_index))
        return TRUE;
    Line *above = curwp->dotline->prev;
    const int32_t offset = curwp->dotpos;
    int status = TRUE;
    for (int i = 0; i < n && status == TRUE; ++i)
        status = yankonce();
    if (yankflag) {
        curwp->dotline = above->next;
        curwp->dotpos = offset;
        curwp->flags |= WIN_MOVE;
    }
    thisflag |= CMD_YANK;
    return status;
}

// A negative count cycles forwards, towards the newer kills. The steps visit
// the slots holding text in turn, so a count larger than their number is
// reduced to what it would do.
int cycle_ring(int f, int n) {
    if (!f || n == 0)
        return TRUE;
    const int dir = n > 0 ? -1 : 1;
    long steps = n > 0 ? n : -static_cast<long>(n);
    long full = 0;
    for (int slot = 0; slot < KILLSLOTS; ++slot)
        full += slotempty(slot) ? 0 : 1;
    if (full == 0)
        return TRUE;
    if (steps > full)
        steps = 1 + (steps - 1) % full;
    while (steps-- > 0)
        cyclestep(dir);
    return TRUE;
}

// With "$yankflag" on the point stands before the text just yanked, so that
// text is taken back forwards.
int yank_pop(int f, int n) {
    const bool afteryank = (lastflag & CMD_YANK) != 0;
    if (afteryank && !f)
        cycle_ring(TRUE, 1);
    else
        cycle_ring(f, n);
    if (afteryank && last_size > 0) {
        const int status = ldelete(yankflag ? last_size : -last_size, FALSE);
        if (status != TRUE)
            return status;
    }
    return yank(FALSE, 1);
}

int clear_ring(int, int) {
    for (int i = 0; i < KILLSLOTS; ++i)
        next_kill();
    mlwrite("[Kill ring cleared]");
    return TRUE;
}
