// Character classes and case tables. Letter classification and case
// conversion in the editor go through two 256-entry tables instead of the
// standard library, so that the letters of an 8-bit character set can be
// taught to the editor at run time from the macro language.
//
// lowcase[c] is non-zero when c is a lower-case letter, and is then its
// upper-case counterpart; upcase[c] is non-zero when c is an upper-case
// letter, and is then its lower-case counterpart. Every operation uses only
// the low 8 bits of the character it is given.
#pragma once
#include <array>
#include "text/core.h"

extern std::array<unsigned char, 256> upcase;
extern std::array<unsigned char, 256> lowcase;

// Clears both tables, then pairs a-z with A-Z and 224-253 with 192-221.
void initchars();

inline int charindex(int c) { return c & 0xFF; }
inline int is_lower(int c) { return lowcase[charindex(c)] != 0 ? 1 : 0; }
inline int is_upper(int c) { return upcase[charindex(c)] != 0 ? 1 : 0; }
inline int is_letter(int c) { return is_lower(c) || is_upper(c) ? 1 : 0; }
// Decimal digits are not letters and never change; they need no table.
inline int is_digit(int c) { return charindex(c) >= '0' && charindex(c) <= '9' ? 1 : 0; }
// The other case of a letter; any other character unchanged.
int chcase(int c);
// The upper case of a lower-case letter; any other character unchanged.
int upperc(int c);
// The lower case of an upper-case letter; any other character unchanged.
int lowerc(int c);
// Convert the character at p in place.
void uppercase(char *p);
void lowercase(char *p);
// lowcase[first of ch] = first of val (0 removes the letter); returns it.
// A null string counts as empty.
int setlower(const char *ch, const char *val);
// upcase[first of ch] = first of val; returns it.
int setupper(const char *ch, const char *val);
// Reverses s in place; returns s.
char *strrev(char *s);
