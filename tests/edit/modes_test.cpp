// Modes, colours, fences and the small commands: buffer-position, the four
// mode commands with colour names, goto-matching-fence, the fence shown after
// a closing fence in C mode, insert-string and overwrite-string, and the
// message-line commands.
#include <gtest/gtest.h>

#include <string>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/random.h"
#include "headless.h"

using namespace headless;
using namespace edit;

namespace {

// Runs fn with the keys of its reply waiting in the script.
int answer(CmdFn fn, const char *reply, int f = FALSE, int n = 1) {
    // Both the queue and the read index are reset, so the command reads the reply from its first
    // key even if an earlier case left keys unread.
    rec.keys.clear();
    rec.next = 0;
    feed(reply);
    return fn(f, n);
}

class ModesTest : public EditorTest {
protected:
    // The tests here write the global modes and colours directly or through the commands, so these
    // go back to no modes and colour 7 on 0 before the next test.
    void TearDown() override {
        gmode = 0;
        gfcolor = 7;
        gbcolor = 0;
        EditorTest::TearDown();
    }
};

TEST_F(ModesTest, BufferPosition) {
    struct Case {
        const char *text;
        const char *shown;
    };
    // The line total counts the end of the buffer as a line, so two lines of text give 3. The
    // percentage is cut, not rounded: with "ab\nc" before the point, 4 of 6 characters is 66%. An
    // empty buffer gives 0% although its total is zero. In the last row the tab reaches column 8,
    // "a" makes 9, and the control character takes two more, for a width of 11.
    const Case cases[] = {
        {"|", "Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xD"},
        {"ab|\ncd\n", "Line 1/3 Col 2/2 Char 2/6 (33%) char = 0xD"},
        {"ab\nc|d\n", "Line 2/3 Col 1/2 Char 4/6 (66%) char = 0x64"},
        {"ab\ncd\n|", "Line 3/3 Col 0/0 Char 6/6 (100%) char = 0xD"},
        {"\ta|\x01\n", "Line 1/2 Col 9/11 Char 2/4 (50%) char = 0x1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        put(c.text);
        const std::string before = shown();
        EXPECT_EQ(showcpos(FALSE, 1), TRUE);
        EXPECT_EQ(message(), c.shown);
        EXPECT_EQ(shown(), before);
    }
}

TEST_F(ModesTest, AddAndDeleteModes) {
    struct Case {
        CmdFn fn;
        const char *reply;
        uint32_t before, after;   // of the buffer
        uint32_t gbefore, gafter;
        int status;
    };
    // Setting "over" clears "rep" and the other way round, while an unrelated mode such as wrap
    // stays. Mode names match in either case but must match whole, so "wrapp" fails. Deleting a
    // mode that is not set still succeeds.
    const Case cases[] = {
        {setmod, "wrap\r", 0, MODE_WRAP, 0, 0, TRUE},
        {setmod, "Cmode\r", MODE_WRAP, MODE_WRAP | MODE_CMODE, 0, 0, TRUE},
        {setmod, "over\r", MODE_REP, MODE_OVER, 0, 0, TRUE},
        {setmod, "rep\r", MODE_OVER | MODE_WRAP, MODE_REP | MODE_WRAP, 0, 0, TRUE},
        {delmode, "WRAP\r", MODE_WRAP | MODE_VIEW, MODE_VIEW, 0, 0, TRUE},
        {delmode, "exact\r", 0, 0, 0, 0, TRUE},
        {setgmode, "abbrev\r", 0, 0, 0, MODE_ABBREV, TRUE},
        {setgmode, "over\r", 0, 0, MODE_REP, MODE_OVER, TRUE},
        {delgmode, "magic\r", 0, 0, MODE_MAGIC | MODE_WRAP, MODE_WRAP, TRUE},
        {setmod, "wrapp\r", MODE_WRAP, MODE_WRAP, 0, 0, FALSE},
        {setgmode, "\x07", 0, 0, 0, 0, ABORT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        curbp->modes = c.before;
        gmode = c.gbefore;
        // Cleared first, so a flag found afterwards was raised by this command.
        curwp->flags = 0;
        EXPECT_EQ(answer(c.fn, c.reply), c.status);
        EXPECT_EQ(curbp->modes, c.after);
        EXPECT_EQ(gmode, c.gafter);
        if (c.status == FALSE) {
            EXPECT_EQ(message(), "No such mode!");
        }
        // The buffer commands must mark the window's mode display as changed, even when "exact"
        // was already off; the global ones must not.
        if (c.status == TRUE) {
            EXPECT_EQ((curwp->flags & WIN_MODE) != 0, c.fn == setmod || c.fn == delmode);
        }
    }
}

TEST_F(ModesTest, ColourNames) {
    EXPECT_EQ(lookup_color("GREY"), 7);
    EXPECT_EQ(lookup_color("GRAY"), 8);
    EXPECT_EQ(lookup_color("WHITE"), 15);
    EXPECT_EQ(lookup_color("white"), -1);
    EXPECT_EQ(lookup_color("PINK"), -1);
    struct Case {
        CmdFn fn;
        const char *reply;
        int fcolor, bcolor, gf, gb;
    };
    // The first letter's case picks foreground or background, and the command picks the window's
    // pair or the global pair: "Green" through setgmode changes only gfcolor, to 2.
    const Case cases[] = {
        {setmod, "Red\r", 1, 0, 7, 0},      // a capital: the foreground
        {setmod, "red\r", 7, 1, 7, 0},      // else the background
        {delmode, "Lblue\r", 12, 0, 7, 0},  // deleting does the same
        {setgmode, "Green\r", 7, 0, 2, 0},
        {delgmode, "Blue\r", 7, 0, 4, 0},
        {delgmode, "white\r", 7, 0, 7, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        // All four colours restart from known values, because each row checks the three that must
        // stay as well as the one that changes.
        curwp->fcolor = 7;
        curwp->bcolor = 0;
        gfcolor = 7;
        gbcolor = 0;
        curwp->flags = 0;
        const uint32_t modes = curbp->modes;
        EXPECT_EQ(answer(c.fn, c.reply), TRUE);
        EXPECT_EQ(curwp->fcolor, c.fcolor);
        EXPECT_EQ(curwp->bcolor, c.bcolor);
        EXPECT_EQ(gfcolor, c.gf);
        EXPECT_EQ(gbcolor, c.gb);
        // Unlike the mode flag, this one is expected from the global commands too.
        EXPECT_TRUE(curwp->flags & WIN_COLOR);
        EXPECT_EQ(curbp->modes, modes);
    }
}

TEST_F(ModesTest, GotoMatchingFence) {
    const CallCase calls[] = {
        {"|(a(b)c)\n", getfence, FALSE, 1, "(a(b)c|)\n", TRUE},
        {"(a(b)c|)\n", getfence, FALSE, 1, "|(a(b)c)\n", TRUE},
        {"x|[a\n]\n", getfence, FALSE, 1, "x[a\n|]\n", TRUE},
        {"{\n{}\n|}\n", getfence, FALSE, 1, "|{\n{}\n}\n", TRUE},
        {"(a[b)|]\n", getfence, FALSE, 1, "(a|[b)]\n", TRUE},   // only its own kind counts
        {"|(a(b)\n", getfence, FALSE, 1, "|(a(b)\n", FALSE},    // no match
        {"a(b)|)\n", getfence, FALSE, 1, "a(b)|)\n", FALSE},
        {"|a()\n", getfence, FALSE, 1, "|a()\n", FALSE},        // not on a fence
        {"()|\n", getfence, FALSE, 1, "()|\n", FALSE},          // a line end
    };
    const int beeps = rec.beeps;
    run_calls(std::begin(calls), std::end(calls));
    // One beep for each of the four rows that return FALSE, and none for the successful jumps; a
    // new failing row needs this number raised.
    EXPECT_EQ(rec.beeps, beeps + 4);
}

TEST_F(ModesTest, TypedClosingFenceShowsItsOpener) {
    // The cursor goes to the opener on the terminal, then the point is back
    // after the typed fence.
    put("if (a|\n");
    curbp->modes |= MODE_CMODE;
    update(TRUE);
    // The full redraw is dropped, so the search below sees only what the typed key sends.
    rec.output.clear();
    play(")");
    EXPECT_EQ(shown(), "if (a)|\n");
    // Terminal positions count from 1: the opener at offset 3 of the first line is row 1, column
    // 4.
    EXPECT_NE(rec.output.find("\x1b[1;4H"), std::string::npos);
    // An opener above the window shows nothing: the text is typed as usual.
    std::string text = "(\n";
    for (int i = 0; i < 60; ++i)
        text += "x\n";
    text += "|\n";
    put(text);
    curbp->modes |= MODE_CMODE;
    update(TRUE);
    rec.output.clear();
    play(")");
    EXPECT_EQ(rec.output.find("\x1b[1;1H"), std::string::npos);
    EXPECT_NE(shown().find("x\n)|\n"), std::string::npos);
}

TEST_F(ModesTest, InsertAndOverwriteString) {
    struct Case {
        CmdFn fn;
        const char *before;
        const char *reply;
        int f, n;
        const char *after;
        int status;
    };
    // Escape ends the reply, since Return is part of the text. An empty reply is FALSE, but a
    // count of 0 is TRUE and inserts nothing. Overwriting "bcde" with "XY" twice uses up all four
    // characters; "XYZ" over the single "b" lengthens the line and leaves its line break alone.
    const Case cases[] = {
        {istring, "a|b\n", "xy\x1b", FALSE, 1, "axy|b\n", TRUE},
        {istring, "a|b\n", "xy\x1b", TRUE, -3, "axyxyxy|b\n", TRUE},   // a negative count too
        {istring, "a|b\n", "xy\x1b", TRUE, 0, "a|b\n", TRUE},
        {istring, "a|b\n", "x\ry\x1b", FALSE, 1, "ax\ny|b\n", TRUE},  // Return breaks the line
        {istring, "a|b\n", "\x1b", FALSE, 1, "a|b\n", FALSE},
        {istring, "a|b\n", "xy\x07", FALSE, 1, "a|b\n", ABORT},
        {ovstring, "a|bcde\n", "XY\x1b", FALSE, 1, "aXY|de\n", TRUE},
        {ovstring, "a|bcde\n", "XY\x1b", TRUE, 2, "aXYXY|\n", TRUE},
        {ovstring, "a|b\n", "XYZ\x1b", FALSE, 1, "aXYZ|\n", TRUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        put(c.before);
        EXPECT_EQ(answer(c.fn, c.reply, c.f, c.n), c.status);
        EXPECT_EQ(shown(), c.after);
    }
    put("a|b\n");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(answer(istring, "xy\x1b"), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(answer(ovstring, "xy\x1b"), FALSE);
    EXPECT_EQ(shown(), "a|b\n");
}

TEST_F(ModesTest, MessageLine) {
    EXPECT_EQ(answer(writemsg, "50%d done\r"), TRUE);
    EXPECT_EQ(message(), "50%d done");   // not a format
    // The message set just above makes this meaningful: clearing has something to remove.
    EXPECT_EQ(clrmes(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(answer(writemsg, "\x07"), ABORT);
}

}  // namespace
