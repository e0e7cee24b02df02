// File locking against other editors.
#pragma once
#include "text/core.h"

int lockchk(const char *fname);
int lockrel();
