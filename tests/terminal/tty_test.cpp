// The editor on a real (pseudo-)terminal: raw mode and its restoration on
// every way out, the start-up refusals, the escape-sequence timeout, keys
// arriving as key codes and terminal size changes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "pty.h"
#include "terminfo.h"

namespace {

using vpty::Terminal;

// Describes how two sets of line settings differ ("" when they do not).
std::string differences(const struct termios &a, const struct termios &b) {
    std::string d;
    auto flag = [&](const char *name, tcflag_t x, tcflag_t y) {
        if (x != y)
            d += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
    };
    flag("iflag", a.c_iflag, b.c_iflag);
    flag("oflag", a.c_oflag, b.c_oflag);
    flag("cflag", a.c_cflag, b.c_cflag);
    flag("lflag", a.c_lflag, b.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            d += "cc[" + std::to_string(i) + "]; ";
    return d;
}

int count(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

constexpr const char *KEYPAD_ON = "\x1b[?1h\x1b=";
constexpr const char *KEYPAD_OFF = "\x1b[?1l\x1b>";

TEST(Tty, RawModeWhileRunning) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    const struct termios before = t.modes_before();
    const struct termios now = t.modes();
    ASSERT_NE(before.c_iflag & IXON, 0u);
    ASSERT_NE(before.c_iflag & IXOFF, 0u);
    EXPECT_EQ(now.c_iflag & (INLCR | IGNCR | ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(now.c_lflag & (ISIG | ICANON | ECHO), 0u);
    EXPECT_EQ(now.c_oflag, before.c_oflag);   // output processing as found
    EXPECT_EQ(now.c_cc[VMIN], 1);
    EXPECT_EQ(now.c_cc[VTIME], 0);
    EXPECT_NE(t.output().find(KEYPAD_ON), std::string::npos);
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
}

TEST(Tty, EveryExitPutsTheTerminalBack) {
    struct Case {
        const char *what;
        const char *keys;   // nullptr: the signal ends it
        int sig;
        int status;         // -1: any failure status
    };
    const Case cases[] = {
        {"exit-velmora", "\x18\x03", 0, 0},
        {"exit-velmora with an argument", "\x15" "7\x18\x03", 0, 7},
        {"changed buffer, leave anyway", "a\x18\x03y", 0, 0},
        {"termination signal", nullptr, SIGTERM, 128 + SIGTERM},
        {"hang-up signal", nullptr, SIGHUP, 128 + SIGHUP},
        {"segmentation fault", nullptr, SIGSEGV, -1},
        {"quit signal", nullptr, SIGQUIT, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t;
        ASSERT_TRUE(t.settle());
        if (c.keys != nullptr)
            t.send(c.keys);
        else
            t.signal(c.sig);
        ASSERT_TRUE(t.wait_exit());
        if (c.status >= 0)
            EXPECT_EQ(t.exit_status(), c.status);
        else
            EXPECT_NE(t.exit_status(), 0);
        EXPECT_EQ(differences(t.modes(), t.modes_before()), "");
        // The keypad mode is left on the ways out that go through the editor.
        if (c.sig == 0 || c.sig == SIGTERM || c.sig == SIGHUP) {
            EXPECT_NE(t.output().rfind(KEYPAD_OFF), std::string::npos);
        }
    }
}

TEST(Tty, LostTerminalEndsTheEditor) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("abc");
    ASSERT_TRUE(t.settle());
    t.hangup();
    ASSERT_TRUE(t.wait_exit());
    EXPECT_NE(t.exit_status(), 0);
}

TEST(Tty, FlowControlKeysReachTheEditor) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    // C-q quotes the next key: C-a goes into the text and shows as ^A. A
    // terminal that kept flow control would have swallowed the C-q.
    t.send("\x11\x01");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "^A");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 2);
    // C-s starts a search, whatever it shows, it shows on the message line.
    EXPECT_EQ(t.row(t.rows() - 1), "");
    t.send("\x13");
    ASSERT_TRUE(t.settle());
    EXPECT_NE(t.row(t.rows() - 1), "");
    t.send("\x07");
    ASSERT_TRUE(t.settle());
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(Tty, StartupRefusals) {
    struct Case {
        const char *what;
        bool unset_term;
        const char *termname;
        std::vector<std::string> env;
        const char *message;
    };
    const Case cases[] = {
        {"no TERM", true, "", {}, "Environment variable TERM not defined!\n"},
        {"unknown terminal", false, "no-such-terminal", {}, "Unknown terminal type no-such-terminal!\n"},
        // A TERM that would set the window title is shown, never obeyed.
        {"hostile TERM", false, "x\x1b]2;PWNED\a", {}, "Unknown terminal type x^[]2;PWNED^G!\n"},
        {"too few lines", false, "xterm", {"LINES=3"}, "Screen size is too small!\n"},
        {"too few columns", false, "xterm", {"COLUMNS=2"}, "Screen size is too small!\n"},
        {"no cursor addressing, no clear", false, "dumb", {}, "This terminal doesn't have enough power to run velmora!\n"},
        {"not a terminal", false, "xterm", {"LINES=4"}, "Cannot TCGETA: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vpty::Options o;
        o.unset_term = c.unset_term;
        o.termname = c.termname;
        o.env = c.env;
        const vpty::Plain r = vpty::run_plain(o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.substr(0, std::strlen(c.message)), c.message);
    }
    vpty::Options o;
    const vpty::Plain r = vpty::run_plain(o);
    EXPECT_NE(r.out.find("Cannot open terminal\n"), std::string::npos);
}

TEST(Tty, TerminalSizeLimits) {
    {
        vpty::Options o;
        o.rows = 3;
        Terminal t(o);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_status(), 1);
        EXPECT_NE(t.output().find("Screen size is too small!"), std::string::npos);
        EXPECT_EQ(differences(t.modes(), t.modes_before()), "");
    }
    {
        vpty::Options o;
        o.rows = 4;
        Terminal t(o);
        ASSERT_TRUE(t.settle());
        t.send("\x18\x03");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_status(), 0);
    }
}

TEST(Tty, LoneEscapeIsTheMetaPrefixAfterHalfASecond) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    const auto sent = std::chrono::steady_clock::now();
    t.send("\x1b");
    // The editor waits for the rest of a sequence with a time limit, and
    // goes back to waiting without one only when that has passed.
    ASSERT_TRUE(t.wait_for([&] { return t.modes().c_cc[VTIME] != 0; }, 5000));
    ASSERT_TRUE(t.wait_for([&] { return t.modes().c_cc[VTIME] == 0; }, 5000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent).count();
    EXPECT_GE(waited, 450);
    ASSERT_TRUE(t.settle());
    t.send("5");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 1), "Arg: 5");
    t.send("\x07\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(Tty, KeysArriveAsKeyCodes) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    std::size_t mark = t.output().size();
    // Cursor up, down, left and right in keypad mode move the point quietly
    // (no beep, no message), even at the edges of the buffer; taken byte by
    // byte they would be unbound meta keys.
    t.send("\x1bOA\x1bOB\x1bOD\x1bOC");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.output().find('\a', mark), std::string::npos);
    EXPECT_EQ(t.row(t.rows() - 1), "");
    // An unbound function key is one key: one beep, one message.
    mark = t.output().size();
    t.send("\x1bOP");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(count(t.output().substr(mark), "\a"), 1);
    EXPECT_EQ(t.row(t.rows() - 1), "[Key not bound]");
    // A typed NUL is the one key control-space (unbound by default), not a
    // character of the text and not the start of a longer coded key.
    t.send("\x07");
    ASSERT_TRUE(t.settle());
    mark = t.output().size();
    t.send(std::string(1, '\0'));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(count(t.output().substr(mark), "\a"), 1);
    EXPECT_EQ(t.row(t.rows() - 1), "[Key not bound]");
    EXPECT_EQ(t.row(0), "");
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(Tty, ResizeDuringAPromptKeepsTheReply) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("\x18" "both");   // select-buffer, reply begun
    ASSERT_TRUE(t.settle());
    const int row = t.cursor_row();
    const std::string prompt = t.row(row);
    ASSERT_EQ(prompt.substr(prompt.size() - 3), "oth");
    EXPECT_EQ(t.cursor_col(), static_cast<int>(prompt.size()));
    for (const auto &[rows, cols] : {std::pair{30, 100}, std::pair{20, 60}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        t.resize(rows, cols);
        ASSERT_TRUE(t.settle());
        // Shown again after the redraw, the cursor after the reply so far.
        EXPECT_EQ(t.row(t.cursor_row()), prompt);
        EXPECT_EQ(t.cursor_col(), static_cast<int>(prompt.size()));
    }
    t.send("er\r");
    ASSERT_TRUE(t.settle());
    EXPECT_NE(t.screen().find("== other =="), std::string::npos);
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(differences(t.modes(), t.modes_before()), "");
}

}  // namespace

namespace {

// Terminal entries made for the test, compiled into a private database.
constexpr const char *entry_source =
    "vl-clear|clear only,\n\tcols#80, lines#24, clear=\\E[H\\E[2J,\n"
    "vl-cmup|motion and up,\n\tcols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH, cuu1=\\E[A,\n"
    "vl-cm|motion only,\n\tcols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH,\n"
    "vl-four|four lines,\n\tcols#80, lines#4, clear=\\E[H\\E[2J,\n"
    "vl-three|three lines,\n\tcols#80, lines#3, clear=\\E[H\\E[2J,\n";

TEST(Tty, WhatATerminalNeeds) {
    const vpty::TermEntries entries(entry_source);
    if (!entries.ok())
        GTEST_SKIP() << "no terminfo compiler";
    struct Case {
        const char *termname;
        const char *message;   // the first line printed
    };
    // Standard input is not a terminal here, so an accepted entry gets as
    // far as "Cannot open terminal".
    const Case cases[] = {
        {"vl-clear", "Cannot TCGETA"},
        {"vl-cmup", "Cannot TCGETA"},
        {"vl-cm", "This terminal doesn't have enough power to run velmora!\n"},
        {"vl-four", "Cannot TCGETA"},
        {"vl-three", "Screen size is too small!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.termname);
        vpty::Options o;
        o.termname = c.termname;
        o.env = {"TERMINFO=" + entries.dir()};
        const vpty::Plain r = vpty::run_plain(o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.substr(0, std::strlen(c.message)), c.message);
    }
}

}  // namespace

namespace {

TEST(Tty, ReadErrorEndsWithItsMessage) {
    vpty::Options o;
    const vpty::Plain r = vpty::run_lost_input(o, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("** Horrible read error occured **\n"), std::string::npos);
}

}  // namespace

namespace {

// Stopped and continued, the editor takes raw mode again and redraws what
// another program may have written over meanwhile, whatever that program did
// to the terminal's settings.
TEST(Tty, StopAndContinue) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("abc");
    ASSERT_TRUE(t.settle());
    const std::string mode_line = t.row(t.rows() - 2);
    t.signal(SIGSTOP);
    ASSERT_TRUE(t.wait_for([&] { return t.state() == 'T'; }, 10000));
    t.scribble("\x1b[H\x1b[2Jshell output");
    t.set_modes(t.modes_before());
    t.signal(SIGCONT);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.modes().c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.row(0), "abc");
    EXPECT_EQ(t.row(t.rows() - 2), mode_line);
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 3);
    // A stop request that cannot stop it (nothing could continue it here,
    // its process group having no parent in the session) leaves it working.
    t.signal(SIGTSTP);
    t.send("d");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.row(0), "abcd");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(differences(t.modes(), t.modes_before()), "");
}

}  // namespace
