// What a shell command writes stays on the screen until the user has read
// it: after the child the editor restores its own terminal state without
// anything that clears the screen. Checked on the test emulator and under a
// real tmux server (its own socket and configuration, killed at the end),
// where the terminal's initialisation string clears the screen.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"
#include "tmux.h"

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

TEST(ChildScreen, OutputStaysUntilAKeyOnTheEmulator) {
    for (const char *termname : {"xterm", "xterm-256color", "screen"}) {
        SCOPED_TRACE(termname);
        Options opt;
        opt.termname = termname;
        Terminal t(opt);
        ASSERT_TRUE(t.settle());
        t.send("text above");
        ASSERT_TRUE(t.settle());
        t.send("\x18!");
        ASSERT_TRUE(t.settle());
        t.send("echo child-said-hi\r");
        ASSERT_TRUE(t.settle());
        EXPECT_NE(t.screen().find("child-said-hi"), std::string::npos) << t.screen();
        EXPECT_EQ(t.row(23), "[End]");
        // Nothing after the child's output clears the screen or resets the
        // terminal.
        const std::string after = t.output().substr(t.output().rfind("child-said-hi"));
        for (const char *clearing : {"\x1b[?3l", "\x1b[?3;4l", "\x1b[!p", "\x1b" "c", "\x1b[2J"})
            EXPECT_EQ(after.find(clearing), std::string::npos) << clearing;
        // The key brings the editor's screen back.
        t.send(" ");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "text above");
        quit(t);
    }
}

// ---- Under a real tmux ----

TEST(ChildScreen, OutputStaysUntilAKeyUnderTmux) {
    if (!vtmux::available())
        GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    for (const char *termname : {"xterm-256color", "screen"}) {
        SCOPED_TRACE(termname);
        vtmux::Tmux tm;
        ASSERT_TRUE(tm.start(termname));
        ASSERT_TRUE(tm.await("Velmora")) << tm.pane();
        tm.text("text above");
        ASSERT_TRUE(tm.await("text above")) << tm.pane();
        tm.keys("C-x !");
        ASSERT_TRUE(tm.await("\n!")) << tm.pane();
        tm.text("echo child-said-hi");
        tm.keys("Enter");
        ASSERT_TRUE(tm.await("[End]")) << tm.pane();
        const std::string shown = tm.pane();
        EXPECT_NE(shown.find("child-said-hi"), std::string::npos) << shown;
        // A key brings the editor's own screen back.
        tm.keys("Space");
        ASSERT_TRUE(tm.await("text above")) << tm.pane();
        EXPECT_EQ(tm.pane().find("child-said-hi"), std::string::npos) << tm.pane();
        tm.keys("C-x C-c");
        ASSERT_TRUE(tm.await("Modified buffers exist"));
        tm.keys("y");
    }
}

}  // namespace
