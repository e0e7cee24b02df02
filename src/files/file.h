// The file commands.
#pragma once
#include "text/core.h"

// Derives a buffer name from a file name.
void makename(std::array<char, NBUFN> &bname, const char *fname);
// Makes name unique among the buffers by changing its end.
void unqname(std::array<char, NBUFN> &name);
// Reads a buffer's file the first time it is shown.
int readin(const char *fname, int lockfl);
// Called when the terminal is gone (end of input, read error, SIGHUP,
// SIGTERM): writes every changed buffer that has text to an emergency file
// and prints the names on standard error. Returns the number of buffers that
// could not be saved.
int emergency_save();
