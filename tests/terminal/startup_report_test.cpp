// What a new user meets first on a real terminal: a failing startup line's
// report held with its reason until a key, also when the startup file then
// asks to leave; the help file found beside the built program from any
// directory; the designed initial settings; a paste recorded into a
// keyboard macro; and text typed ahead into an empty buffer shown.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

constexpr const char *hold = "--- Press any key to Continue ---";

TEST(StartupReport, TheReasonIsShownWithTheReport) {
    // Without a file, and with one (whose reading shows a message of its
    // own before the report is shown again).
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "a file" : "no file");
        Options opt;
        opt.files = {{".velmorarc", "set $fillcol 60\nno-such-function-here\n"}, {"f.txt", "\n"}};
        if (file)
            opt.args = {"f.txt"};
        Terminal t(opt);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(23), hold);
        EXPECT_EQ(t.row(22), "%Macro Failed in < .velmorarc> at line 2");
        EXPECT_EQ(t.row(21), "[No such function]");
        // The key ends the hold; the window takes its rows back.
        t.send("x");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(21), "");
        EXPECT_NE(t.row(22).find("Velmora"), std::string::npos);
        EXPECT_EQ(t.screen().find("No such function"), std::string::npos);
        quit(t);
    }
}

TEST(StartupReport, AnExitFromTheStartupFileWaitsForTheHold) {
    Options opt;
    opt.files = {{".velmorarc",
                  "store-procedure broken\nno-such-function-here\n!endm\n"
                  "!force run broken\n0 exit-velmora\n"}};
    Terminal t(opt);
    ASSERT_TRUE(t.settle());
    ASSERT_FALSE(t.exited());
    EXPECT_EQ(t.row(23), hold);
    EXPECT_NE(t.row(22).find("%Macro Failed in < [broken]> at line 1"), std::string::npos) << t.screen();
    EXPECT_EQ(t.row(21), "[No such function]");
    t.send(" ");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(StartupReport, HelpIsFoundBesideTheProgram) {
    // The editor runs in a scratch home directory, away from the source
    // tree, before any "make install".
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("\x1b?");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.screen().find("[Help file is not online]"), std::string::npos);
    EXPECT_NE(t.screen().find("VELMORA HELP"), std::string::npos) << t.screen();
    quit(t);
}

TEST(StartupReport, FlickerStartsTrue) {
    Options opt;
    opt.files = {{".velmorarc", "insert-string $flicker\n"}};
    Terminal t(opt);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "TRUE");
    quit(t);
}

}  // namespace

namespace {

// A bracketed paste while a keyboard macro is recorded is part of the macro.
TEST(MacroPaste, APasteIsRecordedIntoAKeyboardMacro) {
    vpty::Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("\x18(");
    ASSERT_TRUE(t.settle());
    t.send("<\x1b[200~pasted \x18\x03text\x1b[201~>\r");
    ASSERT_TRUE(t.settle());
    t.send("\x18)");
    ASSERT_TRUE(t.settle());
    // Something else pasted meanwhile is not what the macro plays.
    t.send("\x1b[200~other\x1b[201~\r");
    ASSERT_TRUE(t.settle());
    t.send("\x18" "e");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "<pasted ^X^Ctext>");
    EXPECT_EQ(t.row(1), "other");
    EXPECT_EQ(t.row(2), "<pasted ^X^Ctext>");
    quit(t);
}

}  // namespace

namespace {

// Keys that arrive in one read into an empty buffer, ending at its end:
// the window shows the text above the point, before and after control-L.
TEST(TypedAhead, TextTypedAheadIntoAnEmptyBufferIsShown) {
    for (const char *keys : {"abc\rdef\x1b>", "\x1b[200~abc\rdef\x1b[201~\x1b>"}) {
        SCOPED_TRACE(keys);
        vpty::Terminal t;
        ASSERT_TRUE(t.settle());
        t.send(keys);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "abc");
        EXPECT_EQ(t.row(1), "def");
        t.send("\x0c");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "abc");
        EXPECT_EQ(t.cursor_row(), 2);
        quit(t);
    }
}

}  // namespace
