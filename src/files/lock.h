// File locking against other editors. A file read for editing is marked as
// taken by a lock file in the directory "_xlk" beside it, holding the
// editor's process number, the user, the host and the time. Another editor
// reading the file finds it, names the holder and asks whether to go on;
// declining puts the buffer in VIEW mode. A lock whose holder is a process
// of this host that no longer runs is said to be so in the question, and
// going on takes it over. Each editor keeps a table of the locks it created
// or took over and removes them at exit, and when the last buffer of a
// locked file is deleted.
#pragma once
#include <array>
#include "text/core.h"

constexpr int NLOCKS = 256;      // files one editor can lock
constexpr int NLOCKLINE = 128;   // bytes read of each lock-file line

extern char *lname[NLOCKS];      // the lock table: names as given to lockchk
extern int numlocks;             // entries in use

// TRUE: the file is locked by this editor (now or before), or the user chose
// to go on despite another's lock; ABORT: not locked (table full, lock
// error, user declined, out of memory), the message shown.
int lockchk(const char *fname);
// Removes every lock file of the table and empties it. TRUE, or FALSE when
// a lock file could not be removed (reported).
int lockrel();
// The last buffer of fname went away: its lock, when this editor holds
// one, is removed and leaves the table. TRUE, or FALSE after a report that
// the lock file could not be removed (it stays in the table then).
int lockfree(const char *fname);
// Empties the table without touching the lock files (tests start afresh).
void lockforget();
// TRUE: lock file created, or taken over from a holder that is gone; FALSE:
// held by someone else and the user goes on; ABORT otherwise (reported).
int xlock(const char *fname);
// TRUE: lock file removed; FALSE after reporting the failure.
int xunlock(const char *fname);
// Creates the lock file of fname. nullptr when it was created; otherwise an
// error text beginning "LOCK ERROR -- ", or the holder as
// "user@host at time". The text stays valid until the next call.
const char *dolock(const char *fname);
// After a holder text from dolock or takelock: TRUE when that holder is a
// process of this host (named as this editor names it in its own locks)
// that no longer exists.
extern int lockgone;
// Replaces the lock file of fname, when it still names a holder that is
// gone, by one of this editor's. nullptr when the lock is now this
// editor's; otherwise an error text, or the holder text of a lock that is
// no longer stale (lockgone then FALSE).
const char *takelock(const char *fname);
// Removes the lock file of fname, and the lock directory when it is empty.
// nullptr, or the error text.
const char *undolock(const char *fname);
// Shows text, " - " and the system's description of errno, cut to the
// message line's room, as plain text; then updates the display.
void lckerror(const char *text);

// The base name of fname: the text after its last "/", or all of it.
const char *parse_name(const char *fname);
// The directory part of fname up to and including its last "/", or "./";
// into dst (cut to it).
void parse_path(std::array<char, NFILEN> &dst, const char *fname);
// The drive part of a name: always empty on this system.
const char *parse_drive(const char *fname);
// Drops trailing carriage returns, line feeds, spaces and tabs.
void term_trim(char *text);
