// Insertion through the command loop: line breaks with and without
// indentation, open-line, tabs hard and soft, C-mode braces and "#",
// transposition, quoting, and the line-range tab and trim commands; the
// column helpers they share.
#include <gtest/gtest.h>

#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/basic.h"
#include "edit/random.h"
#include "headless.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;
using namespace edit;

namespace {

class InsertTest : public EditorTest {};

// A command called directly, for its status.
TEST_F(InsertTest, NewlineAndOpenLine) {
    const Case cases[] = {
        {"ab|cd\n", "\r", "ab\n|cd\n"},
        {"|ab\n", "\r", "\n|ab\n"},
        {"ab\n|", "\r", "ab\n\n|"},                  // at the end of the buffer
        {"a|b\n", "\x15" "3\r", "a\n\n\n|b\n"},
        {"a|b\n", "\x15" "0\r", "a|b\n"},
        {"a|b\n", "\x15-1\r", "a|b\n"},
        {"ab|cd\n", "\x0f", "ab|\ncd\n"},
        {"ab|cd\n", "\x15" "2\x0f", "ab|\n\ncd\n"},
        {"|ab\n", "\x0f", "|\nab\n"},
        {"ab\n|", "\x0f", "ab\n|\n"},
        {"a|b\n", "\x15" "0\x0f", "a|b\n"},
        {"a|b\n", "\x1b-2\x0f", "a|b\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    const CallCase calls[] = {
        {"a|b\n", newline, TRUE, -1, "a|b\n", FALSE},
        {"a|b\n", newline, TRUE, 0, "a|b\n", TRUE},
        {"a|b\n", openline, TRUE, -1, "a|b\n", FALSE},
        {"a|b\n", openline, TRUE, 0, "a|b\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(InsertTest, NewlineAndIndent) {
    const Case cases[] = {
        {"    ab|cd\n", "\n", "    ab\n    |cd\n"},
        {"\t  ab|\n", "\n", "\t  ab\n\t  |\n"},
        {"         x|\n", "\n", "         x\n\t |\n"},     // 9 columns: a tab and a space
        {"  \tx|\n", "\n", "  \tx\n\t|\n"},
        {"x|y\n", "\n", "x\n|y\n"},
        {"  a|b\n", "\x15" "2\n", "  a\n  \n  |b\n"},
        {"  |ab\n", "\n", "  \n  |ab\n"},
        {"  ab\n|", "\n", "  ab\n\n|"},
        {"  a|b\n", "\x15-1\n", "  a|b\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    tabsize = 0;
    const Case notabs[] = {
        {"   ab|\n", "\n", "   ab\n   |\n"},
        {"  \tab|\n", "\n", "  \tab\n  |\n"},          // the measure stops at the tab
    };
    run_cases(std::begin(notabs), std::end(notabs));
}

TEST_F(InsertTest, HardAndSoftTabs) {
    const Case cases[] = {
        {"ab|\n", "\t", "ab\t|\n"},
        {"a|\n", "\x15" "4\t", "a|\n"},                  // sets soft tabs only
        {"a|\n", "\x15" "4\t\t", "a   |\n"},
        {"abcd|\n", "\x15" "4\t\t", "abcd    |\n"},
        {"\t|\n", "\x15" "4\t\t", "\t    |\n"},
        {"a|\n", "\x15" "4\t\x15" "0\t\t", "a\t|\n"},    // back to hard tabs
        {"a|\n", "\x15" "1\t", "a\t|\n"},               // 1 inserts, never sets
    };
    for (const Case &c : cases) {
        stabsize = 0;
        run_cases(&c, &c + 1);
    }
    stabsize = 3;
    EXPECT_EQ(tab(TRUE, -1), FALSE);
    EXPECT_EQ(stabsize, 3);
    EXPECT_EQ(tab(TRUE, 6), TRUE);
    EXPECT_EQ(stabsize, 6);
    EXPECT_EQ(tab(TRUE, 0), TRUE);
    EXPECT_EQ(stabsize, 0);
}

class CModeTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        curbp->modes |= MODE_CMODE;
    }
};

TEST_F(CModeTest, NewlineIndentsLikeTheLineAbove) {
    const Case cases[] = {
        {"    if (x) {|\n", "\r", "    if (x) {\n    \t|\n"},
        {"    foo;|\n", "\r", "    foo;\n    |\n"},
        {"  foo;   |\n", "\r", "  foo;\n  |\n"},          // trailing blanks go first
        {"  foo {  \t|\n", "\r", "  foo {\n  \t|\n"},
        {"  foo|bar\n", "\r", "  foo\n|bar\n"},            // text follows: no indent
        {"  a\n|\n", "\r", "  a\n\n  |\n"},                // nearest non-empty line above
        {"|\n", "\r", "\n|\n"},                            // nothing above
        {"x {\n|", "\r", "x {\n\n|"},                      // at the end: a plain newline
        {"  x|\n", "\x15" "2\r", "  x\n\n|\n"},            // a count: plain newlines
    };
    run_cases(std::begin(cases), std::end(cases));
    stabsize = 4;
    const Case soft[] = {
        {"    if (x) {|\n", "\r", "    if (x) {\n        |\n"},
    };
    run_cases(std::begin(soft), std::end(soft));
}

TEST_F(CModeTest, ClosingBraceTakesTheIndentOfItsOpener) {
    const Case cases[] = {
        {"int f() {\n    x;\n    |\n", "}", "int f() {\n    x;\n}|\n"},
        {"  if {\n    if {\n    }\n    |\n", "}", "  if {\n    if {\n    }\n  }|\n"},
        {"\t\tif {\n|\n", "}", "\t\tif {\n\t\t}|\n"},
        {"          {\n|\n", "}", "          {\n\t  }|\n"},
        {"    {\n\t|\n", "}", "    {\n    }|\n"},         // a tab too wide: spaces
        {"  x = {a|\n", "}", "  x = {a}|\n"},               // text before: just typed
        {"    |\n", "}", "    }|\n"},                       // no opener
        {"{\n\t|\n", "}", "{\n\t}|\n"},                     // first character: not found
        {"a{\n  {\n  }\n    |\n", "\x15" "2}", "a{\n  {\n  }\n}}|\n"},
        // The opener's own line gives the column, also when the opener is
        // the first character of its line.
        {"    x;\n{\n    |\n", "}", "    x;\n{\n}|\n"},
        {"  x = \"{\";\n  {\n    |\n", "}", "  x = \"{\";\n  {\n  }|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    put("   f(\n|");
    EXPECT_EQ(insbrace(1, ')'), TRUE);
    EXPECT_EQ(shown(), "   f(\n   )|\n");
    put("  [\n  |");
    EXPECT_EQ(insbrace(1, ']'), TRUE);
    EXPECT_EQ(shown(), "  [\n  ]|\n");
    put("{\n  |");
    EXPECT_EQ(insbrace(1, 'x'), FALSE);
    EXPECT_EQ(shown(), "{\n  |\n");
}

TEST_F(CModeTest, PoundGoesToTheLineStart) {
    const Case cases[] = {
        {"    |\n", "#", "#|\n"},
        {" \t |x\n", "#", "#|x\n"},
        {"  x|\n", "#", "  x#|\n"},
        {"|\n", "#", "#|\n"},
        {"\t|\n", "\x15" "3#", "#|\n"},                    // the count is not used
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(InsertTest, BraceAndPoundAreOrdinaryOutsideCMode) {
    const Case cases[] = {
        {"{\n    |\n", "}", "{\n    }|\n"},
        {"    |\n", "#", "    #|\n"},
        {"  x {|\n", "\r", "  x {\n|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(InsertTest, Transpose) {
    const Case cases[] = {
        {"ab|\n", "\x14", "ba|\n"},
        {"a|bc\n", "\x14", "b|ac\n"},
        {"xyz|\nq\n", "\x14", "xzy|\nq\n"},
        {"aa|b\n", "\x14", "ab|a\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    const CallCase calls[] = {
        {"ab|\n", twiddle, FALSE, 1, "ba|\n", TRUE},
        {"|ab\n", twiddle, FALSE, 1, "|ab\n", FALSE},
        {"a|\n", twiddle, FALSE, 1, "a|\n", FALSE},
        {"|\nab\n", twiddle, FALSE, 1, "|\nab\n", FALSE},
        {"ab\n|", twiddle, FALSE, 1, "ab\n|", FALSE},
        {"aa|\n", twiddle, FALSE, 1, "aa|\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
    put("ab|");
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    EXPECT_EQ(twiddle(FALSE, 1), TRUE);
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
}

TEST_F(InsertTest, QuoteInsertsTheRawKey) {
    const Case cases[] = {
        {"a|b\n", "\x11\r", "a\r|b\n"},                     // 13, not a line break
        {"a|b\n", "\x11\x01", "a\x01|b\n"},
        {"a|b\n", "\x11\x7f", "a\x7f|b\n"},
        {"a|b\n", "\x11\x1b", "a\x1b|b\n"},
        {"a|b\n", "\x11\x11", "a\x11|b\n"},
        {"a|b\n", "\x15" "3\x11x", "axxx|b\n"},
        {"a|b\n", "\x15" "0\x11xy", "ay|b\n"},              // the x is consumed
        {"a|b\n", "\x15-1\x11xy", "ay|b\n"},
    };
    run_cases(std::begin(cases), std::end(cases));

    put("a|b");
    rec.keys.clear();
    rec.next = 0;
    // NUL, as the keyboard queues a typed NUL (0, 1, 32) and as its code.
    feed_codes({0x11, 0x00, 0x01, ' ', 0x11, KCONTROL | ' '});
    run_loop();
    EXPECT_EQ(shown(), std::string("a\0\0|b\n", 6));

    put("a|b");
    rec.keys.clear();
    rec.next = 0;
    feed_codes({0x15, '2', 0x11, KFUNC | 'P'});
    run_loop();
    EXPECT_EQ(shown(), "aFNPFNP|b\n");
}

TEST_F(InsertTest, DetabLines) {
    const Case cases[] = {
        {"|a\tb\n\tc\nd\te\n", "\x15" "2\x18\x04", "a       b\n        c\n|d\te\n"},
        {"a\tb\n\tc\nd\te|\n", "\x1b-2\x18\x04", "|a\tb\n        c\nd       e\n"},
        {"|ab\t\tx\n", "\x15" "1\x18\x04", "ab              x\n|"},
        {"|\x01\tx\n", "\x15" "1\x18\x04", "\x01       x\n|"},   // by offset, not column
        {"|a\tb\n", "\x15" "9\x18\x04", "a       b\n|"},         // stops at the end
        {"a\n|b\tc\n", "\x1b-9\x18\x04", "|a\nb       c\n"},      // stops at the start
    };
    run_cases(std::begin(cases), std::end(cases));
    tabsize = 4;
    const Case four[] = {
        {"|a\tb\n", "\x15" "1\x18\x04", "a   b\n|"},
    };
    run_cases(std::begin(four), std::end(four));
    tabsize = 0;
    put("|a\tb\n");
    EXPECT_EQ(detab(TRUE, 1), FALSE);
    EXPECT_EQ(shown(), "|a\tb\n");
}

TEST_F(InsertTest, EntabLines) {
    const Case cases[] = {
        {"|                x\n", "\x15" "1\x18\x05", "\t\tx\n|"},
        {"|                \n", "\x15" "1\x18\x05", "\t        \n|"},  // run at the end stays
        {"|a b\n", "\x15" "1\x18\x05", "a b\n|"},
        {"|ab      x\n", "\x15" "1\x18\x05", "ab\tx\n|"},
        {"|abcdefg x\n", "\x15" "1\x18\x05", "abcdefg x\n|"},   // one space stays
        {"|  \tx\n", "\x15" "1\x18\x05", "\tx\n|"},
        {"|\t x\n", "\x15" "1\x18\x05", "\t x\n|"},
        {"|a       b       c\n", "\x15" "1\x18\x05", "a\tb\tc\n|"},
        {"|        a\n        b\nc\n", "\x15" "2\x18\x05", "\ta\n\tb\n|c\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    tabsize = 0;
    put("|        x\n");
    EXPECT_EQ(entab(TRUE, 1), FALSE);
    EXPECT_EQ(shown(), "|        x\n");
}

TEST_F(InsertTest, TrimLines) {
    const Case cases[] = {
        {"|ab  \ncd\t \nef \n", "\x15" "2\x18\x14", "ab\ncd\n|ef \n"},
        {"ab  | \n", "\x15" "1\x18\x14", "ab  \n|"},              // never before the point
        {"ab \ncd  \n|ef  \n", "\x1b-3\x18\x14", "|ab\ncd\nef\n"},
        {"|  \t\n", "\x15" "1\x18\x14", "\n|"},
        {"|abc\n", "\x15" "1\x18\x14", "abc\n|"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(InsertTest, TrimMovesOtherPointsToTheNewEnd) {
    put("|ab     \ncd\n");
    Window *other = add_window();
    other->dotline = curbp->header->next;
    other->dotpos = 6;
    other->marklines[2] = curbp->header->next;
    other->markpos[2] = 7;
    curwp->marklines[0] = curbp->header->next;
    curwp->markpos[0] = 1;
    EXPECT_EQ(trim(TRUE, 1), TRUE);
    EXPECT_EQ(shown(), "ab\n|cd\n");
    EXPECT_EQ(other->dotpos, 2);
    EXPECT_EQ(other->markpos[2], 2);
    EXPECT_EQ(curwp->markpos[0], 1);
}

TEST_F(InsertTest, RangeCommandsEndTheGoalRun) {
    // Trimming line 1 leaves the point at column 3 of line 2; "next-line"
    // then takes its goal from there, not from column 7 where the run of
    // line motions inside the command began.
    put("0123456|789\nab \n0123456789\n");
    play("\x15" "1\x18\x14\x0e");
    EXPECT_EQ(shown(), "0123456789\nab \n012|3456789\n");
}

TEST_F(InsertTest, RangeCommandsWithoutAnArgumentWorkOnTheRegion) {
    struct RegionCase {
        const char *name;
        CmdFn fn;
        const char *after;
    };
    const RegionCase cases[] = {
        {"trim", trim, "\tab\n\tcd\n|\tef  \n"},
        {"detab", detab, "        ab  \n        cd  \n|\tef  \n"},
        {"entab", entab, "\tab  \n\tcd  \n|\tef  \n"},
    };
    for (const RegionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The mark on line 1, the point inside line 2: lines 1 and 2.
        put("\tab  \n\tc|d  \n\tef  \n");
        curwp->marklines[0] = curbp->header->next;
        curwp->markpos[0] = 0;
        EXPECT_EQ(c.fn(FALSE, 1), TRUE);
        EXPECT_EQ(shown(), c.after);
    }
    // No mark: no region, nothing changes.
    put("|a\t \n");
    EXPECT_EQ(trim(FALSE, 1), TRUE);
    EXPECT_EQ(shown(), "|a\t \n");
}

TEST_F(InsertTest, Columns) {
    struct ColCase {
        const char *before;
        int tabs;
        int col;       // getccol(FALSE)
        int indent;    // getccol(TRUE)
    };
    const ColCase cases[] = {
        {"\tx|\n", 8, 9, 8},
        {"\tx|\n", 0, 3, 2},
        {"\tx|\n", 4, 5, 4},
        {"ab\x01" "c|\n", 8, 5, 0},
        {"\x7f|\n", 8, 2, 0},
        {"\xe9\xff|\n", 8, 2, 0},
        {"  \tab|\n", 8, 10, 8},
        {"abc\t|\n", 8, 8, 0},
        {"  |  x\n", 8, 2, 2},
        {"|\n", 8, 0, 0},
        {"ab\n|", 8, 0, 0},
    };
    for (const ColCase &c : cases) {
        SCOPED_TRACE(c.before);
        tabsize = c.tabs;
        put(c.before);
        EXPECT_EQ(getccol(FALSE), c.col);
        EXPECT_EQ(getccol(TRUE), c.indent);
        EXPECT_EQ(findcol(curwp->dotline, curwp->dotpos), c.col);
    }
    tabsize = 8;
}

TEST_F(InsertTest, SetColumn) {
    struct SetCase {
        int col;
        int pos;
        int status;
    };
    // "a\tb\x01" "c": columns a 0, tab 1-7, b 8, ^A 9-10, c 11.
    const SetCase cases[] = {
        {0, 0, TRUE}, {1, 1, TRUE}, {2, 2, TRUE}, {7, 2, TRUE}, {8, 2, TRUE},
        {9, 3, TRUE}, {10, 4, TRUE}, {11, 4, TRUE}, {12, 5, TRUE}, {13, 5, FALSE},
        {100, 5, FALSE},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.col);
        put("a\tb\x01" "c\n");
        EXPECT_EQ(setccol(c.col), c.status);
        EXPECT_EQ(curwp->dotpos, c.pos);
    }
}

TEST_F(InsertTest, LineNumbers) {
    put("a\nb\nc\n");
    Line *first = curbp->header->next;
    EXPECT_EQ(getlinenum(curbp, first), 1);
    EXPECT_EQ(getlinenum(curbp, first->next->next), 3);
    EXPECT_EQ(getlinenum(curbp, curbp->header), 4);
    Line *stray = lalloc(0);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(getlinenum(curbp, stray), 4);   // not in the buffer
    lrelease(stray);
    put("");
    EXPECT_EQ(getlinenum(curbp, curbp->header), 1);
}

// Every allocation that the insertion needs is failed in turn: each failure
// shows the message and stops at the step that failed; the steps made
// before it stay.
TEST_F(InsertTest, OutOfMemoryStopsAtTheFailingStep) {
    struct OomCase {
        const char *before;
        CmdFn fn;
        int f, n;
        std::vector<std::string> steps;   // text after 0, 1, 2... steps
    };
    const OomCase cases[] = {
        {"a|b\n", openline, TRUE, 2, {"a|b\n", "a\n|b\n", "a|\n\nb\n"}},
        // The indentation no longer fits the line it goes into.
        {"  |  ab\n", indent, FALSE, 1, {"  |  ab\n", "  \n|  ab\n", "  \n    |  ab\n"}},
        // C mode with soft tabs of 8: the copied indentation fits, the extra
        // level does not.
        {"  {|\n", newline, FALSE, 1, {"  {|\n", "  {\n|\n", "  {\n  |\n", "  {\n        |\n"}},
    };
    for (const OomCase &c : cases) {
        SCOPED_TRACE(c.before);
        curbp->modes |= MODE_CMODE;
        stabsize = 8;
        std::size_t done = 0;
        for (long fail = 1; done + 1 < c.steps.size(); ++fail) {
            SCOPED_TRACE(fail);
            ASSERT_LT(fail, 50);
            put(c.before);
            lastmesg.fill('\0');
            alloc_fail_countdown = fail;
            const int status = c.fn(c.f, c.n);
            const bool failed = alloc_fail_countdown == 0;
            alloc_fail_countdown = 0;
            if (!failed) {
                EXPECT_EQ(status, TRUE);
                EXPECT_EQ(shown(), c.steps.back());
                break;
            }
            EXPECT_NE(status, TRUE);
            EXPECT_EQ(message(), "%Out of memory");
            // The text is one of the steps, never a step back.
            std::size_t at = 0;
            while (at < c.steps.size() && c.steps[at] != shown())
                ++at;
            ASSERT_LT(at, c.steps.size()) << shown();
            EXPECT_GE(at, done);
            done = at;
        }
        EXPECT_EQ(done + 2, c.steps.size()) << "not every step was failed";
    }
}

}  // namespace
