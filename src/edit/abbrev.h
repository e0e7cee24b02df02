// Abbreviations and their expansion while typing.
#pragma once
#include "text/core.h"

extern int ab_quick;   // expand as soon as the word is an abbreviation
void ab_init();
void ab_save(int c);   // add a typed word character to the current word
int ab_expand();       // expand the current word when it is an abbreviation
int ab_pending();      // TRUE when the current word is an abbreviation
