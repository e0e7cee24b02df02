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

// TRUE when c is a word character: an unsigned byte, or in UTF-8 mode a
// code point (U8_INVALID, a byte of no character, is none). A multi-byte
// character is one when it is a letter or digit of the locale, or, with a
// word-character list, when every byte of its UTF-8 form is in the list.
int isinword(int c);
// The character at pos in lp (pos < length): its byte, or in UTF-8 mode the
// code point of the sequence there (U8_INVALID for a byte of none).
int charcode(const Line *lp, int32_t pos);
// FALSE at or past the end of the line, else isinword of the character at
// pos (decoded in UTF-8 mode).
int wordat(const Line *lp, int32_t pos);
// wordat the point.
int inword();
// Breaks the len characters of para (13 stands for a line break) so that no
// line passes fillcol columns unless it is a single word: blanks where a
// line must end become 13; tabs reach the next multiple of 8. The length
// never changes.
void reform(char *para, long len);
