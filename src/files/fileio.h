// Line-oriented file input and output: the only layer through which buffer
// text reaches files. One file is open at a time. Reading hands out one line
// per call, with the trailing carriage returns of the line dropped; writing
// puts the line terminator ("$lterm", or a newline) after every line. While
// `cryptflag` is set every text byte passes through the cipher on its way in
// or out; terminators never do.
#pragma once
#include <array>
#include <cstdint>
#include "text/core.h"

// Statuses of this layer.
constexpr int fiook = 0;         // success
constexpr int fionotfound = 1;   // the file does not exist
constexpr int fioeof = 2;        // end of file, no line returned
constexpr int fioerror = 3;      // input/output error, message shown
constexpr int fionomem = 4;      // the line could not be held in memory
constexpr int fioaborted = 5;    // reading stopped by the abort key
constexpr int fiotempkept = 6;   // saved under the temporary name only
constexpr int fiobounded = 7;    // a device or pipe gave fio_maxspecial bytes

extern int ffd;        // the open file's descriptor, -1 when none
extern char *fline;    // the line that ffgetline returned, NUL-terminated
extern int flen;       // size of the long-line buffer, 0 when none
extern int cryptflag;  // the transfer in progress is enciphered
extern std::array<char, NSTRING> lterm;   // line terminator; empty: newline
// The longest line ffgetline accepts (MAXLINE; lowered by tests).
extern int32_t fio_maxline;
// After a failed ffclose or ffoverwrite: TRUE when the file was left as it
// was before (a file the write created is gone again, bytes appended to an
// existing file are cut off, or nothing had been overwritten yet).
extern int fio_undone;

// Opens fname for reading, never waiting (a pipe without a writer reads as
// empty). fiook; fionotfound when it does not exist (or a component of its
// path is not a directory); fioerror when it exists but cannot be read
// (errno says why: EISDIR for a directory, EOPNOTSUPP for a socket). Shows
// nothing. A device or a pipe gives at most fio_maxspecial bytes.
// Reading looks at the keyboard between blocks: the abort key ends it with
// fioaborted after "[Reading stopped]"; a device or pipe that would give
// more than fio_maxspecial bytes ends with fiobounded.
int ffropen(const char *fname);
// Opens fname for writing, mode "w" (create or truncate) or "a" (append).
// fiook, or fioerror after "Cannot open file for writing". When the write
// then fails, ffclose removes a file this call created and cuts an appended
// file back to its former length (fio_undone says whether it could).
int ffwopen(const char *fname, const char *mode);
// Creates fname for writing, exclusively, with permission bits perm. fiook,
// or fioerror with errno kept (EEXIST: the name is taken). Shows nothing.
int ffxopen(const char *fname, int perm);
// Opens a file without a name in directory dir for writing, with permission
// bits perm: until fflink names it, a crash leaves nothing behind. fiook, or
// fioerror with errno kept when the system or the file system has no such
// files (the caller then creates a named file). Shows nothing.
int ffanonopen(const char *dir, int perm);
// Writes out what is gathered, syncs the file and gives the open nameless
// file the name fname (which must not exist). fiook; fioerror with errno
// kept (EEXIST: the name is taken, try another), or after "Write I/O error".
int fflink(const char *fname);
// Ends the transfer: releases the line buffer; after writing, flushes and
// syncs the file to the disk. fiook, or fioerror after "Write I/O error" or
// "Error closing file". The file is closed whatever the status.
int ffclose();
// Writes a line and the terminator. fiook, or fioerror after
// "Write I/O error" (this or an earlier line could not be written).
int ffputline(const char *text, int32_t count);
// Reads the next line: its text is fline[0..*length), followed by a NUL, and
// stays valid until the next call. fiook, fioeof, fioerror after
// "File read error" (the partial line is not returned), fionomem when the
// line is longer than fio_maxline or its buffer cannot be grown, or
// fioaborted or fiobounded (see ffropen).
int ffgetline(int32_t *length);
// One line of a batch from ffgetlines: text[0..length), followed by a NUL.
struct FileLine {
    char *text;
    int32_t length;
};
// Reads up to max (at least 1) lines at once, the lines that max calls of
// ffgetline would return: out[0..*count) hold them, valid until the next
// call of either. fiook with *count >= 1, or with *count 0 the status that
// ended reading, as ffgetline's; a failure that follows some lines is
// returned by the next call.
int ffgetlines(FileLine *out, int max, int *count);
// Rewrites target in place with the bytes of source: the room the longer
// text needs is reserved first, then the bytes are written from the start,
// the file is cut to the new length and synced. The file keeps its inode,
// so its other names, owner, group and permission bits. fiook, or fioerror
// with errno saying why (shows nothing); fio_undone tells whether target
// was left untouched.
int ffoverwrite(const char *source, const char *target);
// The most bytes read from a device or a pipe (64 MiB; lowered by tests).
extern int64_t fio_maxspecial;
// Test hook, 0 in normal use: while positive, ffoverwrite fails with EIO
// once it has written that many bytes over the file.
extern long fio_fail_at;
// TRUE when fname can be opened for reading.
int fexist(const char *fname);
