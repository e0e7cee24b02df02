// The UTF-8 helpers: decoding with every kind of invalid sequence, widths,
// stepping over a base with its marks both ways, and the case changes that
// keep a character's length.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace {

class Utf8Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(Utf8Test, Decode) {
    struct Case {
        const char *bytes;
        int len;
        int32_t cp;
    };
    const Case cases[] = {
        {"a", 1, 'a'},
        {"\xc3\xa9", 2, 0xE9},
        {"\xe4\xb8\xad", 3, 0x4E2D},
        {"\xf0\x9f\x98\x80", 4, 0x1F600},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xc3", 1, U8_INVALID},               // cut short
        {"\xc3(", 1, U8_INVALID},              // not continued
        {"\xa9", 1, U8_INVALID},               // a continuation alone
        {"\xc0\x80", 1, U8_INVALID},           // overlong
        {"\xe0\x80\xaf", 1, U8_INVALID},       // overlong
        {"\xed\xa0\x80", 1, U8_INVALID},       // a surrogate
        {"\xf4\x90\x80\x80", 1, U8_INVALID},   // past U+10FFFF
        {"\xff", 1, U8_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        int32_t cp = 0;
        const int n = static_cast<int>(std::string(c.bytes).size());
        EXPECT_EQ(u8decode(c.bytes, n, &cp), c.len);
        EXPECT_EQ(cp, c.cp);
        char out[4];
        if (c.cp != U8_INVALID) {
            ASSERT_EQ(u8encode(c.cp, out), c.len);
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.len)), c.bytes);
        }
    }
    char out[4];
    EXPECT_EQ(u8encode(0xD800, out), 0);
    EXPECT_EQ(u8encode(0x110000, out), 0);
}

TEST_F(Utf8Test, Widths) {
    EXPECT_EQ(u8width('a'), 1);
    EXPECT_EQ(u8width(0xE9), 1);
    EXPECT_EQ(u8width(0x4E2D), 2);
    EXPECT_EQ(u8width(0x1F600), 2);
    EXPECT_EQ(u8width(0x301), 0);
    EXPECT_EQ(u8width(0x85), -1);   // a C1 control
    EXPECT_EQ(u8width(U8_INVALID), -1);
    EXPECT_TRUE(u8mark(0x301));
    EXPECT_FALSE(u8mark('a'));
    EXPECT_FALSE(u8mark(0x85));
}

// The characters of a text in order, forwards with u8next and backwards
// with u8prev: both walks must find the same boundaries.
std::vector<int> bounds_forward(const std::string &s) {
    std::vector<int> b{0};
    const int n = static_cast<int>(s.size());
    for (int p = 0; p < n; p = u8next(s.data(), n, p))
        b.push_back(u8next(s.data(), n, p));
    return b;
}

std::vector<int> bounds_backward(const std::string &s) {
    const int n = static_cast<int>(s.size());
    std::vector<int> b{n};
    for (int p = n; p > 0; p = u8prev(s.data(), n, p))
        b.insert(b.begin(), u8prev(s.data(), n, p));
    return b;
}

TEST_F(Utf8Test, SteppingOverCharacters) {
    struct Case {
        std::string text;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {"ab", {0, 1, 2}},
        {"caf\xc3\xa9", {0, 1, 2, 3, 5}},
        {"e\xcc\x81x", {0, 3, 4}},                        // e + acute is one
        {"a\xcc\x81\xcc\xa3!", {0, 5, 6}},                // two marks
        {"\xcc\x81\xcc\x81" "a", {0, 4, 5}},              // marks with no base
        {"\t\xcc\x81", {0, 1, 3}},                        // a tab takes none
        {"\xff\xcc\x81", {0, 1, 3}},                      // nor an invalid byte
        {"\xe4\xb8\xad\xe6\x96\x87", {0, 3, 6}},
        {"\xc3\xa9\xa9x", {0, 2, 3, 4}},                  // stray continuation
        {"\xe4\xb8x", {0, 1, 2, 3}},                      // cut sequence
        {"\xf0\x9f\x98\x80\xcc\x81", {0, 6}},             // emoji with a mark
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bounds_forward(c.text), c.bounds);
        EXPECT_EQ(bounds_backward(c.text), c.bounds);
    }
}

// Random bytes, biased towards UTF-8 pieces: the walks both ways agree on
// every boundary, never stop inside the text's end, and every character
// they find is at least one byte.
TEST_F(Utf8Test, RandomBytesStepTheSameBothWays) {
    static const char *const pieces[] = {"a", " ", "\t", "\xc3\xa9", "\xcc\x81", "\xe4\xb8\xad",
                                         "\xf0\x9f\x98\x80", "\xff", "\xc3", "\x80", "\xe4\xb8",
                                         "\xed\xa0\x80", "\xe2\x80\x8d", "\x01"};
    unsigned seed = 7;
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        seed = seed * 1103515245u + 12345u;
        const int count = 1 + static_cast<int>((seed >> 16) % 12);
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            s += pieces[(seed >> 16) % std::size(pieces)];
        }
        SCOPED_TRACE(s);
        const std::vector<int> f = bounds_forward(s);
        ASSERT_EQ(f, bounds_backward(s));
        for (std::size_t i = 1; i < f.size(); ++i)
            ASSERT_GT(f[i], f[i - 1]);
        ASSERT_EQ(f.back(), static_cast<int>(s.size()));
    }
}

TEST_F(Utf8Test, CharacterRecord) {
    const std::string s = "e\xcc\x81\xe4\xb8\xad\xcc\x81\xcc\x81\x01\xff";
    const int n = static_cast<int>(s.size());
    U8Char ch = u8char(s.data(), n, 0);
    EXPECT_EQ(ch.cp, 'e');
    EXPECT_EQ(ch.base, 1);
    EXPECT_EQ(ch.len, 3);
    EXPECT_EQ(ch.width, 1);
    ch = u8char(s.data(), n, 3);
    EXPECT_EQ(ch.cp, 0x4E2D);
    EXPECT_EQ(ch.len, 7);
    EXPECT_EQ(ch.width, 2);
    ch = u8char(s.data(), n, 10);
    EXPECT_EQ(ch.width, -1);
    EXPECT_EQ(ch.len, 1);
    ch = u8char(s.data(), n, 11);
    EXPECT_EQ(ch.cp, U8_INVALID);
    EXPECT_EQ(ch.width, -1);
    // Inside a sequence reads as one invalid byte.
    ch = u8char(s.data(), n, 4);
    EXPECT_EQ(ch.cp, U8_INVALID);
    EXPECT_EQ(ch.len, 1);
}

TEST_F(Utf8Test, CaseKeepsTheLength) {
    struct Case {
        const char *before;
        bool upper;
        const char *after;
        int changed;
    };
    const Case cases[] = {
        {"\xc3\xa9", true, "\xc3\x89", TRUE},         // e acute
        {"\xc3\x89", false, "\xc3\xa9", TRUE},
        {"\xce\xb1", true, "\xce\x91", TRUE},         // alpha
        {"\xd0\xb4", true, "\xd0\x94", TRUE},         // de
        {"\xe4\xb8\xad", true, "\xe4\xb8\xad", FALSE},
        // Dotless i is 2 bytes, its upper case I is 1: left alone.
        {"\xc4\xb1", true, "\xc4\xb1", FALSE},
        // The Kelvin sign (3 bytes) lowers to k (1 byte): left alone.
        {"\xe2\x84\xaa", false, "\xe2\x84\xaa", FALSE},
        {"\xff", true, "\xff", FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        std::string s = c.before;
        EXPECT_EQ(u8case(s.data(), static_cast<int>(s.size()), c.upper), c.changed);
        EXPECT_EQ(s, c.after);
    }
    EXPECT_EQ(u8fold(0x391), 0x3B1);
    EXPECT_EQ(u8fold('A'), 'a');
    EXPECT_EQ(u8fold(U8_INVALID), U8_INVALID);
}

}  // namespace
