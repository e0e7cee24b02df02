// Character classes and case tables, used instead of the standard library's
// classification everywhere in the editor.
#pragma once
#include <array>
#include "text/core.h"

extern std::array<unsigned char, 256> upcase;
extern std::array<unsigned char, 256> lowcase;

void initchars();
inline bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool is_letter(int c) { return is_lower(c) || is_upper(c); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline int upperc(int c) { return upcase[static_cast<unsigned char>(c)]; }
inline int lowerc(int c) { return lowcase[static_cast<unsigned char>(c)]; }
