// The display on many kinds of terminal: for each description, a session of
// random keys (typing, motion, kills and yanks, windows split and joined,
// pages, long lines) leaves on the screen what the test itself lays out
// from the text the editor saves (each window a run of the file's lines,
// shifted and cut as the window's mode line says, the mode lines spelt
// out), and exactly what a full redraw then draws, cell by cell with
// attributes and colours, with the cursor in the same place. Besides the
// usual descriptions, a terminal without erase-to-end-of-line and one
// without standout are made for the test; a terminal without cursor
// addressing (nor clearing) is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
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

// ---- The screen as the test lays it out ----

std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A line of the file as a text row: tabs to the next multiple of 8 (the
// session types nothing else that is not printable), the columns from
// first on; when the line goes on past the row's last column, that column
// shows "$".
std::string laidout(const std::string &line, int first, int cols) {
    std::string wide;
    for (const char c : line) {
        if (c == '\t')
            wide.append(8 - wide.size() % 8, ' ');
        else
            wide += c;
    }
    std::string row = first < static_cast<int>(wide.size()) ? wide.substr(static_cast<std::size_t>(first)) : "";
    if (static_cast<int>(row.size()) > cols)
        row = row.substr(0, static_cast<std::size_t>(cols - 1)) + "$";
    return rstrip(row);
}

// The mode line of a window on the saved, unchanged f.txt.
std::string modeline(char fill, const std::string &version, int first, int cols) {
    const std::string f(1, fill);
    std::string row = f + f + f + f + " Velmora " + version + " " +
                      (first > 0 ? "[<" + std::to_string(first) + "]" : "") + "() " + f + f +
                      " f.txt " + f + f + " File: f.txt ";
    row.append(row.size() < static_cast<std::size_t>(cols) ? cols - row.size() : 0, fill);
    return rstrip(row);
}

std::vector<std::string> file_lines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Checks every window of the screen against the file's lines: its mode
// line spelt out, its text rows the lines from some line on (blank past
// the end), shifted by the columns its mode line shows; exactly one
// window is current and holds the cursor. other: the fill character of the
// windows that are not current. Returns the largest shift seen.
int expect_laid_out(const vpty::Terminal &t, const std::vector<std::string> &lines, char other) {
    static const std::regex mode("^(.)\\1\\1\\1 Velmora (\\S+) (\\[<([0-9]+)\\])?\\(");
    int top = 0;
    int current = 0;
    int widest = 0;
    for (int r = 0; r + 1 < t.rows(); ++r) {
        std::smatch m;
        const std::string row = t.row(r);
        if (!std::regex_search(row, m, mode))
            continue;
        SCOPED_TRACE("window with its mode line on row " + std::to_string(r) + "\n" + t.screen());
        const char fill = m[1].str()[0];
        const int first = m[4].matched ? std::stoi(m[4].str()) : 0;
        EXPECT_TRUE(fill == '=' || fill == other) << row;
        EXPECT_EQ(row, modeline(fill, m[2].str(), first, t.cols()));
        if (fill == '=') {
            ++current;
            EXPECT_GE(t.cursor_row(), top);
            EXPECT_LT(t.cursor_row(), r);
            EXPECT_LT(t.cursor_col(), t.cols() - 1);   // never the last column
        }
        bool some = false;
        for (std::size_t k = 0; k <= lines.size() && !some; ++k) {
            bool all = true;
            for (int i = top; i < r && all; ++i) {
                const std::size_t n = k + static_cast<std::size_t>(i - top);
                all = t.row(i) == (n < lines.size() ? laidout(lines[n], first, t.cols()) : "");
            }
            some = all;
        }
        EXPECT_TRUE(some) << "rows " << top << " to " << r - 1 << " are no run of the file's lines";
        top = r + 1;
        widest = first > widest ? first : widest;
    }
    EXPECT_EQ(top, t.rows() - 1) << "the last mode line is not above the message line\n" << t.screen();
    EXPECT_EQ(current, 1) << t.screen();
    return widest;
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
    // Every third line runs past the right edge after a tab, in digits, so
    // that where it is cut shows.
    std::string digits;
    for (int i = 0; i < 12; ++i)
        digits += "0123456789";
    for (int i = 1; i <= 60; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? "\t" + digits : "") + "\n";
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
        // Saved, the text is known to the test as the editor holds it.
        t.send("\x18\x13");
        ASSERT_TRUE(t.settle());
        const std::vector<std::string> lines = file_lines(t.home() + "/f.txt");
        ASSERT_EQ(t.row(t.rows() - 1), "[Wrote " + std::to_string(lines.size()) + " lines]");
        (void)expect_laid_out(t, lines, std::string(c.term) == "vx-noso" ? '-' : ' ');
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
    // The end of a long line: the window shifts, by what its mode line
    // says. Nothing changed since the last save.
    t.send("\x1b>\x10\x05");   // the last line, 60, is long
    ASSERT_TRUE(t.settle());
    EXPECT_GT(expect_laid_out(t, file_lines(t.home() + "/f.txt"), std::string(c.term) == "vx-noso" ? '-' : ' '), 0)
        << t.screen();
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
