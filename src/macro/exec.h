// Command lines, procedures, macro files and buffer execution.
#pragma once
#include "text/core.h"

// Reads a macro file into a temporary buffer and executes it.
int dofile(const char *fname);
// Executes a buffer line by line.
int dobuf(Buffer *bp);
