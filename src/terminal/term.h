// The terminal driver record and keyboard type-ahead.
#pragma once
#include "text/core.h"

// The terminal in use; the termcap driver at start, replaced in tests.
extern TermDriver term;
// The termcap driver.
extern const TermDriver tcapdriver;
// TRUE when keyboard input is waiting.
int typahead();
