// The file commands.
#pragma once
#include "text/core.h"

// Derives a buffer name from a file name.
void makename(std::array<char, NBUFN> &bname, const char *fname);
// Makes name unique among the buffers by changing its end.
void unqname(std::array<char, NBUFN> &name);
int filesave(int f, int n);
// Reads a buffer's file the first time it is shown.
int readin(const char *fname, int lockfl);
