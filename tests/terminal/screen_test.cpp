// What a user sees on a real terminal: the first screen, typing, the point
// moved by the terminal's cursor keys, long lines and the message line.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"

namespace {

using vpty::Terminal;

// Keys typed, and what the first row and the cursor column show afterwards.
struct Step {
    const char *what;
    const char *keys;
    const char *row0;
    int col;
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.settle()); }
    void TearDown() override {
        if (!t.exited()) {
            t.send("\x07\x18\x03");
            if (t.settle(5000) && !t.exited())
                t.send("y");
            t.wait_exit();
        }
    }
    void keys(const std::string &k) {
        t.send(k);
        ASSERT_TRUE(t.settle());
    }
    template <std::size_t N>
    void play(const Step (&steps)[N]) {
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            keys(s.keys);
            EXPECT_EQ(t.row(0), s.row0);
            EXPECT_EQ(t.cursor_row(), 0);
            EXPECT_EQ(t.cursor_col(), s.col);
        }
    }
    Terminal t;
};

TEST_F(ScreenTest, FirstScreen) {
    const int mode = t.rows() - 2;
    for (int r = 0; r < mode; ++r)
        EXPECT_EQ(t.row(r), "") << r;
    EXPECT_EQ(t.row(mode).substr(0, 20), "==== Velmora 1.0 () ");
    EXPECT_NE(t.row(mode).find("== main =="), std::string::npos);
    EXPECT_EQ(t.row(mode).size(), static_cast<std::size_t>(t.cols()));
    for (int c = 0; c < t.cols(); ++c)
        EXPECT_TRUE(t.reverse(mode, c)) << c;
    EXPECT_FALSE(t.reverse(0, 0));
    EXPECT_EQ(t.row(t.rows() - 1), "");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 0);
}

TEST_F(ScreenTest, TypingAndCursorKeys) {
    const Step steps[] = {
        {"typed text", "hello", "hello", 5},
        {"cursor left twice", "\x1bOD\x1bOD", "hello", 3},
        {"typed where the cursor is", "XY", "helXYlo", 5},
        {"cursor right", "\x1bOC", "helXYlo", 6},
        {"cursor right at the end of the line", "\x1bOC", "helXYlo", 7},
    };
    play(steps);
    // Past the end of the last line is the end of the buffer, a row below;
    // cursor up brings the point back to the line (at its start).
    keys("\x1bOC");
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 0);
    keys("\x1bOA");
    EXPECT_EQ(t.cursor_row(), 0);
    keys("\x1bOB");
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.row(t.rows() - 2).substr(0, 4), "=*==");   // changed
}

TEST_F(ScreenTest, TabsAndControlCharacters) {
    const Step steps[] = {
        {"a quoted tab reaches the next tab stop", "a\x11\tb", "a       b", 9},
        {"a quoted control character shows as ^ and a letter", "\x11\x01", "a       b^A", 11},
        {"cursor left steps over the two columns at once", "\x1bOD", "a       b^A", 9},
        {"and over the tab", "\x1bOD\x1bOD", "a       b^A", 1},
    };
    play(steps);
}

TEST_F(ScreenTest, LongLineScrollsAndShowsTheDollarMark) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    keys(text);
    // The point past the right edge: the window is scrolled so that the
    // cursor stays on the terminal, on the character after the last typed.
    const int col = t.cursor_col();
    EXPECT_EQ(t.cursor_row(), 0);
    ASSERT_GT(col, 0);
    ASSERT_LT(col, t.cols());
    EXPECT_EQ(t.row(0), text.substr(text.size() - static_cast<std::size_t>(col)));
    // Back at the start of the line: unscrolled, the cut end marked with "$".
    std::string left;
    for (int i = 0; i < 100; ++i)
        left += "\x1bOD";
    keys(left);
    EXPECT_EQ(t.cursor_col(), 0);
    EXPECT_EQ(t.row(0), text.substr(0, static_cast<std::size_t>(t.cols() - 1)) + "$");
}

TEST_F(ScreenTest, MetaDigitsShowTheArgument) {
    keys("\x1b" "4");
    EXPECT_EQ(t.row(t.rows() - 1), "Arg: 4");
    keys("2");
    EXPECT_EQ(t.row(t.rows() - 1), "Arg: 42");
    keys("x");
    EXPECT_EQ(t.row(0), std::string(42, 'x'));
}

}  // namespace
