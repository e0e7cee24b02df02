// Several windows on one file while the terminal changes size: after every
// change each window shows the file's lines on its own rows, each mode line
// sits in reverse video just below its window, the message line is the last
// row, nothing of the earlier size is left on the screen, and typing lands
// where the cursor is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.h"

namespace {

// Line 3 is longer than the narrowest terminal.
std::string file_line(int k) {
    std::string s = "line " + std::to_string(k);
    if (k == 3)
        s += " and a long tail that goes past sixty columns of the narrow terminal";
    return s;
}

std::string file_text() {
    std::string text;
    for (int k = 1; k <= 100; ++k)
        text += file_line(k) + "\n";
    return text;
}

// A line as a window row of the given width shows it: cut with a "$" in the
// last column when it does not fit, nothing past the end of the file.
std::string shown(int k, int cols) {
    if (k > 100)
        return "";
    const std::string s = file_line(k);
    if (static_cast<int>(s.size()) > cols)
        return s.substr(0, static_cast<std::size_t>(cols - 1)) + "$";
    return s;
}

struct Win {
    int toprow;
    int rows;        // text rows
    int firstline;   // the file line on its top row
};

struct Step {
    int rows, cols;
    std::vector<Win> wins;
    int current;   // index into wins
    int dotline;   // the file line the cursor is on, at column 0
};

void check_layout(const vpty::Terminal &t, const Step &s) {
    ASSERT_EQ(t.rows(), s.rows);
    ASSERT_EQ(t.cols(), s.cols);
    std::vector<bool> seen(static_cast<std::size_t>(s.rows), false);
    for (std::size_t w = 0; w < s.wins.size(); ++w) {
        SCOPED_TRACE("window " + std::to_string(w));
        const Win &win = s.wins[w];
        for (int r = 0; r < win.rows; ++r) {
            const int row = win.toprow + r;
            EXPECT_EQ(t.row(row), shown(win.firstline + r, s.cols)) << "row " << row;
            EXPECT_FALSE(t.reverse(row, 0)) << "row " << row;
            seen[static_cast<std::size_t>(row)] = true;
        }
        const int mode = win.toprow + win.rows;
        const std::string ml = t.row(mode);
        EXPECT_EQ(ml.find(" Velmora "), 4u) << "mode line at row " << mode << ": " << ml;
        // The current window's fill is "=", the others' blank.
        const std::string fill(2, static_cast<int>(w) == s.current ? '=' : ' ');
        EXPECT_NE(ml.find(fill + " notes.txt " + fill + " File: notes.txt"), std::string::npos)
            << ml;
        EXPECT_TRUE(t.reverse(mode, 0)) << "row " << mode;
        EXPECT_TRUE(t.reverse(mode, s.cols - 1)) << "row " << mode;
        if (static_cast<int>(w) == s.current) {
            // The current window's mode line is filled with "=" to the edge.
            EXPECT_EQ(ml.size(), static_cast<std::size_t>(s.cols)) << ml;
            EXPECT_EQ(ml.back(), '=');
        } else {
            EXPECT_EQ(ml.substr(0, 4), "    ");
        }
        seen[static_cast<std::size_t>(mode)] = true;
    }
    // The windows tile every row above the message line.
    for (int r = 0; r < s.rows - 1; ++r)
        EXPECT_TRUE(seen[static_cast<std::size_t>(r)]) << "row " << r << " belongs to no window";
    EXPECT_EQ(t.row(s.rows - 1), "");
    EXPECT_FALSE(t.reverse(s.rows - 1, 0));
    const Win &cur = s.wins[static_cast<std::size_t>(s.current)];
    EXPECT_EQ(t.cursor_row(), cur.toprow + s.dotline - cur.firstline);
    EXPECT_EQ(t.cursor_col(), 0);
}

// Types a character at the cursor, checks that it appears there (in every
// window showing that line), and takes it back, the buffer marked unchanged
// again (unmark-buffer).
void check_typing(vpty::Terminal &t, const Step &s) {
    const int row = t.cursor_row();
    t.send("#");
    ASSERT_TRUE(t.settle());
    const std::string want = "#" + file_line(s.dotline);
    EXPECT_EQ(t.row(row), want);
    EXPECT_EQ(t.cursor_row(), row);
    EXPECT_EQ(t.cursor_col(), 1);
    for (const Win &w : s.wins) {
        if (s.dotline >= w.firstline && s.dotline < w.firstline + w.rows) {
            EXPECT_EQ(t.row(w.toprow + s.dotline - w.firstline), want);
        }
    }
    t.send("\x08\x1b~");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(row), file_line(s.dotline));
    EXPECT_EQ(t.cursor_col(), 0);
}

struct Scenario {
    const char *setup;   // keys typed at 80x24 on a single window
    std::vector<Step> steps;
};

void run(const Scenario &sc) {
    vpty::Options o;
    o.files = {{"notes.txt", file_text()}};
    o.args = {"notes.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send(sc.setup);
    ASSERT_TRUE(t.settle());
    t.send("\x0c");   // clear-and-redraw: the message line is cleared too
    ASSERT_TRUE(t.settle());
    for (const Step &s : sc.steps) {
        SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
        if (s.rows != t.rows() || s.cols != t.cols()) {
            t.resize(s.rows, s.cols);
            ASSERT_TRUE(t.settle());
        }
        check_layout(t, s);
        check_typing(t, s);
        check_layout(t, s);
    }
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(ResizeWindows, TwoWindowsTheUpperOneCurrent) {
    run({// Split, then the point four lines down in the upper window.
         "\x18" "2\x0e\x0e\x0e\x0e",
         {
             {24, 80, {{0, 10, 1}, {11, 11, 1}}, 0, 5},
             // Growing: the bottom window takes the new rows.
             {40, 120, {{0, 10, 1}, {11, 27, 1}}, 0, 5},
             // Shrinking: the bottom window keeps what still fits.
             {15, 60, {{0, 10, 1}, {11, 2, 1}}, 0, 5},
             // A window starting below the new last text row goes.
             {8, 60, {{0, 6, 1}}, 0, 5},
             {24, 80, {{0, 22, 1}}, 0, 5},
         }});
}

TEST(ResizeWindows, ThreeWindowsTheBottomOneCurrent) {
    run({// Split twice from the top, go to the bottom window, 30 lines down.
         "\x18" "2\x18" "2\x18o\x18o\x15" "30\x0e",
         {
             {24, 80, {{0, 4, 1}, {5, 5, 1}, {11, 11, 26}}, 2, 31},
             {40, 120, {{0, 4, 1}, {5, 5, 1}, {11, 27, 26}}, 2, 31},
             // Two rows left: the point is framed again.
             {15, 60, {{0, 4, 1}, {5, 5, 1}, {11, 2, 30}}, 2, 31},
             // The current window goes: the top one is current after it.
             {8, 60, {{0, 4, 1}, {5, 1, 1}}, 0, 1},
             {24, 80, {{0, 4, 1}, {5, 17, 1}}, 0, 1},
         }});
}

// A question asked while the size changes stays on the new message line and
// is answered there; the windows are fitted underneath it.
TEST(ResizeWindows, QuestionSurvivesTheResize) {
    vpty::Options o;
    o.files = {{"notes.txt", file_text()}};
    o.args = {"notes.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2x\x18\x03");
    ASSERT_TRUE(t.settle());
    const std::string question = "Modified buffers exist. Leave anyway [y/n]?";
    ASSERT_EQ(t.row(23), question);
    for (const auto &[rows, cols] : {std::pair{40, 120}, std::pair{15, 60}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        t.resize(rows, cols);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(rows - 1), question);
        EXPECT_EQ(t.cursor_row(), rows - 1);
        EXPECT_EQ(t.cursor_col(), static_cast<int>(question.size()) + 1);
        EXPECT_EQ(t.row(11), "xline 1");
        EXPECT_TRUE(t.reverse(rows - 2, 0));
        EXPECT_NE(t.row(rows - 2).find("notes.txt"), std::string::npos);
    }
    t.send("n");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(14), "");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 1);
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
