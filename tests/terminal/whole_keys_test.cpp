// Mouse reports and function keys arriving whole on a real terminal: the
// wheel scrolls the window under the pointer (also while a reply is being
// typed) and types nothing; and the holds that wait for any key (after a
// shell command, after a failing startup line) end on one whole key, none of
// whose bytes then runs as keys of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.h"

namespace {

// An SGR report of button b at screen row r, column c (0-based); the X10
// form of the same press.
std::string report(int b, int r, int c, bool release = false) {
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(c + 1) + ";" +
           std::to_string(r + 1) + (release ? "m" : "M");
}
std::string x10(int b, int r, int c) {
    return std::string("\x1b[M") + static_cast<char>(b + 32) + static_cast<char>(c + 33) +
           static_cast<char>(r + 33);
}
constexpr int UP = 64;     // the wheel's buttons in a report
constexpr int DOWN = 65;

std::vector<std::string> numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back("line " + std::to_string(i) + " of the long file");
    return lines;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    return text;
}

// The rows [first, first + n) of the screen show the file from line top
// (0-based) on.
void shows_from(const vpty::Terminal &t, int first, int n, const std::vector<std::string> &lines,
                int top) {
    for (int r = 0; r < n; ++r) {
        const std::size_t at = static_cast<std::size_t>(top + r);
        EXPECT_EQ(t.row(first + r), at < lines.size() ? lines[at] : "")
            << "row " << first + r << "\n" << t.screen();
    }
}

bool mode_line(const vpty::Terminal &t, int r) {
    return t.row(r).find(" Velmora ") == 4 && t.reverse(r, 0);
}

// Leaving asks nothing: no text was changed.
void leave_unchanged(vpty::Terminal &t) {
    t.send("\x18\x03");
    if (t.settle() && !t.exited()) {
        ADD_FAILURE() << "the text was changed:\n" << t.screen();
        t.send("y");
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

vpty::Options on_files(const std::string &text, std::vector<std::string> env = {}) {
    vpty::Options o;
    o.files = {{"f.txt", text}, {"g.txt", "other text\n"}};
    o.args = {"-m", "f.txt"};
    o.env = std::move(env);
    return o;
}

// Two windows on 24 rows: the upper shows rows 0 to 9 (mode line 10), the
// lower rows 11 to 21 (mode line 22); the message line is row 23.
constexpr int UPPER = 0;
constexpr int UPPER_ROWS = 10;
constexpr int LOWER = 11;
constexpr int LOWER_ROWS = 11;

TEST(Wheel, ScrollsTheWindowUnderThePointerThreeLinesANotch) {
    const std::vector<std::string> lines = numbered(120);
    vpty::Terminal t(on_files(joined(lines)));
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2");
    ASSERT_TRUE(t.settle());
    ASSERT_TRUE(mode_line(t, 10) && mode_line(t, 22)) << t.screen();
    struct Step {
        const char *what;
        std::string keys;
        int upper;   // the first line each window shows afterwards
        int lower;
    };
    const Step steps[] = {
        {"down over the lower window", report(DOWN, 15, 5), 0, 3},
        {"down on its last text row", report(DOWN, 21, 79), 0, 6},
        {"the X10 form", x10(DOWN, 12, 0), 0, 9},
        {"two notches in one burst", report(DOWN, 11, 3) + report(DOWN, 11, 3), 0, 15},
        {"up over the lower window", report(UP, 18, 40), 0, 12},
        {"down over the upper window", report(DOWN, 0, 0), 3, 12},
        {"down again, the upper's last row", report(DOWN, 9, 10), 6, 12},
        {"up over the upper window", report(UP, 4, 4), 3, 12},
        // A mode line belongs to the window above it.
        {"over the upper's mode line", report(DOWN, 10, 30), 6, 12},
        {"over the lower's mode line", report(UP, 22, 30), 6, 9},
        {"over the message line: nothing", report(DOWN, 23, 1) + report(UP, 23, 79), 6, 9},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        t.send(s.keys);
        ASSERT_TRUE(t.settle());
        shows_from(t, UPPER, UPPER_ROWS, lines, s.upper);
        shows_from(t, LOWER, LOWER_ROWS, lines, s.lower);
        EXPECT_EQ(t.row(23), "");
    }
    leave_unchanged(t);
}

TEST(Wheel, ANotchAtAPromptScrollsAndTypesNothing) {
    const std::vector<std::string> lines = numbered(60);
    vpty::Terminal t(on_files(joined(lines)));
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2");
    ASSERT_TRUE(t.settle());
    t.send("\x18\x06");   // find-file
    ASSERT_TRUE(t.settle());
    const std::string prompt = t.row(23);
    ASSERT_EQ(prompt.rfind("Find file", 0), 0u) << prompt;
    t.send(report(DOWN, 14, 8) + x10(DOWN, 2, 8));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), prompt);
    EXPECT_EQ(t.cursor_row(), 23);   // the reply goes on where it was
    shows_from(t, UPPER, UPPER_ROWS, lines, 3);
    shows_from(t, LOWER, LOWER_ROWS, lines, 3);
    t.send("g.txt\r");
    ASSERT_TRUE(t.settle());
    // The name is the one typed: the other file is read into the window.
    EXPECT_EQ(t.row(0), "other text") << t.screen();
    t.send("\x18" "b\r");   // back to f.txt, still unchanged
    ASSERT_TRUE(t.settle());
    shows_from(t, UPPER, UPPER_ROWS, lines, 3);
    leave_unchanged(t);
}

// The keys that end a hold, each sent in one burst as the terminal sends it.
struct HoldKey {
    const char *what;
    std::string keys;
    bool utf8;   // on a UTF-8 terminal
};
std::vector<HoldKey> holdkeys() {
    return {
        {"a wheel notch", report(DOWN, 0, 2), false},
        {"the wheel, X10 form", x10(UP, 5, 2), false},
        {"a left press", report(0, 0, 3), false},
        {"a right press", report(2, 0, 3), false},
        {"F5", "\x1b[15~", false},
        {"Home", "\x1bOH", false},
        {"control-Home", "\x1b[1;5H", false},
        {"control-space, a NUL", std::string(1, '\0'), false},
        {"a letter", "q", false},
        {"a UTF-8 character", "\xc3\xa9", true},
    };
}

std::vector<std::string> utf8env(bool on) {
    if (on)
        return {"LANG=C.UTF-8"};
    return {};
}

TEST(Holds, TheEndOfAShellCommandEndsOnOneWholeKey) {
    for (const HoldKey &k : holdkeys()) {
        SCOPED_TRACE(k.what);
        vpty::Terminal t(on_files("line one\n", utf8env(k.utf8)));
        ASSERT_TRUE(t.settle());
        t.send("\x18!true\r");
        ASSERT_TRUE(t.settle());
        ASSERT_EQ(t.row(23), "[End]") << t.screen();
        t.send(k.keys);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "line one") << t.screen();
        EXPECT_EQ(t.row(1), "");
        EXPECT_EQ(t.row(23), "");
        leave_unchanged(t);
    }
}

TEST(Holds, AStartupReportEndsOnOneWholeKey) {
    for (const HoldKey &k : holdkeys()) {
        SCOPED_TRACE(k.what);
        vpty::Options o = on_files("line one\n", utf8env(k.utf8));
        o.files.push_back({".velmorarc", "no-such-function-here\n"});
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        ASSERT_EQ(t.row(23), "--- Press any key to Continue ---") << t.screen();
        t.send(k.keys);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "line one") << t.screen();
        EXPECT_EQ(t.row(1), "");
        EXPECT_EQ(t.row(23), "");
        leave_unchanged(t);
    }
}

}  // namespace
