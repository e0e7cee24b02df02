// The per-buffer undo log and the editor's allocator. room and reroom are the
// only way the editor takes memory: when the system allocator fails they
// discard the oldest undo records of the least recently used buffer and retry.
#pragma once
#include <cstdint>
#include "text/core.h"

// Record kinds.
constexpr int UNDO_CMND = 1;   // boundary before a command
constexpr int UNDO_DELC = 2;   // a character (13: line break) was deleted
constexpr int UNDO_INSC = 3;   // characters were inserted
constexpr int UNDO_DSTR = 4;   // text was deleted
constexpr int UNDO_ISTR = 5;   // a string was inserted
constexpr int UNDO_REPC = 6;   // a character was overwritten
constexpr int UNDO_CPOS = 7;   // the point before a command moved it

struct UndoRec {
    UndoRec *next;   // next older record of the same buffer
    int kind;
    int lineno;      // point's line number (from 1) when logged
    int offset;      // point's offset in that line
    long count;
    int ch;          // the character for DELC, INSC, REPC
    // DSTR: count characters and a NUL follow the record.
    char *text() { return reinterpret_cast<char *>(this + 1); }
};

extern int undoflag;   // logging on
extern int undoing;    // a record is being replayed: log nothing

// Logs a record in the current buffer; a record that cannot be allocated is
// silently not logged.
void undo_insert(int kind, long count, int ch = 0);
void undo_insert(int kind, long count, const char *text);
// Frees every record of bp.
void undo_zot(Buffer *bp);

// Allocation with recovery; nullptr when nothing is left to free.
[[nodiscard]] void *room(std::size_t n);
[[nodiscard]] void *reroom(void *p, std::size_t n);

// Test hook: while non-zero, counts room/reroom calls down; the call that
// brings it to zero fails as if memory were exhausted with nothing left to
// free.
extern long alloc_fail_countdown;
