// The display update: reframing, the rows it sends and how few bytes it
// takes, the highlight between two marks, yielding to waiting keys, full
// redraws and the size of the images.
#include "fixture.h"

#include <algorithm>

#include "command/input.h"
#include "edit/random.h"
#include "macro/exec.h"
#include "terminal/term.h"
#include "text/undo.h"

using namespace display_test;
using headless::set_text;

namespace {

class UpdateTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        set_text(numbered(100));
        show();
    }
    // Line number (from 1) of the window's top line.
    int topno() const { return getlinenum(curbp, curwp->topline); }
};

// Where the point's line lands when it leaves the window, and with a forced
// reframe. The window has 22 text rows.
TEST_F(UpdateTest, Reframe) {
    struct Case {
        const char *what;
        int smooth;
        int top;       // top line before
        int target;    // line the point moves to
        int force;     // >0, <0 or 0 with WIN_FORCE; 1000: no forcing
        int newtop;
    };
    const Case cases[] = {
        {"below, centred", FALSE, 1, 23, 1000, 12},
        {"far below, centred", FALSE, 1, 60, 1000, 49},
        {"above, centred", FALSE, 50, 49, 1000, 38},
        {"near the start, centred", FALSE, 50, 3, 1000, 1},
        {"visible: no change", FALSE, 10, 31, 1000, 10},
        {"below, smooth", TRUE, 1, 23, 1000, 2},
        {"far below, smooth", TRUE, 1, 60, 1000, 39},
        {"above, smooth", TRUE, 50, 49, 1000, 49},
        {"end of buffer, smooth", TRUE, 1, 101, 1000, 80},
        {"end of buffer, centred", FALSE, 1, 101, 1000, 90},
        {"forced to the top row", FALSE, 1, 40, 1, 40},
        {"forced to row 5", FALSE, 1, 40, 5, 36},
        {"forced to the bottom row", FALSE, 1, 40, -1, 19},
        {"forced to row 2 from the bottom", FALSE, 1, 40, -2, 20},
        {"forced past the bottom", FALSE, 1, 40, 100, 19},
        {"forced past the top", FALSE, 1, 40, -100, 40},
        {"forced centre", FALSE, 30, 40, 0, 29},
        {"forced while visible", TRUE, 30, 40, 1, 40},
        {"forced near the start", FALSE, 30, 3, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sscroll = c.smooth;
        curwp->topline = nth(curbp, c.top);
        go(c.top);
        curwp->flags |= WIN_HARD;
        show();
        go(c.target);
        if (c.force != 1000) {
            curwp->force = static_cast<int16_t>(c.force);
            curwp->flags |= WIN_FORCE;
        }
        show();
        EXPECT_EQ(topno(), c.newtop);
        EXPECT_EQ(scr.row, c.target - c.newtop);
        EXPECT_EQ(row(0), c.newtop <= 100 ? "line " + std::to_string(c.newtop) : "");
        EXPECT_EQ(curwp->force, 0);
        EXPECT_EQ(curwp->flags, 0);
    }
}

// A point moved without a flag saying so is still brought into view.
TEST_F(UpdateTest, UnflaggedPointMove) {
    curwp->dotline = nth(curbp, 60);
    curwp->dotpos = 2;
    show();
    EXPECT_EQ(topno(), 49);
    EXPECT_EQ(row(11), "line 60");
    EXPECT_EQ(scr.row, 11);
    EXPECT_EQ(scr.col, 2);
}

// Rows after the end of the buffer are blank; the mode line follows the
// last text row and the message line stays clear.
TEST_F(UpdateTest, FirstScreen) {
    set_text("one\ntwo\n");
    curwp->flags |= WIN_HARD;
    show();
    EXPECT_EQ(row(0), "one");
    EXPECT_EQ(row(1), "two");
    for (int r = 2; r < 22; ++r)
        EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(row(22), "==== Velmora 1.0 () == main " + std::string(52, '='));
    EXPECT_EQ(scr.revmask(22), std::string(80, 'R'));
    EXPECT_EQ(scr.revmask(0), std::string(80, '.'));
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(scr.row, 0);
    EXPECT_EQ(scr.col, 0);
    EXPECT_EQ(scr.unknown, 0);
}

// The byte budget of the common cases.
TEST_F(UpdateTest, BytesSent) {
    // Moving the point one line sends only the cursor motion.
    go(2);
    EXPECT_EQ(show(), moveseq(1, 0));
    go(2, 3);
    EXPECT_EQ(show(), moveseq(1, 3));
    // Nothing to do: nothing sent.
    EXPECT_EQ(show(), "");

    // Typing in the middle of a line sends the changed span and the motions.
    go(10, 3);
    show();
    ASSERT_EQ(linsert(1, 'x'), TRUE);   // first change: the mode line gains "*"
    show();
    EXPECT_EQ(row(22).substr(0, 2), "=*");
    ASSERT_EQ(linsert(1, 'y'), TRUE);
    const std::string typed = show();
    // The cursor already stands where the span starts.
    EXPECT_EQ(typed, "ye 10" + moveseq(9, 5));
    EXPECT_EQ(row(9), "linxye 10");

    // Paging down a screen sends no more than writing every text row anew.
    go(1);
    curwp->topline = nth(curbp, 1);
    curwp->flags |= WIN_HARD;
    show();
    curwp->topline = nth(curbp, 23);
    go(23);
    curwp->flags |= WIN_HARD;
    const std::string paged = show();
    std::size_t full = 0;
    for (int r = 0; r < 22; ++r)
        full += moveseq(r, 0).size() + row(r).size();
    EXPECT_EQ(row(0), "line 23");
    EXPECT_EQ(row(21), "line 44");
    EXPECT_LE(paged.size(), full);
    EXPECT_EQ(paged.find("\x1b[2J"), std::string::npos);
}

// The differing span of a row and the erase-to-end-of-line rule: trailing
// blanks are erased with one ESC[K only when that saves more than 3 columns.
TEST_F(UpdateTest, DifferingSpan) {
    struct Case {
        const char *before;
        const char *after;
        int eol;             // eolexist
        const char *sent;    // after the move to the row
        int col;             // column moved to
    };
    const Case cases[] = {
        {"abcdefgh", "abcd", TRUE, "\x1b[K", 4},
        {"abcdefg", "abcd", TRUE, "   ", 4},
        {"abcdefgh", "abcd", FALSE, "    ", 4},
        {"abcdef", "abXdef", TRUE, "X", 2},
        {"abcdef", "abdef", TRUE, "def ", 2},
        {"abc", "abc   z", TRUE, "z", 6},   // blanks agree with blanks
        {"hello world", "hello", TRUE, "\x1b[K", 6},
        {"    x", "", TRUE, " ", 4},
        {"  abcd", "", TRUE, "\x1b[K", 2},
        {"abcdefgh XYZ", "ab       XYZ", TRUE, "      ", 2},   // text follows the blanks
        {"xxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxy", TRUE, "y", 22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        eolexist = c.eol;
        set_text(std::string(c.before) + "\nsecond\n");
        go(2);
        curwp->flags |= WIN_HARD;
        show();
        Line *lp = nth(curbp, 1);
        // Rebuild the first line's text in place, as an edit would.
        const std::string after = c.after;
        ASSERT_LE(after.size(), 64u);
        go(1);
        ASSERT_EQ(ldelete(lp->length, FALSE), TRUE);
        for (char ch : after)
            ASSERT_EQ(linsert(1, static_cast<unsigned char>(ch)), TRUE);
        go(2);
        curwp->flags |= WIN_HARD;
        const std::string out = show();
        EXPECT_EQ(row(0), c.after);
        EXPECT_EQ(out.substr(0, moveseq(0, c.col).size() + std::strlen(c.sent)), moveseq(0, c.col) + c.sent);
        // Nothing else was sent for the row: the next thing is the cursor.
        const std::size_t at = moveseq(0, c.col).size() + std::strlen(c.sent);
        EXPECT_EQ(out.substr(at, 2), "\x1b[");
        EXPECT_NE(out.substr(at, 3), "\x1b[K");
    }
}

// The region between marks 10 and 11 (hilite) shows in reverse video, from
// the first mark's column to the second's, whichever order they were set in;
// it goes away when a mark is unset.
TEST_F(UpdateTest, Highlight) {
    set_text("first line\nsecond\tline\nthird\nfourth\n");
    curwp->flags |= WIN_HARD;
    show();
    auto mask = [](int from, int to) {
        std::string m(80, '.');
        for (int i = from; i < to; ++i)
            m[static_cast<std::size_t>(i)] = 'R';
        return m;
    };
    for (int swap = 0; swap < 2; ++swap) {
        SCOPED_TRACE(swap);
        const int a = 10 + swap, b = 11 - swap;
        curwp->marklines[static_cast<std::size_t>(a)] = nth(curbp, 1);
        curwp->markpos[static_cast<std::size_t>(a)] = 6;
        curwp->marklines[static_cast<std::size_t>(b)] = nth(curbp, 3);
        curwp->markpos[static_cast<std::size_t>(b)] = 2;
        curwp->flags |= WIN_MOVE;
        show();
        EXPECT_EQ(scr.revmask(0), mask(6, 10));
        EXPECT_EQ(scr.revmask(1), mask(0, 12));   // "second" + tab to 8 + "line"
        EXPECT_EQ(scr.revmask(2), mask(0, 2));
        EXPECT_EQ(scr.revmask(3), mask(0, 0));
        EXPECT_EQ(row(1), "second  line");
        // Moving a mark moves the highlight in the very next update.
        curwp->markpos[static_cast<std::size_t>(b)] = 4;
        curwp->flags |= WIN_MOVE;
        show();
        EXPECT_EQ(scr.revmask(2), mask(0, 4));
        // The mark goes and the row's text changes right of the highlight's
        // start at the same time: the whole old highlight is rewritten.
        curwp->marklines[static_cast<std::size_t>(b)] = nullptr;
        go(3, 3);
        ASSERT_EQ(linsert(1, 'X'), TRUE);
        show();
        EXPECT_EQ(row(2), swap == 0 ? "thiXrd" : "thiXXrd");
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(scr.revmask(r), mask(0, 0)) << r;
        EXPECT_EQ(scr.revmask(22), mask(0, 80));
    }
    // Marks off screen on both sides highlight every row in between.
    set_text(numbered(100));
    curwp->topline = nth(curbp, 30);
    go(40);
    curwp->marklines[10] = nth(curbp, 5);
    curwp->markpos[10] = 0;
    curwp->marklines[11] = nth(curbp, 90);
    curwp->markpos[11] = 0;
    curwp->flags |= WIN_HARD;
    show();
    EXPECT_EQ(scr.revmask(0), mask(0, 7));
    EXPECT_EQ(scr.revmask(21), mask(0, 7));
    // Both below the window: nothing.
    curwp->marklines[10] = nth(curbp, 80);
    curwp->flags |= WIN_HARD;
    show();
    show();
    EXPECT_EQ(scr.revmask(0), mask(0, 0));
}

int keys_waiting = 0;
int always() { return TRUE; }

// With keys waiting, or a keyboard macro playing, the update sends nothing
// unless forced; a key arriving part-way stops the rows, and the next update
// sends the rest.
TEST_F(UpdateTest, YieldsToTypeAhead) {
    keywaiting = always;
    go(60);
    EXPECT_EQ(show(), "");
    EXPECT_EQ(row(0), "line 1");
    kbdmode = 1;
    keywaiting = typahead;
    EXPECT_EQ(show(), "");
    kbdmode = 0;
    keywaiting = always;
    show(TRUE);
    EXPECT_EQ(row(0), "line 49");
    EXPECT_EQ(scr.row, 11);

    // The first check passes, the next rows find a key waiting.
    keywaiting = [] { return keys_waiting++ >= 6 ? TRUE : FALSE; };
    keys_waiting = 0;
    go(1);
    curwp->topline = nth(curbp, 1);
    curwp->flags |= WIN_HARD;
    show();
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(4), "line 5");
    EXPECT_EQ(row(5), "line 54");
    keywaiting = typahead;
    show();
    for (int r = 0; r < 22; ++r)
        EXPECT_EQ(row(r), "line " + std::to_string(r + 1)) << r;
}

// The first update clears the terminal; later ones only when asked, and never
// while gflags has 2 set.
TEST_F(UpdateTest, FullRedraw) {
    EXPECT_EQ(show().find("\x1b[2J"), std::string::npos);
    sgarbf = TRUE;
    std::string out = show();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(22).substr(0, 4), "====");
    EXPECT_FALSE(sgarbf);
    gflags |= 2;
    sgarbf = TRUE;
    out = show();
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_FALSE(sgarbf);
}

// A larger terminal makes the images grow at the next update; when they
// cannot, the update refuses and the old images stay.
TEST_F(UpdateTest, ImagesFollowTheTerminalSize) {
    EXPECT_EQ(vrows, 23);
    EXPECT_EQ(vcols, 80);
    headless::install(30, 100);
    scr = headless::ScreenModel(30, 100);
    // Fail the 1st allocation, then the 2nd, and so on: each failure keeps
    // the old images whole.
    for (long n = 1; n <= 2 * 30; ++n) {
        SCOPED_TRACE(n);
        VideoRow *const first = vscreen[0];
        alloc_fail_countdown = n;
        EXPECT_EQ(update(FALSE), FALSE);
        alloc_fail_countdown = 0;
        EXPECT_EQ(vrows, 23);
        EXPECT_EQ(vcols, 80);
        EXPECT_EQ(vscreen[0], first);
        EXPECT_EQ(std::string(vscreen[0]->text(), 6), "line 1");
    }
    curwp->rows = 28;
    upwind();
    show();
    EXPECT_EQ(vrows, 29);
    EXPECT_EQ(vcols, 100);
    EXPECT_EQ(row(27), "line 28");
    EXPECT_EQ(row(28), "==== Velmora 1.0 () == main " + std::string(72, '='));
    EXPECT_EQ(scr.outside, 0);
}

// Start-up: the images are allocated by vtinit; when memory runs out there
// the program is asked to exit with status 1.
TEST_F(UpdateTest, StartUp) {
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        vtreset();
        eexitflag = FALSE;
        eexitval = 0;
        alloc_fail_countdown = n;
        const int s = vtinit();
        const bool failed = alloc_fail_countdown == 0;
        alloc_fail_countdown = 0;
        if (!failed) {
            EXPECT_EQ(s, TRUE);
            EXPECT_FALSE(eexitflag);
            EXPECT_EQ(vrows, 23);
            EXPECT_GE(n, 2 * 24);
            break;
        }
        EXPECT_EQ(s, FALSE);
        EXPECT_TRUE(eexitflag);
        EXPECT_EQ(eexitval, 1);
        EXPECT_EQ(vscreen, nullptr);
    }
}

}  // namespace

namespace {

// A window whose colours change has every row written again from column 0.
TEST_F(UpdateTest, ColourChangeRewritesRows) {
    curwp->fcolor = 3;
    curwp->flags |= WIN_COLOR;
    const std::string out = show();
    EXPECT_EQ(out.substr(0, 9), "line 1\x1b[K");   // the cursor is at (0, 0) already
    EXPECT_NE(out.find(moveseq(21, 0) + "line 22\x1b[K"), std::string::npos);
    EXPECT_EQ(out.find(moveseq(22, 0)), std::string::npos);   // the mode line keeps 7 on 0
    EXPECT_EQ(vscreen[0]->curfg, 3);
    EXPECT_EQ(show(), "");
}

// The current screen's geometry is adopted by the terminal record, with a
// full redraw, only when it differs.
TEST_F(UpdateTest, ScreenSize) {
    update_size();
    EXPECT_FALSE(sgarbf);
    first_screen->nrows = 20;
    update_size();
    EXPECT_EQ(term.rows, 20);
    EXPECT_TRUE(sgarbf);
}

// At the end the message line is cleared and the cursor left at its start.
TEST_F(UpdateTest, Tidy) {
    mlwrite("bye");
    scr.sync();
    EXPECT_EQ(row(23), "bye");
    vttidy();
    scr.sync();
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(scr.row, 23);
    EXPECT_EQ(scr.col, 0);
}

// "update-screen" redraws even with keys waiting.
TEST_F(UpdateTest, UpdateScreenCommand) {
    keywaiting = always;
    go(60);
    EXPECT_EQ(show(), "");
    EXPECT_EQ(upscreen(FALSE, 1), TRUE);
    scr.sync();
    EXPECT_EQ(row(11), "line 60");
    EXPECT_EQ(scr.row, 11);
}

}  // namespace

namespace {

class StaleTest : public DisplayTest {};

// While full redraws are suppressed, rows the terminal has not been sent yet
// are written whole, every column; after that only differences go out.
TEST_F(StaleTest, UnknownRowsAreWrittenWhole) {
    set_text("abc\n");
    gflags |= 2;
    const std::string out = show();
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
    EXPECT_NE(out.find("abc" + std::string(77, ' ')), std::string::npos);
    EXPECT_NE(out.find(moveseq(5, 0) + std::string(80, ' ')), std::string::npos);
    EXPECT_EQ(row(0), "abc");
    curwp->dotpos = 3;
    ASSERT_EQ(linsert(1, 'd'), TRUE);
    const std::string again = show();
    EXPECT_EQ(again.substr(0, 7), moveseq(0, 3) + "d");
    EXPECT_EQ(again.find(std::string(10, ' ')), std::string::npos);
}

}  // namespace

namespace {

// An edit shows in every window on the buffer; each window keeps its own
// rows and mode line.
TEST_F(UpdateTest, TwoWindowsOnOneBuffer) {
    Window *lower = headless::add_window();
    lower->topline = nth(curbp, 50);
    lower->dotline = nth(curbp, 52);
    lower->flags |= WIN_HARD | WIN_MODE;
    curwp->flags |= WIN_HARD | WIN_MODE;
    show();
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(10), "line 11");
    EXPECT_EQ(row(11).substr(0, 4), "====");
    EXPECT_EQ(row(12), "line 50");
    EXPECT_EQ(row(21), "line 59");
    EXPECT_EQ(row(22).substr(0, 4), "----");
    lower->topline = lower->dotline = nth(curbp, 1);
    lower->flags |= WIN_HARD;
    show();
    go(2, 4);
    ASSERT_EQ(linsert(1, '!'), TRUE);
    show();
    EXPECT_EQ(row(1), "line! 2");
    EXPECT_EQ(row(13), "line! 2");
    EXPECT_EQ(row(11).substr(0, 2), "=*");
    EXPECT_EQ(row(22).substr(0, 2), "-*");
    EXPECT_EQ(scr.row, 1);
    EXPECT_EQ(scr.col, 5);
}

}  // namespace

namespace {

class EmptyBufferTest : public DisplayTest {};

// Text typed or run into an empty buffer while no update could run, ending
// at the end of the buffer: the window shows the text above the point.
TEST_F(EmptyBufferTest, TextAddedWithoutAnUpdateIsShown) {
    struct Case {
        const char *what;
        const char *keys;      // played with keys always waiting
        const char *lines;     // or run as command lines, one a line
        bool split;
    };
    const Case cases[] = {
        {"typed ahead", "abc\rdef\x1b>", nullptr, false},
        {"typed ahead, two windows", "abc\rdef\x1b>", nullptr, true},
        // Recorded, everything killed again, then played.
        {"a keyboard macro", "\x18(abc\rdef\x1b>\x18)\x1b<\x0b\x0b\x0b\x0b\x18" "e", nullptr,
         false},
        {"command lines", nullptr, "insert-string abc\nnewline\ninsert-string def\nend-of-file",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("");
        Window *other = c.split ? headless::add_window() : nullptr;
        show(TRUE);
        headless::rec.keys.clear();
        headless::rec.next = 0;
        if (c.keys != nullptr) {
            keywaiting = always;
            headless::feed(c.keys);
            headless::run_loop();
            keywaiting = typahead;
        } else {
            std::string all = c.lines;
            for (std::size_t at = 0; at <= all.size();) {
                const std::size_t nl = std::min(all.find('\n', at), all.size());
                const std::string one = all.substr(at, nl - at);
                ASSERT_EQ(docmd(one.c_str()), TRUE) << one;
                at = nl + 1;
            }
        }
        ASSERT_EQ(headless::text_of(curbp), "abc\ndef\n");
        ASSERT_EQ(curwp->dotline, curbp->header);
        show(TRUE);
        EXPECT_EQ(scr.line(0).substr(0, 3), "abc");
        EXPECT_EQ(scr.line(1).substr(0, 3), "def");
        EXPECT_EQ(curwp->topline, curbp->header->next);
        if (other != nullptr) {
            EXPECT_EQ(other->topline, curbp->header->next);
            EXPECT_EQ(scr.line(other->toprow).substr(0, 3), "abc");
        }
        if (other != nullptr)
            onlywind(FALSE, 1);
    }
}

}  // namespace
