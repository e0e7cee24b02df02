// Character classes and case tables.
#include "text/char.h"

std::array<unsigned char, 256> upcase;
std::array<unsigned char, 256> lowcase;

void initchars() {
    for (int c = 0; c < 256; ++c) {
        upcase[c] = static_cast<unsigned char>(is_lower(c) ? c - 'a' + 'A' : c);
        lowcase[c] = static_cast<unsigned char>(is_upper(c) ? c - 'A' + 'a' : c);
    }
}
