// The character tables: start-up classification of every byte, case
// conversion, letters taught at run time, and string reversal.
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "text/char.h"

using namespace headless;

namespace {

class CharTest : public EditorTest {};

// The start-up letters: a-z with A-Z, and 224-253 with 192-221 (247 and 215
// included); nothing else is a letter.
bool startlower(int c) { return (c >= 'a' && c <= 'z') || (c >= 224 && c <= 253); }
bool startupper(int c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 221); }

TEST_F(CharTest, EveryByteIsClassifiedAsAtStartUp) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(is_lower(c), startlower(c) ? 1 : 0);
        EXPECT_EQ(is_upper(c), startupper(c) ? 1 : 0);
        EXPECT_EQ(is_letter(c), startlower(c) || startupper(c) ? 1 : 0);
        const int other = startlower(c) || startupper(c) ? c ^ 32 : c;
        EXPECT_EQ(chcase(c), other);
        EXPECT_EQ(upperc(c), startlower(c) ? c ^ 32 : c);
        EXPECT_EQ(lowerc(c), startupper(c) ? c ^ 32 : c);
    }
}

TEST_F(CharTest, Conversions) {
    struct Case {
        int c, chcase, upper, lower;
    };
    const Case cases[] = {
        {'a', 'A', 'A', 'a'}, {'A', 'a', 'A', 'a'}, {'z', 'Z', 'Z', 'z'},
        {'1', '1', '1', '1'}, {'_', '_', '_', '_'}, {'@', '@', '@', '@'},
        {'[', '[', '[', '['}, {'`', '`', '`', '`'}, {'{', '{', '{', '{'},
        {233, 201, 201, 233}, {201, 233, 201, 233}, {247, 215, 215, 247},
        {223, 223, 223, 223}, {254, 254, 254, 254}, {255, 255, 255, 255},
        {222, 222, 222, 222}, {191, 191, 191, 191},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(chcase(k.c), k.chcase);
        EXPECT_EQ(upperc(k.c), k.upper);
        EXPECT_EQ(lowerc(k.c), k.lower);
    }
}

// A character handed over as a signed char reads as its unsigned byte.
TEST_F(CharTest, SignedCharactersIndexByTheirByte) {
    const char e = static_cast<char>(233);
    EXPECT_EQ(is_lower(e), 1);
    EXPECT_EQ(upperc(e), 201);
    EXPECT_EQ(is_letter(static_cast<char>(223)), 0);
}

TEST_F(CharTest, InPlaceConversion) {
    std::string s = "aZ1\xe9\xc9\xdf";
    for (char &c : s)
        uppercase(&c);
    EXPECT_EQ(s, "AZ1\xc9\xc9\xdf");
    for (char &c : s)
        lowercase(&c);
    EXPECT_EQ(s, "az1\xe9\xe9\xdf");
}

TEST_F(CharTest, LettersTaughtAtRunTime) {
    EXPECT_EQ(is_letter(223), 0);
    EXPECT_EQ(setlower("\xdf", "S"), 'S');
    EXPECT_EQ(is_letter(223), 1);
    EXPECT_EQ(is_lower(223), 1);
    EXPECT_EQ(upperc(223), 'S');
    // Only one direction was taught: S still lowers to s.
    EXPECT_EQ(lowerc('S'), 's');

    EXPECT_EQ(setupper("#", "+"), '+');
    EXPECT_EQ(is_upper('#'), 1);
    EXPECT_EQ(lowerc('#'), '+');
    EXPECT_EQ(chcase('#'), '+');

    // A zero entry removes the letter.
    EXPECT_EQ(setlower("a", ""), 0);
    EXPECT_EQ(is_lower('a'), 0);
    EXPECT_EQ(is_letter('a'), 0);
    EXPECT_EQ(upperc('a'), 'a');
    EXPECT_EQ(is_upper('A'), 1);

    // Start-up puts the tables back.
    initchars();
    EXPECT_EQ(is_lower('a'), 1);
    EXPECT_EQ(is_letter(223), 0);
    EXPECT_EQ(is_upper('#'), 0);
}

TEST_F(CharTest, NullStringsCountAsEmpty) {
    EXPECT_EQ(setlower("b", nullptr), 0);
    EXPECT_EQ(is_lower('b'), 0);
    EXPECT_EQ(setupper(nullptr, "x"), 'x');
    EXPECT_EQ(upcase[0], 'x');
}

TEST_F(CharTest, Reverse) {
    const char *cases[][2] = {
        {"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"},
        {"a\xe9z", "z\xe9" "a"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k[0]);
        std::string s = k[0];
        EXPECT_EQ(strrev(s.data()), s.data());
        EXPECT_EQ(s, k[1]);
    }
}

}  // namespace
