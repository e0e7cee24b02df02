// Incremental search through the command loop: the point following each
// typed character both ways, searching again with the search keys, taking
// back keys with delete-previous-character, the abort key, the keys that end
// the search (and run afterwards), quoting, and the limits.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "fixture.h"

using namespace searchtest;
using edit::message;
using edit::play;
using edit::put;
using edit::shown;

namespace {

class IsearchTest : public SearchTest {};

const std::string ISEARCH = "\x18S";
const std::string RISEARCH = "\x18R";
const std::string ALT_S("\0@S", 3);

struct IsCase {
    const char *before;
    std::string keys;
    const char *after;
    const char *pattern;   // pat afterwards
};

void run(const IsCase *begin, const IsCase *end) {
    for (const IsCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->before) + " keys " + c->keys);
        put(c->before);
        play(c->keys);
        EXPECT_EQ(shown(), c->after);
        EXPECT_STREQ(pat.data(), c->pattern);
    }
}

TEST_F(IsearchTest, ThePointFollowsTheTypedPattern) {
    const IsCase cases[] = {
        {"|xabc\n", ISEARCH + "a\x1b", "xa|bc\n", "a"},
        {"|xabc\n", ISEARCH + "ab\x1b", "xab|c\n", "ab"},
        {"|xabc\n", ISEARCH + "abc\x1b", "xabc|\n", "abc"},
        {"|abxabc\n", ISEARCH + "abc\x1b", "abxabc|\n", "abc"},      // found further on
        {"|xABc\n", ISEARCH + "abc\x1b", "xABc|\n", "abc"},          // case folded
        {"|ab\ncd\n", ISEARCH + "b\x11\x0d" "c\x1b", "ab\nc|d\n", "b\rc"},   // quoted Return
        {"abc abc|\n", RISEARCH + "ab\x1b", "abc |abc\n", "ab"},
        {"abc abc|\n", RISEARCH + "bc\x1b", "abc a|bc\n", "bc"},
    };
    run(std::begin(cases), std::end(cases));
    // A pattern not found beeps and leaves the point at the last match.
    put("abc abc|\n");
    headless::rec.beeps = 0;
    play(RISEARCH + "bq\x1b");
    EXPECT_EQ(shown(), "abc a|bc\n");
    EXPECT_GE(headless::rec.beeps, 1);
}

TEST_F(IsearchTest, SearchKeysSearchAgainAndReverse) {
    setfield(pat, "bc");
    setjtable();
    const IsCase cases[] = {
        {"|abc abc\n", ISEARCH + "\x13\x1b", "abc| abc\n", "bc"},          // the previous pattern
        {"|abc abc\n", ISEARCH + "\x13\x13\x1b", "abc abc|\n", "bc"},
        {"|abc abc\n", ISEARCH + "b\x13\x1b", "abc ab|c\n", "b"},
        {"abc abc|\n", ISEARCH + "c\x12\x1b", "abc ab|c\n", "c"},          // reversed
    };
    for (const IsCase &c : cases) {
        setfield(pat, "bc");
        setjtable();
        run(&c, &c + 1);
    }
    // The prompt shows the previous pattern, and it is echoed when taken up.
    setfield(pat, "bc");
    setjtable();
    put("|abc\n");
    headless::rec.output.clear();
    play(ISEARCH + "\x13\x1b");
    EXPECT_NE(plain_output().find("ISearch: [bc]<META>: bc"), std::string::npos);
}

TEST_F(IsearchTest, DeletePreviousCharacterTakesBackTheLastKey) {
    const IsCase cases[] = {
        {"|xabyabc\n", ISEARCH + "abc\x7f\x1b", "xab|yabc\n", "ab"},
        {"|xabyabc\n", ISEARCH + "abc\x7f\x7f\x1b", "xa|byabc\n", "a"},
        {"|xa\nb\n", ISEARCH + "a\x11\x0d\x7f\x1b", "xa|\nb\n", "a"},      // the quote goes too
        {"a|bc\n", ISEARCH + "\x7f", "a|bc\n", "a"},                       // first key: ends
    };
    run(std::begin(cases), std::end(cases));
}

TEST_F(IsearchTest, EndingKeys) {
    // A command key ends the search and then runs.
    put("|ab\nxy\n");
    play(ISEARCH + "a\x0e");
    EXPECT_EQ(shown(), "ab\nx|y\n");
    // The abort key puts the point back; the typed pattern stays for a hunt.
    put("x|ab ab\n");
    play(ISEARCH + "ab\x07");
    EXPECT_EQ(shown(), "x|ab ab\n");
    EXPECT_EQ(message(), "[search failed]");
    EXPECT_STREQ(pat.data(), "ab");
    play(ALT_S);
    EXPECT_EQ(shown(), "xab| ab\n");
    // In MAGIC mode the pattern is still literal.
    put("|abc a.c\n");
    curbp->modes |= MODE_MAGIC;
    play(ISEARCH + "a.c\x1b");
    EXPECT_EQ(shown(), "abc a.c|\n");
    EXPECT_EQ(mcpat[0].kind, pe_end);
}

TEST_F(IsearchTest, Limits) {
    setfield(pat, "old");
    setjtable();
    put("|" + std::string(200, 'q') + "\n");
    play(ISEARCH + std::string(128, 'q'));
    EXPECT_EQ(message(), "[search failed]");
    EXPECT_STREQ(pat.data(), "old");
    EXPECT_NE(plain_output().find("? Search string too long"), std::string::npos);
    EXPECT_EQ(shown(), std::string(127, 'q') + "|" + std::string(73, 'q') + "\n");
    // A pattern wider than the message line is still found whole, but its
    // echo stops before the last column.
    put("|x" + std::string(100, 'q') + "y\n");
    headless::rec.output.clear();
    play(ISEARCH + std::string(100, 'q') + "\x1b");
    EXPECT_EQ(shown(), "x" + std::string(100, 'q') + "|y\n");
    for (int col = 80; col <= 140; ++col)
        EXPECT_EQ(headless::rec.output.find("\x1b[24;" + std::to_string(col) + "H"), std::string::npos)
            << col;
    // More than 255 keys end the search as its terminator does; the next key
    // is an ordinary one again.
    put("|" + std::string(300, 'a') + "\n");
    headless::rec.output.clear();
    play(ISEARCH + "a" + std::string(254, '\x13') + "Z");
    EXPECT_NE(plain_output().find("? command too long"), std::string::npos);
    EXPECT_EQ(shown(), std::string(255, 'a') + "Z|" + std::string(45, 'a') + "\n");
}

}  // namespace
