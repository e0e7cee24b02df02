// On a real terminal: screens switched, listed and refused with their own
// windows and mode lines; the opener shown after a closing fence in C mode;
// and window colours set by name reaching the cells on terminals whose
// descriptions give colours only through "AF" and "AB".
#include <gtest/gtest.h>

#include <string>

#include "pty.h"

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

// The screen commands' own keys (A-F, A-C, ...) are not keys a terminal
// sends: they are bound to M-1 .. M-4 first, as a user would.
void bindscreens(Terminal &t) {
    const char *names[] = {"find-screen", "cycle-screens", "delete-screen", "list-screens",
                           "change-screen-size"};
    for (int i = 0; i < 5; ++i) {
        t.send("\x1bk");
        ASSERT_TRUE(t.settle());
        t.send(std::string(names[i]) + "\r");
        ASSERT_TRUE(t.settle());
        t.send(std::string("\x1b") + static_cast<char>('1' + i));
        ASSERT_TRUE(t.settle());
    }
}

std::string alt(char c) {
    const char digit = c == 'F' ? '1' : c == 'C' ? '2' : c == 'D' ? '3' : '4';
    return std::string("\x1b") + digit;
}

bool has_mode_line(const Terminal &t, int row) {
    return t.row(row).find("Velmora") != std::string::npos;
}

// A mode line above the bottom one: the screen shows two windows.
bool split(const Terminal &t) {
    for (int r = 1; r < 22; ++r)
        if (has_mode_line(t, r))
            return true;
    return false;
}

// The rows whose mode line is drawn as the current window's.
int current_mode_lines(const Terminal &t) {
    int n = 0;
    for (int r = 0; r < 23; ++r)
        n += t.row(r).find("== main ==") != std::string::npos;
    return n;
}

TEST(RealScreens, SwitchListAndRefuse) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    bindscreens(t);
    t.send("abc");
    ASSERT_TRUE(t.settle());
    t.send(alt('F'));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), "Find Screen:");
    t.send("Second\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), "[Switched to screen Second]");
    EXPECT_EQ(t.row(0), "abc");
    EXPECT_TRUE(has_mode_line(t, 22));
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 3);
    t.send("\x18" "2");   // two windows on this screen only
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(split(t)) << t.screen();
    struct Step {
        const char *name;
        bool split;
    };
    const Step steps[] = {{"MAIN", false}, {"Second", true}, {"MAIN", false}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        t.send(alt('C'));
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(23), std::string("[Switched to screen ") + s.name + "]");
        EXPECT_EQ(split(t), s.split);
        EXPECT_TRUE(has_mode_line(t, 22));
        EXPECT_EQ(t.row(0), "abc");
        // Only the current window's mode line is drawn with "=".
        EXPECT_EQ(current_mode_lines(t), 1);
    }
    t.send(alt('D'));
    ASSERT_TRUE(t.settle());
    t.send("MAIN\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), "%Can't delete current screen");
    t.send(alt('B'));
    ASSERT_TRUE(t.settle());
    const std::string shown = t.screen();
    EXPECT_NE(shown.find("Screen         Buffers"), std::string::npos) << shown;
    EXPECT_NE(shown.find("MAIN           main"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Second         main main"), std::string::npos) << shown;
    t.send(" ");
    ASSERT_TRUE(t.settle());
    // Deleting the other screen leaves this one as it was.
    t.send(alt('D'));
    ASSERT_TRUE(t.settle());
    t.send("Second\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "abc");
    EXPECT_FALSE(split(t));
    t.send(alt('C'));
    ASSERT_TRUE(t.settle());
    EXPECT_NE(t.row(23), "[Switched to screen Second]");
    quit(t);
}

// A screen of another size comes back drawn whole, with nothing left of the
// screen shown before it.
TEST(RealScreens, ScreensOfTwoSizes) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    bindscreens(t);
    t.send("main text");
    ASSERT_TRUE(t.settle());
    t.send(alt('F'));
    ASSERT_TRUE(t.settle());
    t.send("Small\r");
    ASSERT_TRUE(t.settle());
    t.send("\x15" "12\x1b" "5");   // 12 lines: mode line on row 10, messages on 11
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(has_mode_line(t, 10)) << t.screen();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        t.send(alt('C'));
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(23), "[Switched to screen MAIN]");
        EXPECT_TRUE(has_mode_line(t, 22));
        EXPECT_FALSE(has_mode_line(t, 10));
        EXPECT_EQ(t.row(11), "");
        t.send(alt('C'));
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(11), "[Switched to screen Small]");
        EXPECT_TRUE(has_mode_line(t, 10));
        EXPECT_EQ(t.row(0), "main text");
        for (int r = 12; r < 24; ++r)
            EXPECT_EQ(t.row(r), "") << r;
    }
    quit(t);
}

TEST(RealFence, ClosingFenceShowsItsOpener) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("\x18m");
    ASSERT_TRUE(t.settle());
    t.send("cmode\r");
    ASSERT_TRUE(t.settle());
    t.send("if (a");
    ASSERT_TRUE(t.settle());
    const std::size_t from = t.output().size();
    t.send(")");
    ASSERT_TRUE(t.settle());
    // The cursor went to the opener, then back after the typed fence.
    EXPECT_NE(t.output().find("\x1b[1;4H", from), std::string::npos);
    EXPECT_EQ(t.row(0), "if (a)");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 6);
    // goto-matching-fence from the closing fence.
    t.send("\x02\x1b\x06");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_col(), 3);
    quit(t);
}

TEST(RealColours, WindowColoursReachTheCells) {
    struct Case {
        const char *term;
        bool colours;
    };
    const Case cases[] = {
        {"xterm", true}, {"xterm-256color", true}, {"tmux", true}, {"linux", true},
        {"vt100", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        Options opt;
        opt.termname = c.term;
        Terminal t(opt);
        ASSERT_TRUE(t.settle());
        t.send("hello");
        ASSERT_TRUE(t.settle());
        t.send("\x18m");
        ASSERT_TRUE(t.settle());
        t.send("Red\r");   // a capital: the foreground
        ASSERT_TRUE(t.settle());
        t.send("\x18m");
        ASSERT_TRUE(t.settle());
        t.send("blue\r");   // else the background
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "hello");
        for (int col : {0, 4, 40}) {
            EXPECT_EQ(t.fg(0, col), c.colours ? 1 : -1) << col;
            EXPECT_EQ(t.bg(0, col), c.colours ? 4 : -1) << col;
        }
        // The mode line keeps the terminal's own colours (reversed); the
        // global colour reaches the window a split makes.
        EXPECT_EQ(t.fg(22, 0), -1);
        EXPECT_EQ(t.bg(22, 0), -1);
        EXPECT_TRUE(t.reverse(22, 0));
        t.send("\x1bm");
        ASSERT_TRUE(t.settle());
        t.send("Green\r");
        ASSERT_TRUE(t.settle());
        t.send("\x18" "2");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.fg(12, 0), c.colours ? 2 : -1);
        EXPECT_EQ(t.fg(0, 0), c.colours ? 1 : -1);
        quit(t);
    }
}

// With colours in use on xterm, which fills with the colour in force, a
// page still moves the rows it keeps with the scrolling region, and the
// screen shows the right lines.
TEST(RealColours, PagesStillScroll) {
    std::string text;
    // Long, different lines: moving one costs less than sending it again.
    const char *const words[] = {"alpha", "bravo", "delta", "echo", "golf", "hotel", "kilo"};
    for (int i = 1; i <= 100; ++i) {
        std::string line;
        for (int k = 0; line.size() < 60; ++k)
            line += std::string(words[(i * 5 + k * 3 + i * k) % 7]) + " ";
        text += line + std::to_string(i) + "\n";
    }
    Options opt;
    // Grey on black chosen by the user: real colours, sent as such.
    opt.files = {{"lines.txt", text}, {".velmorarc", "add-mode Grey\nadd-mode black\n"}};
    opt.args = {"lines.txt"};
    Terminal t(opt);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.fg(0, 0), 7);
    EXPECT_EQ(t.bg(0, 0), 0);
    const std::size_t from = t.output().size();
    t.send("\x16");
    ASSERT_TRUE(t.settle());
    EXPECT_NE(t.output().find("\x1b[1;22r", from), std::string::npos);
    EXPECT_EQ(t.row(0).substr(t.row(0).rfind(' ')), " 21");
    EXPECT_EQ(t.row(21).substr(t.row(21).rfind(' ')), " 42");
    EXPECT_EQ(t.bg(21, 30), 0);
    quit(t);
}

}  // namespace
