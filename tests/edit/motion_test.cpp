// Cursor motion and marks through the command loop: characters, lines with
// their goal column, pages, paragraphs, the buffer ends, goto-line and the
// numbered marks.
#include <gtest/gtest.h>

#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/basic.h"
#include "headless.h"
#include "screenmodel.h"

using namespace headless;
using namespace edit;

namespace {

// Drives cursor commands and checks where the point ends up, mostly by playing keys through the
// command loop and in places by calling a command directly for its return status. A case holds the
// buffer before, the keys and the buffer after, with a bar at the point; put loads such a text and
// shown gives the result back in the same form. The paging tests use a hundred numbered lines and
// compare the window's top line and the redrawn screen instead. Point, marks, paging settings and
// the last message are shared editor state, so tests set what they depend on before the keys are
// played.
class MotionTest : public EditorTest {};

TEST_F(MotionTest, Characters) {
    // A key string is split after a hex escape when the next character is itself a hex digit:
    // "\x15" "3" is ^U and then 3, while "\x153" would be read as a single escape. A minus sign or
    // a letter beyond f needs no split, so "\x15-2" can stay whole.
    const Case cases[] = {
        {"ab|c\n", "\x06", "abc|\n"},
        {"abc|\nd\n", "\x06", "abc\n|d\n"},
        {"ab\n|", "\x06", "ab\n|"},                     // end of buffer
        {"ab\n|c\n", "\x02", "ab|\nc\n"},
        {"|ab\n", "\x02", "|ab\n"},                     // start of buffer
        {"|abcdef\n", "\x15" "3\x06", "abc|def\n"},
        {"abc|def\n", "\x15-2\x06", "a|bcdef\n"},       // negative: backwards
        {"abc|def\n", "\x1b-2\x02", "abcde|f\n"},
        {"a|b\nc\n", "\x15" "9\x06", "ab\nc\n|"},       // stops at the end
        {"a\nb|c\n", "\x15" "9\x02", "|a\nbc\n"},       // stops at the start
        {"ab|cd\n", "\x01", "|abcd\n"},
        {"ab|cd\n", "\x05", "abcd|\n"},
        {"a\nb|c\nd\n", "\x1b<", "|a\nbc\nd\n"},
        {"a\nb|c\nd\n", "\x1b>", "a\nbc\nd\n|"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(MotionTest, CharacterMotionStatusAtTheEnds) {
    put("ab\n|");
    EXPECT_EQ(forwchar(FALSE, 1), FALSE);
    put("a|b\n");
    // From offset 1 two steps succeed, one to the end of the line and one over the line break to
    // the end of the buffer. The third has nowhere to go, so the status is FALSE although the
    // point has moved.
    EXPECT_EQ(forwchar(TRUE, 3), FALSE);   // moved as far as it could
    EXPECT_EQ(shown(), "ab\n|");
    put("|ab\n");
    EXPECT_EQ(backchar(FALSE, 1), FALSE);
    put("ab|\n");
    // Reaching the start with the last step of the count is still a full success; only a step
    // beyond it gives FALSE.
    EXPECT_EQ(backchar(TRUE, 2), TRUE);
    EXPECT_EQ(shown(), "|ab\n");
    put("");
    EXPECT_EQ(forwchar(FALSE, 1), FALSE);
    EXPECT_EQ(backchar(FALSE, 1), FALSE);
}

// A run of line motions keeps the column where it began, across short lines
// and tabs; any other command in between takes a new goal.
TEST_F(MotionTest, LinesKeepTheGoalColumn) {
    // Tab stops are 8 columns apart here. From column 10, "\tabc" has the tab in columns 0 to 7
    // and a, b, c in 8, 9, 10, so the point lands before c. From column 3 the goal lies inside the
    // tab, and the point goes before it. In the typing case the Q makes the short line four
    // columns wide, so the next ^N lands at column 4.
    const Case cases[] = {
        {"0123456789|abc\nxyz\n0123456789abc\n", "\x0e", "0123456789abc\nxyz|\n0123456789abc\n"},
        {"0123456789|abc\nxyz\n0123456789abc\n", "\x0e\x0e",
         "0123456789abc\nxyz\n0123456789|abc\n"},
        {"0123456789abc\nxyz\n0123456789|abc\n", "\x10\x10",
         "0123456789|abc\nxyz\n0123456789abc\n"},
        // A character motion ends the run: the goal becomes column 2.
        {"0123456789|abc\nxyz\n0123456789abc\n", "\x0e\x02\x0e",
         "0123456789abc\nxyz\n01|23456789abc\n"},
        // Typing ends the run too.
        {"0123456789|abc\nxyz\n0123456789abc\n", "\x0eQ\x0e",
         "0123456789abc\nxyzQ\n0123|456789abc\n"},
        // The goal lands on the character covering it: inside a tab, or
        // after a control character shown in two columns.
        {"0123456789|\n\tabc\n", "\x0e", "0123456789\n\tab|c\n"},
        {"abc|def\n\tx\n", "\x0e", "abcdef\n|\tx\n"},
        {"abcdefgh|\n\tx\n", "\x0e", "abcdefgh\n\t|x\n"},
        {"abc|d\n\x01xy\n", "\x0e", "abcd\n\x01x|y\n"},
        {"ab|c\n\x01xy\n", "\x0e", "abc\n\x01|xy\n"},
        // Counts, negative counts, and the ends of the buffer.
        {"a|b\ncd\nef\ngh\n", "\x15" "2\x0e", "ab\ncd\ne|f\ngh\n"},
        {"ab\ncd\nef\ng|h\n", "\x1b-2\x0e", "ab\nc|d\nef\ngh\n"},
        {"ab\ncd\nef\ng|h\n", "\x15" "9\x10", "a|b\ncd\nef\ngh\n"},
        {"a|b\ncd\n", "\x15" "9\x0e", "ab\ncd\n|"},
        {"ab\nc|d\n", "\x0e", "ab\ncd\n|"},             // last line: to the end
        {"ab\ncd\n|", "\x10", "ab\n|cd\n"},         // the goal is column 0
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(MotionTest, LineMotionStatusAtTheEnds) {
    put("ab\n|");
    EXPECT_EQ(forwline(FALSE, 1), FALSE);
    put("a|b\ncd\n");
    // On the first line backline fails and leaves the point at column 1; it does not slide to the
    // start of the line.
    EXPECT_EQ(backline(FALSE, 1), FALSE);
    EXPECT_EQ(shown(), "a|b\ncd\n");
    put("ab\nc|d\n");
    // The end of the buffer counts as a place below the last line, so this move succeeds. Only the
    // next one, which starts there, fails.
    EXPECT_EQ(forwline(FALSE, 1), TRUE);
    EXPECT_EQ(shown(), "ab\ncd\n|");
    EXPECT_EQ(forwline(FALSE, 1), FALSE);
    put("");
    EXPECT_EQ(forwline(FALSE, 1), FALSE);
    EXPECT_EQ(backline(FALSE, 1), FALSE);
}

TEST_F(MotionTest, GotoLine) {
    struct GotoCase {
        const char *keys;
        const char *after;
        const char *message;
    };
    const GotoCase cases[] = {
        {"\x1bg" "3\r", "a\nb\n|c\nd\n", "Line to GOTO: 3"},
        {"\x1bg" "1\r", "|a\nb\nc\nd\n", "Line to GOTO: 1"},
        {"\x1bg" "99\r", "a\nb\nc\nd\n|", "Line to GOTO: 99"},
        {"\x1bg" "  +2x\r", "a\n|b\nc\nd\n", "Line to GOTO:   +2x"},
        {"\x1bg" "0\r", "a\nb|\nc\nd\n", "Line to GOTO: 0"},
        {"\x1bg" "-2\r", "a\nb|\nc\nd\n", "Line to GOTO: -2"},
        {"\x1bg\r", "a\nb|\nc\nd\n", "[Aborted]"},
        {"\x1bg" "3\x07", "a\nb|\nc\nd\n", "[Aborted]"},
        {"\x1b" "4\x1bg", "a\nb\nc\n|d\n", "Arg: 4"},   // no prompt
        {"\x15" "2\x1bg", "a\n|b\nc\nd\n", "Arg: 2"},
    };
    for (const GotoCase &c : cases) {
        SCOPED_TRACE(c.keys);
        put("a\nb|\nc\nd\n");
        // Cleared so that a message left by the previous round cannot satisfy the check below.
        lastmesg.fill('\0');
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(message(), c.message);
    }
    put("a\nb\n");
    EXPECT_EQ(gotoline(TRUE, 0), FALSE);
    EXPECT_EQ(gotoline(TRUE, -5), FALSE);
    EXPECT_EQ(gotoline(TRUE, 2), TRUE);
    EXPECT_EQ(point_line(curwp), 2);
}

class PageTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        std::string text;
        for (int i = 1; i <= 100; ++i)
            text += "line " + std::to_string(i) + "\n";
        put(text);
    }
    void TearDown() override {
        // The paging test switches this global off for one case, so it is set again before the
        // base class tears down.
        modeflag = TRUE;
        MotionTest::TearDown();
    }
    // Counts from 1 and accepts the header too, which gives 101 for the hundred lines. The target
    // must belong to the current buffer's list, since reaching it is the only thing that ends the
    // loop.
    static int lineof(const Line *target) {
        int n = 1;
        for (const Line *lp = curbp->header->next; lp != target; lp = lp->next)
            ++n;
        return n;
    }
};

TEST_F(PageTest, PagesShareOverlapLines) {
    struct PageCase {
        int rows;
        int overlap;
        int mode;
        const char *keys;
        int top;   // line on top, and the point's line, afterwards
    };
    const PageCase cases[] = {
        {20, 2, TRUE, "\x16", 19},        // 18 lines down
        {20, 2, TRUE, "\x16\x16", 37},
        {20, 2, FALSE, "\x16", 20},       // no mode line: one more row
        {20, 5, TRUE, "\x16", 16},
        {20, 20, TRUE, "\x16", 2},        // never less than one line
        {20, 30, TRUE, "\x16", 2},
        {20, 2, TRUE, "\x15" "5\x16", 6},  // an argument counts lines
        {20, 2, TRUE, "\x15" "0\x16", 1},
        {20, 2, TRUE, "\x16\x16\x1a", 19},
        {20, 2, TRUE, "\x16\x15" "3\x1a", 16},
        {20, 2, TRUE, "\x16\x1b-3\x16", 16},   // negative: backwards
        {20, 2, TRUE, "\x1a", 1},              // already at the top
        {20, 2, TRUE, "\x15" "500\x16", 101},  // stops at the end of the buffer
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.keys);
        curwp->topline = curwp->dotline = curbp->header->next;
        // Starts away from column 0, so that the later check for offset 0 shows the page command
        // moved the point.
        curwp->dotpos = 3;
        curwp->rows = static_cast<int16_t>(c.rows);
        overlap = c.overlap;
        modeflag = c.mode;
        // With no redraw flags pending, the screen compared below depends on what the page command
        // itself asked for.
        curwp->flags = 0;
        play(c.keys);
        EXPECT_EQ(lineof(curwp->topline), c.top);
        EXPECT_EQ(curwp->dotline, curwp->topline);
        EXPECT_EQ(curwp->dotpos, 0);
        // The window was redrawn from its new top line.
        ScreenModel screen;
        screen.sync();
        // (Line 101 is the end of the buffer, shown empty.)
        EXPECT_EQ(screen.line(0), c.top <= 100 ? "line " + std::to_string(c.top) : "");
    }
}

TEST_F(MotionTest, Paragraphs) {
    // The two commands stop at different places: M-p at the first word of a paragraph, after any
    // indent, and M-n at the end of its last line. When the point is already at such a stop, the
    // command goes on to the neighbouring paragraph. At the very end of the buffer M-n moves back,
    // to the end of the last line of text.
    const Case cases[] = {
        {"one two\nthree\n\nfour five\nsi|x\n\n  seven\neight\n", "\x1bp",
         "one two\nthree\n\n|four five\nsix\n\n  seven\neight\n"},
        // From the first word, a count of 2 reaches the paragraph before.
        {"one two\nthree\n\nfour five\nsi|x\n\n  seven\neight\n", "\x15" "2\x1bp",
         "|one two\nthree\n\nfour five\nsix\n\n  seven\neight\n"},
        {"one two\nthree\n\n|four five\nsix\n\n  seven\neight\n", "\x1bp",
         "|one two\nthree\n\nfour five\nsix\n\n  seven\neight\n"},
        // A line beginning with a space starts a paragraph.
        {"one two\nthree\n\nfour five\nsix\n\n  seven\nei|ght\n", "\x1bp",
         "one two\nthree\n\nfour five\nsix\n\n  |seven\neight\n"},
        {"|one two\nthree\n\nfour five\nsix\n\n  seven\neight\n", "\x1bp",
         "|one two\nthree\n\nfour five\nsix\n\n  seven\neight\n"},
        {"o|ne two\nthree\n\nfour five\nsix\n\n  seven\neight\n", "\x1bn",
         "one two\nthree|\n\nfour five\nsix\n\n  seven\neight\n"},
        {"o|ne two\nthree\n\nfour five\nsix\n\n  seven\neight\n", "\x15" "2\x1bn",
         "one two\nthree\n\nfour five\nsix|\n\n  seven\neight\n"},
        {"one two\nthree|\n\nfour five\nsix\n\n  seven\neight\n", "\x1bn",
         "one two\nthree\n\nfour five\nsix|\n\n  seven\neight\n"},
        {"one two\nthree\n\nfour five\nsix\n\n  seven\nei|ght\n", "\x1bn",
         "one two\nthree\n\nfour five\nsix\n\n  seven\neight|\n"},
        {"one two\nthree\n\nfour five\nsix\n\n  seven\neight\n|", "\x1bn",
         "one two\nthree\n\nfour five\nsix\n\n  seven\neight|\n"},
        // Negative counts turn round.
        {"one two\nthree\n\nfour five\nsi|x\n\n  seven\neight\n", "\x1b-1\x1bn",
         "one two\nthree\n\n|four five\nsix\n\n  seven\neight\n"},
        {"one two\nthree\n\nfo|ur five\nsix\n\n  seven\neight\n", "\x1b-1\x1bp",
         "one two\nthree\n\nfour five\nsix|\n\n  seven\neight\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(MotionTest, FormatterLinesBoundParagraphs) {
    // With this setting a line that begins with a dot separates paragraphs as a blank line would,
    // and belongs to neither side.
    setfield(fmtlead, ".");
    const Case cases[] = {
        {"para one\n.sp\npara two\nmo|re\n", "\x1bp", "para one\n.sp\n|para two\nmore\n"},
        {"pa|ra one\n.sp\npara two\nmore\n", "\x1bn", "para one|\n.sp\npara two\nmore\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(MotionTest, MarksSetSwapAndGo) {
    struct MarkCase {
        const char *before;
        const char *keys;
        const char *after;
        const char *message;
    };
    // Mark numbers wrap at sixteen: 17 means mark 1, 18 means mark 2 and -1 means mark 15. Going
    // to a mark or exchanging with it prints nothing on success, so those cases expect the message
    // of an earlier key, such as "Arg: 1". Removing a mark that was not set still reports success.
    const MarkCase cases[] = {
        {"ab|cd\nef\n", "\x1b ", "ab|cd\nef\n", "[Mark 0 set]"},
        {"ab|cd\nef\n", "\x1b \x0e\x05\x18\x18", "ab|cd\nef\n", "[Mark 0 set]"},
        {"ab|cd\nef\n", "\x1b \x0e\x05\x18\x18\x18\x18", "abcd\nef|\n", "[Mark 0 set]"},
        {"ab|cd\nef\n", "\x1b \x0e\x05\x1b\x07", "ab|cd\nef\n", "[Mark 0 set]"},
        {"ab|cd\nef\n", "\x18\x18", "ab|cd\nef\n", "No mark 0 in this window"},
        {"ab|cd\nef\n", "\x1b\x07", "ab|cd\nef\n", "No mark 0 in this window"},
        {"ab|cd\nef\n", "\x15" "17\x1b ", "ab|cd\nef\n", "[Mark 1 set]"},
        {"ab|cd\nef\n", "\x15" "17\x1b \x0e\x15" "1\x1b\x07", "ab|cd\nef\n", "Arg: 1"},
        {"ab|cd\nef\n", "\x15" "17\x1b \x0e\x1b\x07", "abcd\nef|\n", "No mark 0 in this window"},
        {"ab|cd\nef\n", "\x15" "1\x1b\x07", "ab|cd\nef\n", "No mark 1 in this window"},
        {"ab|cd\nef\n", "\x1b \x18 ", "ab|cd\nef\n", "[Mark 0 removed]"},
        {"ab|cd\nef\n", "\x1b \x18 \x0e\x18\x18", "abcd\nef|\n", "No mark 0 in this window"},
        {"ab|cd\nef\n", "\x1b-1\x1b ", "ab|cd\nef\n", "[Mark 15 set]"},
        {"ab|cd\nef\n", "\x15" "18\x18 ", "ab|cd\nef\n", "[Mark 2 removed]"},
    };
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.keys);
        put(c.before);
        // Cases that expect "No mark" need the marks of the previous round gone.
        curwp->marklines.fill(nullptr);
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(message(), c.message);
    }
}

TEST_F(MotionTest, SixteenIndependentMarks) {
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "line" + std::to_string(i) + "\n";
    put(text);
    for (int m = 0; m < MARKCOUNT; ++m) {
        ASSERT_EQ(gotoline(TRUE, m + 1), TRUE);
        // The shortest lines, "line0" to "line9", have five characters, so offsets 0 to 4 exist on
        // each line.
        curwp->dotpos = m % 5;
        ASSERT_EQ(setmark(TRUE, m), TRUE);
    }
    gotobob(FALSE, 1);
    // Visited in the reverse of the order they were set, so a command that merely stepped to the
    // next line would fail.
    for (int m = MARKCOUNT - 1; m >= 0; --m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(gotomark(TRUE, m), TRUE);
        EXPECT_EQ(point_line(curwp), m + 1);
        EXPECT_EQ(curwp->dotpos, m % 5);
    }
    // Exchanging with mark 3 leaves the other marks alone.
    gotoeob(FALSE, 1);
    ASSERT_EQ(swapmark(TRUE, 3), TRUE);
    EXPECT_EQ(point_line(curwp), 4);
    EXPECT_EQ(curwp->marklines[3], curbp->header);
    EXPECT_EQ(remmark(TRUE, 3), TRUE);
    EXPECT_EQ(gotomark(TRUE, 3), FALSE);
    EXPECT_EQ(gotomark(TRUE, 4), TRUE);
    EXPECT_EQ(point_line(curwp), 5);
}

}  // namespace
