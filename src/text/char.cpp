// Character classes and case tables.
#include "text/char.h"

// Pairs letters across the two cases through byte-indexed tables and converts characters by
// looking them up. lowcase is indexed by the lower-case letter and holds its upper-case partner;
// upcase maps the other way. initchars rebuilds both tables, discarding entries made through
// setlower or setupper.
std::array<unsigned char, 256> upcase;
std::array<unsigned char, 256> lowcase;

namespace {

// The pairs of the start-up tables: [first, last] lower-case letters, each
// paired with the character 32 below it.
struct LetterRange {
    int first;
    int last;
};
constexpr std::array<LetterRange, 2> letters = {LetterRange{'a', 'z'}, LetterRange{224, 253}};

// The cast keeps bytes above 127 from becoming negative table indexes; null and "" both give 0.
unsigned char firstof(const char *s) {
    return s == nullptr ? 0 : static_cast<unsigned char>(s[0]);
}

}  // namespace

void initchars() {
    upcase.fill(0);
    lowcase.fill(0);
    for (const LetterRange &r : letters)
        for (int c = r.first; c <= r.last; ++c) {
            // Bit 32 is set throughout both ranges, so XOR clears it: 97 gives 65, hence
            // lowcase[97] = 65 and upcase[65] = 97.
            lowcase[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c ^ 32);
            upcase[static_cast<std::size_t>(c ^ 32)] = static_cast<unsigned char>(c);
        }
}

int chcase(int c) {
    if (is_lower(c))
        return lowcase[static_cast<std::size_t>(charindex(c))];
    if (is_upper(c))
        return upcase[static_cast<std::size_t>(charindex(c))];
    return c;
}

int upperc(int c) {
    return is_lower(c) ? lowcase[static_cast<std::size_t>(charindex(c))] : c;
}

int lowerc(int c) {
    return is_upper(c) ? upcase[static_cast<std::size_t>(charindex(c))] : c;
}

void uppercase(char *p) {
    if (is_lower(static_cast<unsigned char>(*p)))
        *p = static_cast<char>(upperc(static_cast<unsigned char>(*p)));
}

void lowercase(char *p) {
    if (is_upper(static_cast<unsigned char>(*p)))
        *p = static_cast<char>(lowerc(static_cast<unsigned char>(*p)));
}

// Changes one direction only; the reverse mapping needs setupper.
int setlower(const char *ch, const char *val) {
    const unsigned char v = firstof(val);
    lowcase[firstof(ch)] = v;
    return v;
}

int setupper(const char *ch, const char *val) {
    const unsigned char v = firstof(val);
    upcase[firstof(ch)] = v;
    return v;
}

char *strrev(char *s) {
    std::size_t j = std::strlen(s);
    // Comparing with i + 1 avoids unsigned underflow when the string is empty; "abc" swaps once
    // and stops at i = 1, j = 2.
    for (std::size_t i = 0; j > i + 1; ++i) {
        --j;
        const char t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    return s;
}
