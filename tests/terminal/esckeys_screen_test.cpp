// Keys as real terminals send them, through the built editor: the one wait
// after a lone ESC and "$esctime", modified and VT220 keys that type
// nothing, and the keys of a real tmux server with TERM=xterm-256color.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <termios.h>

#include "pty.h"
#include "tmux.h"

namespace {

using vpty::Terminal;

bool timed(const Terminal &t) { return t.modes().c_cc[VTIME] != 0; }

// A lone ESC ends a search pattern after one wait of "$esctime" (set in
// the startup file): the editor waits in timed mode, does nothing yet, and
// acts once that wait is over, not after a second one.
TEST(EscKeys, ALoneEscapeIsActedOnAfterOneWait) {
    vpty::Options o;
    o.files = {{".velmorarc", "set $esctime 2000\n"}};
    Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x13zz");
    ASSERT_TRUE(t.settle());
    const std::string prompt = t.row(t.rows() - 1);
    const auto sent = std::chrono::steady_clock::now();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for([&] { return timed(t); }, 5000));
    EXPECT_EQ(t.row(t.rows() - 1), prompt);   // still the prompt: nothing done yet
    ASSERT_TRUE(t.wait_for([&] { return !timed(t); }, 10000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent).count();
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 3900);   // two waits would be at least 4000
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 1).rfind("Not found", 0), 0u) << t.row(t.rows() - 1);
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// With "-i$esctime 10" the ESC that ends a pattern needs no key after it,
// and ESC typed slowly before a key is still the meta prefix.
TEST(EscKeys, AShortWaitFromTheCommandLine) {
    vpty::Options o;
    o.args = {"-i$esctime", "10"};
    Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x13zz\x1b");
    ASSERT_TRUE(t.wait_for([&] { return t.row(t.rows() - 1).rfind("Not found", 0) == 0; }, 5000))
        << t.row(t.rows() - 1);
    t.send("\x1b");
    ASSERT_TRUE(t.settle());
    ASSERT_TRUE(t.wait_for([&] { return !timed(t); }, 5000));
    t.send("5");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 1), "Arg: 5");
    t.send("\x07\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// Keys the xterm entry does not list reach their commands or nothing, and
// none of their bytes is typed: control-left is previous-word, tmux's Home
// is beginning-of-file; a focus report and unknown keys leave the text.
TEST(EscKeys, KeysOutsideTheEntryTypeNothing) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("one two three");
    t.send("\x1b[1;5D" "X");            // FN^B previous-word
    t.send("\x1b[1~" "Y");              // FN< beginning-of-file
    t.send("\x1b[I\x1b[O\x1b[99~\x1b[1;5X\x1b[25~");
    t.send("\x1b[1;5C" "Z");            // FN^F next-word
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "Yone Ztwo Xthree");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
}

// ---- A real tmux server ----

// Under tmux with TERM=xterm-256color, tmux sends Home and End as CSI 1~
// and CSI 4~, which that entry does not list; they move the point and type
// nothing, like the modified cursor keys.
TEST(EscKeys, TmuxKeysWithTheXtermEntry) {
    if (!vtmux::available())
        GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    vtmux::Tmux mux("set -g default-terminal xterm-256color\nset -g status off\n");
    ASSERT_TRUE(mux.ok());
    ASSERT_TRUE(mux.start("xterm-256color", vtmux::shq("-i$esctime") + " 50"));
    ASSERT_TRUE(mux.wait_for([](const std::string &s) { return s.find("main") != std::string::npos; }, 10000))
        << mux.pane();
    mux.keys("'one two three' C-Left X Home Y End Z");
    auto first_row = [](const std::string &s) { return s.substr(0, s.find('\n')); };
    EXPECT_TRUE(mux.wait_for([&](const std::string &s) { return first_row(s) == "Yone two Xthree"; }, 10000))
        << mux.pane();
    // End is end-of-file: the Z goes on the line after the last.
    EXPECT_TRUE(mux.wait_for([](const std::string &s) { return s.find("\nZ") != std::string::npos; }, 10000))
        << mux.pane();
    mux.keys("C-x C-c y");
}

}  // namespace
