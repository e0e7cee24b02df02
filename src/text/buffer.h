// The buffer list and the buffer commands.
#pragma once
#include "text/core.h"

extern Buffer *blistp;   // "[Buffers]"
extern Buffer *slistp;   // "[Screens]"
extern Buffer *ulistp;   // "[Undos]"

// Finds the buffer named name; when absent and cflag is TRUE creates it with
// flags bflag, keeping the list in byte order. nullptr when absent or when
// memory ran out (nothing changed then).
Buffer *bfind(const char *name, int cflag, int bflag);
// Empties a buffer (asking first when it is changed and not invisible).
int bclear(Buffer *bp);
// Removes a buffer that no window shows and that is not executing.
int zotbuf(Buffer *bp);
// Shows bp in the current window, reading its file on first display.
int swbuffer(Buffer *bp);
// TRUE when a visible buffer has unsaved changes.
int anycb();
// The least recently used buffer (smallest positive access stamp), for the
// allocator's recovery; nullptr when none.
Buffer *getoldb();
