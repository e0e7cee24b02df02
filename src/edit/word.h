// Words, paragraphs and fill: what a word character is, the word motions,
// case changes and deletions, word wrap while typing, paragraph filling and
// killing, and the word count of the region.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

// The fill column ("$fillcol"); 0: no fill column set, so neither word wrap
// nor "fill-paragraph" acts.
extern int fillcol;
// The word-character list ("$wchars"): while wlflag is 0 the word characters
// are the letters, the digits and "_"; while it is 1, exactly the byte values
// whose wordlist flag is non-zero. The macro language fills both.
extern int wlflag;
extern std::array<unsigned char, 256> wordlist;

// TRUE when c (taken as an unsigned byte) is a word character.
int isinword(int c);
// FALSE at the end of a line, else isinword of the character under the point.
int inword();
// Breaks the len characters of para (13 stands for a line break) so that no
// line passes fillcol columns unless it is a single word: blanks where a
// line must end become 13; tabs reach the next multiple of 8. The length
// never changes.
void reform(char *para, long len);
