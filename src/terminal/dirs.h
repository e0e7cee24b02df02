// Directory scanning for file-name completion and file listings. One scan is
// open at a time; starting a new one closes the previous directory.
#pragma once
#include "text/core.h"

// Starts a scan of the directory part of name (everything up to and
// including its last "/", or the current directory when there is none) and
// returns its first entry as a full name: the directory part followed by the
// entry name, with "/" appended for a directory. nullptr when the directory
// cannot be opened, the name does not fit a file name, or it holds nothing
// that can be listed. The text stays valid until the next call.
const char *getffile(const char *name);
// The next entry of the scan in the directory's own order, or nullptr at its
// end (the directory is closed then). Entries whose status cannot be read,
// character devices and pipes are skipped, and so is an entry whose full
// name would not fit a file name.
const char *getnfile();
// Closes a scan that is still open.
void dirclose();
