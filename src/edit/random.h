// Insertion, deletion, tabs and indentation; modes, fences and odd commands.
#pragma once
#include "text/core.h"

// Display column of the point; bflg: only up to the first non-blank.
int getccol(int bflg);
// Line number of the point, counted from 1 at the first line.
int getlinenum(Buffer *bp, Line *sline);
int insbrace(int n, int c);
int inspound();
// Shows the fence matching ch briefly.
int fmatch(int ch);
