// The file commands and the buffer-level file operations that other modules
// share: finding or creating the buffer for a file, reading a file into a
// buffer, inserting one at the point, writing a buffer out (an existing file
// is replaced through a temporary file renamed over it, so that a failed
// save never costs the old file), deriving buffer names from file names, and
// the emergency save when the terminal goes away.
#pragma once
#include "text/core.h"

extern int ssave;           // "$ssave": rewrite existing files through a temporary file
extern int newscreenflag;   // "$newscreen": find-file gives a new buffer its own screen

// Writes into bname the buffer name for fname: its last path component, up
// to the first ";", at most NBUFN - 1 characters. Returns the last component
// inside fname.
const char *makename(std::array<char, NBUFN> &bname, const char *fname);
// Changes the end of name until no buffer has it: a digit is appended, or
// the last digit counted up (foo, foo0 .. foo9, foo90 ..). A name at the
// length limit counts up its trailing digits instead of growing.
void unqname(std::array<char, NBUFN> &name);
// Makes the buffer of fname current: an existing visible buffer holding that
// file ("[Old buffer]"), or a new one read with readin. TRUE, FALSE or ABORT.
int getfile(const char *fname, int lockfl);
// Replaces the current buffer's text by the file's. TRUE when read (also
// after running out of memory or when a device or pipe was cut short, the
// buffer then marked truncated); FALSE for a new file ("[New file]"), a file
// that cannot be read or an I/O error; ABORT when the abort key stopped the
// reading (what was read stays, truncated); otherwise what the discard
// question or the key prompt returned. A device, a pipe or a socket takes
// no lock. A save of the file that was stopped while the file was rewritten
// in place is finished first (see writeout).
int readin(const char *fname, int lockfl);
// Inserts the file above the point's line. TRUE, or FALSE for a missing file
// or an I/O error, ABORT when the abort key stopped the reading, or the key
// prompt's result.
int ifile(const char *fname);
// Writes the current buffer to fname, mode "w" or "a". TRUE when written
// under fname; FALSE otherwise, with the existing file untouched.
int writeout(const char *fname, const char *mode);
// Called when the terminal is gone (end of input, read error, SIGHUP,
// SIGTERM): writes every changed buffer that has text to a new file named
// after its file with ".save" appended ("velmora.save" in $HOME for a buffer
// without a file name, or when the file's directory refuses), a number
// added when the name is taken; never over an existing file. Prints the
// names on standard error. Returns the number of buffers not saved.
int emergency_save();
