// Words, paragraphs and fill.
#pragma once
#include "text/core.h"
#include "command/commands.h"

extern int fillcol;   // fill column
int isinword(int c);
