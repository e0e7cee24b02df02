// The macro debugger: stops before lines, its keys, tracking and the
// variable commands' display.
#include <gtest/gtest.h>

#include <string>

#include "macro.h"

using namespace macrotest;

namespace {

class DebugTest : public MacroTest {
protected:
    // How many times text was written to the terminal.
    static int shown(const std::string &text) {
        int n = 0;
        for (std::size_t at = headless::rec.output.find(text); at != std::string::npos;
             at = headless::rec.output.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(DebugTest, StopsBeforeEachLineAndShowsVariableCommands) {
    macbug = TRUE;
    headless::feed("    ");   // each line, and each set's display
    EXPECT_EQ(run("set %a 1\nset %b 2\n; a comment is not shown"), TRUE);
    EXPECT_EQ(shown("<<<test:set %a 1>>>"), 1);
    EXPECT_EQ(shown("<<<test:set %b 2>>>"), 1);
    EXPECT_EQ(shown("(((%a <- 1)))"), 1);
    EXPECT_EQ(shown("comment"), 0);
    EXPECT_EQ(uvar("b"), "2");
}

TEST_F(DebugTest, TheAbortKeyAbortsTheExecution) {
    macbug = TRUE;
    headless::feed("  \x07");   // line 1, its set, then abort at line 2
    EXPECT_EQ(run("set %a 1\nset %b 2"), FALSE);
    EXPECT_EQ(uvar("a"), "1");
    EXPECT_EQ(uvar("b"), "ERROR");
    EXPECT_EQ(msg(), "[Macro aborted] in < test> at line 2");
    // Aborting at the display of a set fails that command.
    headless::feed(" \x07");
    EXPECT_EQ(run("set %c 1"), FALSE);
}

TEST_F(DebugTest, TrackingShowsAValueWithEveryLine) {
    ASSERT_EQ(docmd("set %i 4"), TRUE);
    macbug = TRUE;
    headless::feed("t&add %i 1\r    ");
    EXPECT_EQ(run("set %i 10\nset %j 0"), TRUE);
    EXPECT_EQ(shown("<<<[=5]test:set %i 10>>>"), 1);
    EXPECT_EQ(shown("<<<[=11]test:set %j 0>>>"), 1);
    EXPECT_EQ(shown("%track"), 0);   // tracking does not stop on itself
}

TEST_F(DebugTest, OtherKeys) {
    // "?" lists the keys, "e" evaluates, an unknown key beeps, a mouse
    // event changes nothing, and ESC (meta-prefix) stops debugging.
    macbug = TRUE;
    headless::feed("?");
    headless::feed("e&add 2 3\rx");
    headless::feed("z");
    headless::feed_codes({0, 0x10, 5, 5, 'a'});
    headless::feed("\x1b");
    const int beeps = headless::rec.beeps;
    EXPECT_EQ(run("set %a 1\nset %b 2"), TRUE);
    EXPECT_GE(shown("(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug"), 1);
    EXPECT_EQ(shown(" = [5]"), 1);
    EXPECT_EQ(headless::rec.beeps, beeps + 1);
    EXPECT_EQ(macbug, FALSE);
    EXPECT_EQ(uvar("b"), "2");
    EXPECT_EQ(shown("<<<test:set %b 2>>>"), 0);
}

TEST_F(DebugTest, StepOverRunsAProcedureWithoutStops) {
    script("[proc]", "set %p 1\nset %q 2");
    macbug = TRUE;
    headless::feed("s  ");   // step over "proc", then the next line and its set
    EXPECT_EQ(run("proc\nset %after 1"), TRUE);
    EXPECT_EQ(shown("<<<[proc]:"), 0);
    EXPECT_EQ(shown("<<<test:set %after 1>>>"), 1);
    EXPECT_EQ(uvar("after"), "1");
    EXPECT_EQ(macbug, TRUE);
    // Setting "$debug" inside a buffer stops the lines after it; skipped
    // branches are not shown.
    macbug = FALSE;
    headless::rec.output.clear();
    headless::feed("    ");   // the set, "!if", the last line and its set
    EXPECT_EQ(run("set $debug TRUE\n!if FALSE\nset %never 1\n!endif\nset %z 1"), TRUE);
    EXPECT_EQ(shown("never"), 0);
    EXPECT_EQ(shown("<<<test:set %z 1>>>"), 1);
}

TEST_F(DebugTest, CommandKeysRunCommandsFromTheKeyboard) {
    macbug = TRUE;
    headless::feed("cset %fromc 7\r ");   // the typed set shows its display too
    headless::feed("  ");
    EXPECT_EQ(run("set %a 1"), TRUE);
    EXPECT_EQ(uvar("fromc"), "7");
}

}  // namespace
