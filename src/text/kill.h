// The kill ring: 16 slots of killed text. Consecutive kills add to one slot,
// appending text killed forwards and prepending text killed backwards, so a
// slot always reads in text order. A slot's text is a chain of chunks of 250
// characters; line breaks are kept as 13.
#pragma once
#include <array>
#include "text/core.h"

constexpr int KILL_APPEND = 0;    // add at the end of the current kill
constexpr int KILL_PREPEND = 1;   // add at the front (any non-zero value)
constexpr int KILLSLOTS = 16;
constexpr int KBLOCK = 250;       // characters per chunk

struct KillChunk {
    KillChunk *next;
    std::array<char, KBLOCK> text;
};

extern int kill_index;   // the current slot, 0..15
// Per slot: first and last chunk (nullptr when empty), characters used in the
// last chunk (KBLOCK when it is full, and in an empty slot), and free
// characters at the start of the first chunk (text prepended fills the first
// chunk from its end backwards).
extern std::array<KillChunk *, KILLSLOTS> kbufh;
extern std::array<KillChunk *, KILLSLOTS> kbufp;
extern std::array<int, KILLSLOTS> kused;
extern std::array<int, KILLSLOTS> kskip;
extern long last_size;   // characters inserted by the most recent yank
extern int yankflag;     // a yank leaves the point before the yanked text

// Empties every slot, freeing its chunks, and makes slot 0 current.
void kinit();
// Empties the current slot.
void kdelete();
// Advances to the next slot and empties it: the oldest kill is lost.
void next_kill();
// Adds c to the current slot: KILL_APPEND at the end, any other direction at
// the front. FALSE after "%Out of memory" (the slot is unchanged).
[[nodiscard]] int kinsert(int direction, int c);
// Number of characters in the current slot.
long klength();
// Copies at most max characters of the current slot into dst and terminates
// it (dst needs max + 1 bytes); returns the number copied.
int kcopy(char *dst, int max);

int yank(int f, int n);         // "yank"
int cycle_ring(int f, int n);   // "cycle-ring"
int yank_pop(int f, int n);     // "yank-pop"
int clear_ring(int f, int n);   // "delete-kill-ring"
