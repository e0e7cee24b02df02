// Words, paragraphs and fill.
#pragma once
#include "text/core.h"

extern int fillcol;   // fill column
int isinword(int c);
int wrapword(int f, int n);
