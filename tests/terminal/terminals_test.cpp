// The display on many kinds of terminal: for each description, a session of
// random keys (typing, motion, kills and yanks, windows split and joined,
// pages, long lines) leaves on the screen exactly what a full redraw then
// draws, cell by cell with attributes and colours, with the cursor in the
// same place. Besides the usual descriptions, a terminal without
// erase-to-end-of-line and one without standout are made for the test; a
// terminal without cursor addressing (nor clearing) is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pty.h"
#include "terminfo.h"

namespace {

// Descriptions made for the test from the system's, in a private database.
const vpty::TermEntries &entries() {
    static const vpty::TermEntries e(
        "vx-noel|xterm without erase to end of line,\n\tel@, use=xterm,\n"
        "vx-noso|xterm without standout,\n\tsmso@, rmso@, use=xterm,\n"
        "vx-nocup|vt100 without cursor addressing or clearing,\n"
        "\tcup@, clear@, use=vt100,\n");
    return e;
}

// Every row of the screen above the message line (which a redraw clears)
// with what its cells look like, runs of equal looks counted, and the
// cursor.
std::vector<std::string> snapshot(const vpty::Terminal &t) {
    std::vector<std::string> rows;
    for (int r = 0; r + 1 < t.rows(); ++r) {
        std::string looks;
        std::string last;
        int run = 0;
        for (int c = 0; c <= t.cols(); ++c) {
            const std::string look = c == t.cols() ? "" : std::string(t.reverse(r, c) ? "R" : "-") +
                                                              std::to_string(t.fg(r, c)) + "/" +
                                                              std::to_string(t.bg(r, c));
            if (look == last) {
                ++run;
                continue;
            }
            if (run > 0)
                looks += " " + std::to_string(run) + "x" + last;
            last = look;
            run = 1;
        }
        rows.push_back(t.row(r) + " |" + looks);
    }
    rows.push_back("cursor " + std::to_string(t.cursor_row()) + "," + std::to_string(t.cursor_col()));
    return rows;
}

// The keys of a session, with their weights.
struct Key {
    const char *bytes;
    int weight;
};
const Key keys[] = {
    {"a", 12}, {"x", 8}, {" ", 6}, {"\r", 6}, {"\x7f", 4},       // typing, a line break, rubout
    {"\x06", 4}, {"\x02", 4}, {"\x0e", 6}, {"\x10", 5},           // right, left, down, up
    {"\x01", 2}, {"\x05", 3}, {"\x04", 2}, {"\x0b", 2}, {"\x19", 2},   // line ends, delete, kill, yank
    {"\x16", 2}, {"\x1bv", 2}, {"\x1b<", 1}, {"\x1b>", 1},        // pages, the ends
    {"\x18" "2", 1}, {"\x18o", 2}, {"\x18" "1", 1}, {"\x18" "0", 1},   // windows
    {"\x1b" "30a", 1}, {"\t", 2},                                  // a run of letters: long lines
};

std::string randomkeys(std::mt19937 &gen, int n) {
    int total = 0;
    for (const Key &k : keys)
        total += k.weight;
    std::uniform_int_distribution<int> pick(0, total - 1);
    std::string out;
    for (int i = 0; i < n; ++i) {
        int w = pick(gen);
        for (const Key &k : keys) {
            if (w < k.weight) {
                out += k.bytes;
                break;
            }
            w -= k.weight;
        }
    }
    return out;
}

struct Case {
    const char *term;
    bool made;   // one of the descriptions made for the test
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.term; }

class Terminals : public ::testing::TestWithParam<Case> {};

TEST_P(Terminals, RandomSessionMatchesAFullRedraw) {
    const Case &c = GetParam();
    if (c.made && !entries().ok())
        GTEST_SKIP() << "no terminfo compiler";
    vpty::Options o;
    o.termname = c.term;
    if (c.made)
        o.env = {"TERMINFO=" + entries().dir()};
    std::string text;
    for (int i = 1; i <= 60; ++i)
        text += "line " + std::to_string(i) + (i % 7 == 0 ? std::string(100, '=') : "") + "\n";
    o.files = {{"f.txt", text}};
    o.args = {"f.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    ASSERT_NE(t.row(22).find("f.txt"), std::string::npos) << t.screen();
    std::mt19937 gen(20261224u);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int batch = 0; batch < 4; ++batch) {
            t.send(randomkeys(gen, 15));
            ASSERT_TRUE(t.settle());
        }
        const std::vector<std::string> shown = snapshot(t);
        t.send("\x0c");   // clear-and-redraw
        ASSERT_TRUE(t.settle());
        const std::vector<std::string> redrawn = snapshot(t);
        bool same = true;
        for (std::size_t r = 0; r < shown.size(); ++r) {
            EXPECT_EQ(shown[r], redrawn[r]) << "row " << r;
            same = same && shown[r] == redrawn[r];
        }
        ASSERT_TRUE(same);
    }
    if (std::string(c.term) == "vx-noso") {
        // The mode line is drawn without standout, as text alone.
        for (int col = 0; col < t.cols(); ++col)
            EXPECT_FALSE(t.reverse(22, col)) << col;
    }
    t.send("\x07\x18\x03");   // leave, the changes dropped
    if (t.settle(5000) && !t.exited())
        t.send("y");
    EXPECT_TRUE(t.wait_exit());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Terminals,
                         ::testing::Values(Case{"xterm", false}, Case{"xterm-256color", false},
                                           Case{"screen", false}, Case{"tmux-256color", false},
                                           Case{"linux", false}, Case{"vt100", false},
                                           Case{"vx-noel", true}, Case{"vx-noso", true}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name = info.param.term;
                             for (char &ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

TEST(Terminals, WithoutCursorAddressingIsRefused) {
    if (!entries().ok())
        GTEST_SKIP() << "no terminfo compiler";
    vpty::Options o;
    o.termname = "vx-nocup";
    o.env = {"TERMINFO=" + entries().dir()};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_NE(t.screen().find("This terminal doesn't have enough power to run velmora!"),
              std::string::npos)
        << t.screen();
}

}  // namespace
