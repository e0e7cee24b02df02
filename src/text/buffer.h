// The buffer list and the buffer commands: creating, finding, clearing,
// switching, renaming, listing and deleting buffers.
#pragma once
#include "text/core.h"
#include "command/commands.h"

extern Buffer *blistp;   // "[Buffers]"; nullptr after it was deleted
extern Buffer *slistp;   // "[Screens]"; nullptr after it was deleted
extern Buffer *ulistp;   // "[Undos]"; nullptr after it was deleted
// dispundo (display.h): access stamps and undo counts in the list too

// Finds the buffer named name (names longer than a buffer name holds are
// taken cut to it); when absent and cflag is set creates it with flags
// bflag, keeping the list in byte order. nullptr when absent or when memory
// ran out (nothing changed then).
Buffer *bfind(const char *name, int cflag, int bflag);
// Empties a buffer, hidden narrowed-away lines included, after asking
// "Discard changes" when it is changed and not invisible; any answer but yes
// is returned and the buffer is left untouched.
int bclear(Buffer *bp);
// Removes a buffer that no window shows and that is not executing; FALSE
// after the message otherwise. A declined "Discard changes" keeps the buffer
// (its bindings, parameters and undo records are gone by then).
int zotbuf(Buffer *bp);
// Shows bp in the current window, reading its file on first display, and
// runs the exit-buffer and enter-buffer hooks. TRUE.
int swbuffer(Buffer *bp);
// TRUE when the names a and b reach the same file: the same device and
// inode when either exists (a symbolic link, "..", another hard link), the
// same resolved path when neither does yet.
int samefile(const char *a, const char *b);
// The first visible buffer whose file name is fname byte for byte, else the
// first whose file is the same file (samefile); nullptr when none.
Buffer *bfindfile(const char *fname);
// The same question with one buffer left out: the first visible buffer other
// than except (which may be nullptr) that holds the file fname names, by any
// of its names; nullptr when none. Does another buffer hold this file?
Buffer *bholding(const char *fname, const Buffer *except);
// A batch of lookups (the file names of one command line): between begin
// and end, bholding and bfindfile answer through an index of every
// visible buffer's file, taking the files as unchanged meanwhile, so that
// each costs about one stat instead of one per buffer. A buffer given a file
// name during the batch is added with filebatch_add. Deleting a buffer ends
// the batch. Without memory for the index the lookups scan, as outside a
// batch.
void filebatch_begin();
void filebatch_add(Buffer *bp);
void filebatch_end();
// The next visible buffer after the current one, wrapping; nullptr when the
// current buffer is the only visible one.
Buffer *getdefb();
// TRUE when a visible buffer has unsaved changes.
int anycb();
// The least recently used buffer (smallest positive access stamp), for the
// allocator's recovery; nullptr when none.
Buffer *getoldb();
// Fills "[Buffers]" with the buffer list (invisible buffers too when iflag).
// FALSE when a line cannot be added.
int makelist(int iflag);
// Writes n (0 or more) right-aligned in width columns into buf, followed by a
// terminator; a number wider than the field takes as many columns as its
// digits need (buf holds at least max(width, 20) + 1 bytes). Returns the
// number of columns written.
int flong_asc(char *buf, int width, long long n);
