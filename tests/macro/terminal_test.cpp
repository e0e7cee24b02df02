// The macro language in a real terminal: an endless startup loop stopped
// by the abort key, and command lines typed at M-^X and M-X.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"

namespace {

bool onscreen(const vpty::Terminal &t, const std::string &text) {
    return t.screen().find(text) != std::string::npos;
}

TEST(MacroTerminal, TheAbortKeyStopsAnEndlessStartupLoop) {
    vpty::Options o;
    o.files = {{".velmorarc", "set %i 0\n!while TRUE\n  set %i &add %i 1\n!endwhile\n"}};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.started());
    t.send("\x07");
    ASSERT_TRUE(t.wait_for([&] { return onscreen(t, "--- Press any key to Continue ---"); }, 20000))
        << t.screen();
    t.send(" ");
    ASSERT_TRUE(t.settle());
    // The loop ran, and its variable is gone with nothing else broken.
    t.send("\x18g%i\r");   // ^XG display
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(onscreen(t, "%i = ")) << t.screen();
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// A failing startup file with a file to edit: reading the file must not
// write over the report of the failing line before the user has seen it.
TEST(MacroTerminal, AStartupFailureStaysInSightWhenAFileIsRead) {
    vpty::Options o;
    o.files = {{".velmorarc", "set %x 1\nno-such-command\n"}, {"notes.txt", "first\nsecond\n"}};
    o.args = {"notes.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for([&] { return onscreen(t, "--- Press any key to Continue ---"); }, 20000))
        << t.screen();
    EXPECT_TRUE(onscreen(t, "%Macro Failed in < .velmorarc> at line 2")) << t.screen();
    t.send(" ");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "first");
    EXPECT_EQ(t.row(1), "second");
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(MacroTerminal, CommandLinesTypedAtThePrompts) {
    vpty::Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("\x1b\x18");   // M-^X execute-command-line
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), ":");
    t.send("set %z &add 40 2\r");
    ASSERT_TRUE(t.settle());
    t.send("\x1bx");   // M-X with completion
    ASSERT_TRUE(t.settle());
    t.send("displ\t");
    ASSERT_TRUE(t.settle());
    t.send("%z\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), "%z = 42") << t.screen();
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
}

}  // namespace
