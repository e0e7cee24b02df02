// A file of 100 lines on a real terminal: the first screen, and the
// terminal's cursor keys moving the point through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.h"

namespace {

std::string numbered(int n) { return "line " + std::to_string(n); }

// The editor started on notes.txt, a file of 100 numbered lines.
vpty::Options notes() {
    vpty::Options o;
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += numbered(i) + "\n";
    o.files = {{"notes.txt", text}};
    o.args = {"notes.txt"};
    return o;
}

TEST(FileScreen, HundredLines) {
    vpty::Options o = notes();
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    const int mode = t.rows() - 2;
    for (int r = 0; r < mode; ++r)
        EXPECT_EQ(t.row(r), numbered(r + 1));
    EXPECT_NE(t.row(mode).find("notes.txt"), std::string::npos);
    EXPECT_TRUE(t.reverse(mode, 0));
    EXPECT_EQ(t.row(t.rows() - 1), "[Read 100 lines]");
    EXPECT_EQ(t.cursor_row(), 0);
    std::string down;
    for (int i = 0; i < 5; ++i)
        down += "\x1bOB";
    t.send(down + "\x1bOA");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 4);
    EXPECT_EQ(t.cursor_col(), 0);
    // Past the bottom of the window the text moves up.
    std::string more;
    for (int i = 0; i < 30; ++i)
        more += "\x1bOB";
    t.send(more);
    ASSERT_TRUE(t.settle());
    EXPECT_LT(t.cursor_row(), mode);
    EXPECT_EQ(t.row(t.cursor_row()), numbered(35));
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// Two windows on the file: the current one's mode line filled with "=",
// the other's with blanks (reverse video being available), both in reverse.
TEST(FileScreen, TwoWindowsAndTheirModeLines) {
    vpty::Options o = notes();
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2");   // split-current-window
    ASSERT_TRUE(t.settle());
    std::vector<int> modes;
    for (int r = 0; r < t.rows() - 1; ++r)
        if (t.row(r).find("Velmora") != std::string::npos)
            modes.push_back(r);
    ASSERT_EQ(modes.size(), 2u);
    const std::string upper = t.row(modes[0]);
    const std::string lower = t.row(modes[1]);
    EXPECT_EQ(upper.substr(0, 4), "====");
    EXPECT_EQ(lower.substr(0, 4), "    ");
    EXPECT_NE(lower.find("notes.txt"), std::string::npos);
    EXPECT_TRUE(t.reverse(modes[0], 0));
    EXPECT_TRUE(t.reverse(modes[1], 0));
    EXPECT_EQ(t.row(0), numbered(1));
    EXPECT_EQ(t.row(modes[0] + 1), numbered(1));   // the new window shows the same text
    // next-window: the lower one becomes current, the fill characters swap.
    t.send("\x18" "o");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(modes[0]).substr(0, 4), "    ");
    EXPECT_EQ(t.row(modes[1]).substr(0, 4), "====");
    EXPECT_GT(t.cursor_row(), modes[0]);
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
}

// A new terminal size is used at once: the message line moves to the last
// row with its message, and the window fills the rows above its mode line.
TEST(FileScreen, ResizeRefitsTheScreen) {
    vpty::Options o = notes();
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    struct Size {
        int rows, cols;
    };
    for (const Size sz : {Size{30, 100}, Size{12, 40}, Size{24, 80}}) {
        SCOPED_TRACE(std::to_string(sz.rows) + "x" + std::to_string(sz.cols));
        t.resize(sz.rows, sz.cols);
        ASSERT_TRUE(t.settle());
        const int mode = sz.rows - 2;
        EXPECT_NE(t.row(mode).find("notes.txt"), std::string::npos);
        EXPECT_EQ(t.row(mode).size(), static_cast<std::size_t>(sz.cols));
        EXPECT_EQ(t.row(mode - 1), numbered(mode));
        EXPECT_EQ(t.row(sz.rows - 1), "[Read 100 lines]");   // the message moved along
    }
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
