// The per-buffer undo log and the editor's allocator. room and reroom are the
// only way the editor takes memory: when the system allocator fails they
// discard the oldest undo records of the least recently used buffer and retry.
#pragma once
#include <cstddef>
#include <cstdint>
#include "text/core.h"
#include "command/commands.h"

// Record kinds; the numbers are fixed (the listing shows their names).
constexpr int UNDO_CMND = 1;   // boundary before a command
constexpr int UNDO_DELC = 2;   // a character (13: line break) was deleted
constexpr int UNDO_INSC = 3;   // characters were inserted
constexpr int UNDO_DSTR = 4;   // text was deleted
constexpr int UNDO_ISTR = 5;   // a string was inserted
constexpr int UNDO_REPC = 6;   // a character was overwritten
constexpr int UNDO_CPOS = 7;   // the point before a command moved it
constexpr int UNDO_REPL = 8;   // a run of replacements inside lines

// One record. A buffer's records form a stack, newest first through `next`
// (the oldest has a null `next`). `prev` makes the oldest reachable in one
// step: the newest record's `prev` is the oldest record, every other record's
// `prev` is its newer neighbour. So pushing, popping and discarding the
// oldest record never walk the log.
struct UndoRec {
    UndoRec *next;   // next older record of the same buffer
    UndoRec *prev;   // newest record: the oldest; others: the newer neighbour
    int kind;
    int lineno;      // point's line number (from 1) in the whole buffer,
                     // lines hidden by narrowing counted
    int offset;      // point's offset in that line
    int atend;       // logged at the end of the buffer (the header line)
    int below;       // atend: lines hidden below by narrowing then
    long count;
    int ch;          // the character for DELC, INSC, REPC
    // DSTR: count characters and a NUL follow the record. REPL: count is the
    // number of replacements, lineno and offset are where the newest one
    // was made, and the record is followed by the head of its entries
    // (undo.cpp).
    char *text() { return reinterpret_cast<char *>(this + 1); }
    const char *text() const { return reinterpret_cast<const char *>(this + 1); }
};

extern int undoflag;   // logging on
extern int undoing;    // a record is being replayed: log nothing

// Logs a record in the current buffer at the current window's point. Two
// boundaries in a row make one; a run of insertions grows one INSC record. A
// record that cannot be allocated is silently not logged.
void undo_insert(int kind, long count, int ch = 0);
void undo_insert(int kind, long count, const char *text);
// Logs, before the change, the replacement of the dlength characters at the
// point (a line break counting one) by inslen characters, insbreaks of them
// line breaks. Replacements logged one after another with nothing else
// between them share one REPL record, which keeps each one's place, the
// text it took away and the length it put in: a few bytes more than the
// old text. TRUE when logged or when nothing is to be logged; FALSE,
// nothing logged, when there is no memory for it (the caller then makes no
// change), or when the characters reach past the last line.
[[nodiscard]] int undo_replace(long dlength, long inslen, long insbreaks = 0);
// Whether undo_replace would log the replacement of dlength characters at
// the point: logging is on and they do not reach past the last line.
bool undo_replace_logs(long dlength);
// Takes back the replacement undo_replace logged last, when the change
// could not be made after all (the text is as it was before it).
void undo_unreplace();
// Pops and replays the newest record of the current window's buffer; returns
// the replayed primitive's status. FALSE with nothing changed when logging is
// off or the log is empty. The record is gone even when the replay fails.
// While the buffer is narrowed, a change that lies in or reaches into the
// hidden lines is refused with a message (FALSE); its record stays, so that
// widening and undoing again puts it back. A remembered position among the
// hidden lines is passed over.
int undo_op();
// The bytes bp's undo log takes: its records and what they hold.
std::size_t undo_size(const Buffer *bp);
// Frees every record of bp; undocount := 0.
void undo_zot(Buffer *bp);
// Test hook, nullptr in normal use: called with each buffer whose log
// undo_zot clears, so that long runs know when undoing everything can no
// longer give back the text.
extern void (*undo_zot_hook)(const Buffer *bp);
// undo_zot for every buffer.
void undo_dump();
// Fills "[Undos]" with the current window's buffer's records, newest first.
// FALSE when the buffer cannot be cleared or a line cannot be added.
int undolist();

// Allocation with recovery; nullptr when nothing is left to free (the caller
// reports it).
[[nodiscard]] void *room(std::size_t n);
[[nodiscard]] void *reroom(void *p, std::size_t n);
// room for a block aligned on align (a power of two that divides n).
[[nodiscard]] void *room_aligned(std::size_t align, std::size_t n);

// Test hooks, both 0 in normal use.
// While non-zero, counts room/reroom calls down; the call that brings it to
// zero fails as if memory were exhausted with nothing left to free.
extern long alloc_fail_countdown;
// While positive, memory is short: every system allocation made by room and
// reroom fails, and each undo record that recovery frees lowers the count by
// one, so that an allocation succeeds once that many records were freed. When
// no record is left to free, room and reroom return nullptr and the count
// stays. (Undo records themselves do not come from room and are not affected.)
extern long alloc_fail_until_freed;
// While non-zero, counts the allocations of undo records (and of the
// entries of a REPL record) down; the one that brings it to zero fails.
extern long undo_fail_countdown;
