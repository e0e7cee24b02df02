// The window commands: splitting arithmetic, deleting, selecting, resizing,
// scrolling, the terminal area and its origins, terminal size changes, and
// listings shown in windows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "display/window.h"
#include "headless.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"
#include "windows.h"

using namespace headless;
using namespace windows;

namespace {

// Copies the text out of lastmesg, so the result holds still while later commands write new
// messages over it.
std::string msg() { return lastmesg.data(); }

std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "line" + std::to_string(i) + "\n";
    return s;
}

// Line number (from 1) of lp in bp; 0 for the header.
int lineno(const Buffer *bp, const Line *lp) {
    // Counts along the list until lp turns up. The loop ends at the header, so the header gives 0,
    // and so does a line that belongs to another buffer.
    int n = 1;
    for (const Line *p = bp->header->next; p != bp->header; p = p->next, ++n)
        if (p == lp)
            return n;
    return 0;
}

// The windows of a list tile rows 0 to msgrow - 1, each with a text row,
// and every buffer counts the windows (of every screen) that show it.
void expect_tiled(const Window *head, int msgrow) {
    // row is where the next window has to start. A window takes its text rows plus one for the
    // mode line, so a window at row 0 with 10 rows puts the next one at row 11.
    int row = 0;
    for (const Window *wp = head; wp != nullptr; wp = wp->next) {
        EXPECT_EQ(wp->toprow, row);
        EXPECT_GE(wp->rows, 1);
        row = wp->toprow + wp->rows + 1;
    }
    // After the last window, row has passed its mode line and must equal the message line's row. A
    // gap or an overlap further up has already failed on toprow.
    EXPECT_EQ(row, msgrow);
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        // The count runs over the windows of the whole screen list, not just the list given in
        // head, because a buffer's windows field covers hidden screens too.
        int shown = 0;
        for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
            for (const Window *wp = sp->windows; wp != nullptr; wp = wp->next)
                shown += wp->buffer == bp;
        EXPECT_EQ(bp->windows, shown) << bp->name.data();
    }
}

// The current screen's form: on a 24-line terminal term.rows is 23, so 22 text rows and one mode
// line fill rows 0 to 22.
void expect_tiled() { expect_tiled(wheadp, term.rows); }

// rows counts text rows alone; the mode line under them is not included.
struct Geometry {
    int toprow, rows;
};

std::vector<Geometry> geometry() {
    std::vector<Geometry> g;
    for (Window *wp : window_list())
        g.push_back({wp->toprow, wp->rows});
    return g;
}

// A differing count ends this helper before got and want are indexed together. The calling test
// still goes on, since a fatal assertion leaves just the function it stands in.
void expect_geometry(const std::vector<Geometry> &want) {
    const std::vector<Geometry> got = geometry();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].toprow, want[i].toprow);
        EXPECT_EQ(got[i].rows, want[i].rows);
    }
}

// Fixture for the window commands: one window of 22 text rows on a buffer of 40 numbered lines,
// long enough for scrolling and for top lines beyond the first screen.
class WindowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        set_text(numbered_lines(40));
    }
    void TearDown() override {
        // Some tests turn mode lines off and may stop part-way on a failed assertion, so the flag
        // is put back here rather than at their end, before the base class takes the editor down.
        modeflag = TRUE;
        EditorTest::TearDown();
    }
    // Splits into n windows of the current buffer, the top one current.
    void split_into(int n) {
        // Splits the bottom window again and again. Argument 1 keeps the old window above and puts
        // the new one below it, so 22 rows become 10 and 11, and the 11 become 5 and 5.
        for (int i = 1; i < n; ++i) {
            curwp = window_list().back();
            ASSERT_EQ(splitwind(TRUE, 1), TRUE);
        }
        // curbp needs no change here, as the windows made above all show the same buffer.
        curwp = wheadp;
    }
};

// ---- Splitting ----

TEST_F(WindowTest, SplitArithmetic) {
    struct Case {
        const char *name;
        int lines;          // buffer lines
        int dot;            // point's line; the window's top is line 1
        int f, n;
        bool newabove;      // the new window went above the current one
        int top;            // common top line afterwards (0: the header)
    };
    const Case cases[] = {
        {"point in the upper part", 40, 1, FALSE, 1, false, 1},
        {"point on the new mode line's row", 40, 11, FALSE, 1, false, 2},
        {"point below the upper part", 40, 12, FALSE, 1, true, 12},
        {"argument 1 keeps the upper part", 40, 20, TRUE, 1, false, 1},
        {"argument 2 puts the new window above", 40, 1, TRUE, 2, true, 12},
        {"any other argument", 40, 1, TRUE, 0, true, 12},
        {"the walk wraps past the header", 5, 5, TRUE, 2, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(numbered_lines(c.lines));
        set_point(c.dot, 2);
        // A mark, its offset and a sideways shift get values a blank window would not have, so the
        // checks below can tell a copied window from a fresh one.
        curwp->marklines[3] = line_at(2);
        curwp->markpos[3] = 1;
        curwp->firstcol = 7;
        Window *cur = curwp;
        ASSERT_EQ(splitwind(c.f, c.n), TRUE);
        const std::vector<Window *> list = window_list();
        ASSERT_EQ(list.size(), 2u);
        // The new window may stand on either side of the current one, so it is found as the one
        // that is not cur.
        Window *fresh = list[0] == cur ? list[1] : list[0];
        EXPECT_EQ(curwp, cur);
        EXPECT_EQ(list[0] == fresh, c.newabove);
        // One of the 22 rows becomes the second mode line; the other 21 divide into 10 above and
        // 11 below, whichever window is the new one.
        expect_geometry({{0, 10}, {11, 11}});
        for (Window *wp : list) {
            EXPECT_EQ(lineno(curbp, wp->topline), c.top);
            EXPECT_TRUE(wp->flags & WIN_HARD);
            EXPECT_TRUE(wp->flags & WIN_MODE);
        }
        EXPECT_EQ(fresh->dotline, cur->dotline);
        EXPECT_EQ(fresh->dotpos, 2);
        EXPECT_EQ(fresh->marklines[3], line_at(2));
        EXPECT_EQ(fresh->markpos[3], 1);
        EXPECT_EQ(fresh->firstcol, 7);
        EXPECT_EQ(curbp->windows, 2);
        // A new window placed above the first becomes the head of the list, and both the global
        // head and the screen's own pointer have to follow it.
        EXPECT_EQ(wheadp, first_screen->windows);
        expect_tiled();
        // Back to one window of 22 rows; otherwise the next case would split a 10 or 11 row window
        // and its numbers would not hold.
        ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    }
}

TEST_F(WindowTest, SplitRefusals) {
    // 22 rows split 10 + 11, then 4 + 5, then 1 + 2: a 2-row window is the
    // first that cannot be split.
    const int expect[] = {10, 4, 1};
    for (int rows : expect) {
        // Argument 1 keeps the current window in the upper part, so the next pass splits the
        // smaller half: (22 - 1) / 2 = 10, (10 - 1) / 2 = 4, (4 - 1) / 2 = 1.
        ASSERT_EQ(splitwind(TRUE, 1), TRUE);
        EXPECT_EQ(curwp->rows, rows);
    }
    // The lower part of the last split, which got the 2 rows left of 4 after the mode line and the
    // 1-row upper part.
    curwp = curwp->next;
    ASSERT_EQ(curwp->rows, 2);
    EXPECT_EQ(splitwind(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "Cannot split a 2 line window");
    EXPECT_EQ(gettwnum(), 4);
    // With mode lines off a 2-row window splits into 0 + 1 rows.
    modeflag = FALSE;
    // 2 - 1 leaves one row to share, and the upper part, which stays current, gets none of it.
    EXPECT_EQ(splitwind(TRUE, 1), TRUE);
    EXPECT_EQ(curwp->rows, 0);
    EXPECT_EQ(splitwind(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "Cannot split a 0 line window");

    // Out of memory changes nothing.
    ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    // Makes the next allocation fail. The window list, the row count and the buffer's window count
    // must then be as they were before the call.
    alloc_fail_countdown = 1;
    EXPECT_EQ(splitwind(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%Out of memory");
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(curwp->rows, 22);
    EXPECT_EQ(curbp->windows, 1);
}

TEST_F(WindowTest, SplitThroughTheKeys) {
    // The literal is broken after \x18 because a hex escape takes in as many hex digits as follow;
    // "\x182" would be read as one character.
    feed("\x18" "2");               // ^X2
    feed("\x15" "2\x18" "2");       // ^U 2 ^X2: the new window above
    run_loop();
    // The first split leaves the current window on top with 10 rows. The second divides those into
    // 4 and 5 and puts the new window above, so the current one is now second in the list.
    expect_geometry({{0, 4}, {5, 5}, {11, 11}});
    EXPECT_EQ(curwp, wheadp->next);
    expect_tiled();
}

// The default keys of the window commands, each script from one window.
TEST_F(WindowTest, WindowKeys) {
    struct Case {
        const char *name;
        const char *keys;
        std::vector<Geometry> after;
        int current;   // index of the current window afterwards
    };
    // The two windows share 21 text rows, so what one gains the other loses: growing the lower by
    // 3 turns 10 and 11 into 7 and 14. Deleting the top one of 4, 5 and 11 rows gives its 4 rows
    // and its mode line to the next, 5 + 4 + 1 = 10.
    const Case cases[] = {
        {"next-window", "\x18" "2\x18o", {{0, 10}, {11, 11}}, 1},
        {"previous-window from the top", "\x18" "2\x18p", {{0, 10}, {11, 11}}, 1},
        {"grow-window by 3", "\x18" "2\x18o\x15" "3\x18^", {{0, 7}, {8, 14}}, 1},
        {"shrink-window by 4", "\x18" "2\x15" "4\x18\x1a", {{0, 6}, {7, 15}}, 0},
        {"resize-window to 5", "\x18" "2\x15" "5\x18w", {{0, 5}, {6, 16}}, 0},
        {"delete-window", "\x18" "2\x18" "2\x18" "0", {{0, 10}, {11, 11}}, 0},
        {"delete-other-windows", "\x18" "2\x18" "2\x18" "1", {{0, 22}}, 0},
        {"split with argument 3", "\x15" "3\x18" "2", {{0, 10}, {11, 11}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The key list and the position in it are reset together, so that a script starts at its
        // own first key.
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        run_loop();
        expect_geometry(c.after);
        // getcwnum counts from 1 at the top, while the table holds an index from 0.
        EXPECT_EQ(getcwnum(), c.current + 1);
        EXPECT_EQ(curbp, curwp->buffer);
        expect_tiled();
        ASSERT_EQ(onlywind(FALSE, 1), TRUE);
        curwp->topline = curwp->dotline = line_at(1);
    }
}

// ---- Deleting ----

TEST_F(WindowTest, DeleteWindow) {
    EXPECT_EQ(delwind(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "Can not delete this window");

    struct Case {
        const char *name;
        int victim;   // index of the window deleted, of three
        int taker;    // index of the window that takes its rows
        std::vector<Geometry> after;
    };
    // The window below takes over when the top one goes, otherwise the window above. It gains the
    // rows and the mode line: 10 + 1 + 5 = 16 for the first two cases, 5 + 1 + 5 = 11 for the
    // last.
    const Case cases[] = {
        {"the top window", 0, 1, {{0, 16}, {17, 5}}},
        {"a middle window", 1, 0, {{0, 16}, {17, 5}}},
        {"the bottom window", 2, 1, {{0, 10}, {11, 11}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        split_into(3);
        std::vector<Window *> list = window_list();
        ASSERT_EQ(list.size(), 3u);
        expect_geometry({{0, 10}, {11, 5}, {17, 5}});
        // Gives the middle window a top line unlike the others', so that a taker whose top was
        // moved or taken from the deleted window would show.
        list[1]->topline = line_at(20);
        Window *taker = list[static_cast<std::size_t>(c.taker)];
        Line *takertop = taker->topline;
        curwp = list[static_cast<std::size_t>(c.victim)];
        // The window about to be deleted is also made the saved one. delwind has to clear swindow
        // then, or it would go on pointing at a window that is no longer in the list.
        swindow = curwp;
        ASSERT_EQ(delwind(FALSE, 1), TRUE);
        EXPECT_EQ(curwp, taker);
        EXPECT_EQ(taker->topline, takertop);
        EXPECT_TRUE(taker->flags & WIN_HARD);
        expect_geometry(c.after);
        expect_tiled();
        EXPECT_EQ(swindow, nullptr);
        ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    }
}

TEST_F(WindowTest, DeleteOtherWindowsKeepsTheTextInPlace) {
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    split_into(3);
    std::vector<Window *> list = window_list();
    // The bottom window shows another buffer with its point on line 2.
    curwp = list[2];
    ASSERT_EQ(swbuffer(other), TRUE);
    // curwp was set by hand, so curbp has to be brought into line by hand as well; the commands
    // work on both.
    curbp = curwp->buffer;
    ASSERT_EQ(addline(other, "a"), TRUE);
    ASSERT_EQ(addline(other, "b"), TRUE);
    // The point is moved in the window alone. When this last window on the buffer goes, onlywind
    // must store it in the buffer, which is checked below through other->dotline.
    curwp->dotline = other->header->next->next;
    curwp = list[1];
    curbp = curwp->buffer;
    curwp->topline = line_at(20);
    ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    EXPECT_EQ(window_list(), std::vector<Window *>{list[1]});
    EXPECT_EQ(wheadp, list[1]);
    EXPECT_EQ(first_screen->windows, list[1]);
    expect_geometry({{0, 22}});
    EXPECT_EQ(lineno(curbp, curwp->topline), 9);   // 20 - toprow 11
    EXPECT_EQ(other->windows, 0);
    EXPECT_EQ(other->dotline, other->header->next->next);
    expect_tiled();
    // The top line stops at the first line.
    split_into(2);
    curwp = wheadp->next;
    curwp->topline = line_at(3);
    ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    EXPECT_EQ(curwp->topline, line_at(1));
}

// ---- Selecting ----

TEST_F(WindowTest, NextAndPreviousWindow) {
    split_into(3);
    const std::vector<Window *> w = window_list();
    struct Case {
        int (*fn)(int, int);
        int from, f, n;
        int to;        // -1: refused with "Window number out of range"
    };
    // Without an argument the commands step one window and wrap at the ends. With one, nextwind
    // takes it as a number from the top, or from the bottom when negative: of three, -1 is the
    // last and -3 the first. prevwind reads the sign the other way, so 1 is the last. 0 and
    // anything beyond 3 either way is refused, INT_MIN too, whose negation does not fit an int.
    const Case cases[] = {
        {nextwind, 0, FALSE, 1, 1},   {nextwind, 2, FALSE, 1, 0},
        {nextwind, 0, TRUE, 3, 2},    {nextwind, 2, TRUE, 1, 0},
        {nextwind, 0, TRUE, -1, 2},   {nextwind, 0, TRUE, -3, 0},
        {nextwind, 1, TRUE, 0, -1},   {nextwind, 1, TRUE, 4, -1},
        {nextwind, 1, TRUE, -4, -1},  {nextwind, 1, TRUE, INT_MIN, -1},
        {nextwind, 1, TRUE, INT_MAX, -1},
        {prevwind, 0, FALSE, 1, 2},   {prevwind, 2, FALSE, 1, 1},
        {prevwind, 0, TRUE, 1, 2},    {prevwind, 0, TRUE, -2, 1},
        {prevwind, 1, TRUE, INT_MIN, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fn == nextwind ? "next " : "prev ") << c.from
                                        << " f=" << c.f << " n=" << c.n);
        curwp = w[static_cast<std::size_t>(c.from)];
        // Emptied so that a refusal must write its own message and cannot pass on the one left by
        // an earlier case.
        lastmesg.fill('\0');
        const int status = c.fn(c.f, c.n);
        if (c.to < 0) {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(msg(), "Window number out of range");
            // A refused number leaves the selection where it was.
            EXPECT_EQ(curwp, w[static_cast<std::size_t>(c.from)]);
        } else {
            EXPECT_EQ(status, TRUE);
            EXPECT_EQ(curwp, w[static_cast<std::size_t>(c.to)]);
            EXPECT_EQ(getcwnum(), c.to + 1);
        }
    }
    EXPECT_EQ(gettwnum(), 3);
}

TEST_F(WindowTest, SaveAndRestoreWindow) {
    split_into(3);
    const std::vector<Window *> w = window_list();
    curwp = w[1];
    ASSERT_EQ(savewnd(FALSE, 1), TRUE);
    curwp = w[2];
    ASSERT_EQ(restwnd(FALSE, 1), TRUE);
    EXPECT_EQ(curwp, w[1]);
    // The current window is the saved one here, so it is the one onlywind keeps and restwnd can
    // still find it.
    ASSERT_EQ(onlywind(FALSE, 1), TRUE);   // the saved window stays
    EXPECT_EQ(restwnd(FALSE, 1), TRUE);
    curwp = wheadp;
    ASSERT_EQ(savewnd(FALSE, 1), TRUE);
    split_into(2);
    curwp = wheadp->next;
    // Argument 1 selects the top window, which is the one saved just above, so the delwind that
    // follows removes it.
    ASSERT_EQ(nextwind(TRUE, 1), TRUE);
    ASSERT_EQ(delwind(FALSE, 1), TRUE);   // deletes the saved window
    EXPECT_EQ(restwnd(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "[No such window exists]");
}

// ---- Resizing ----

TEST_F(WindowTest, GrowAndShrink) {
    struct Case {
        const char *name;
        int cur;                   // current window, of two (10 and 11 rows)
        int (*fn)(int, int);
        int n;
        std::vector<Geometry> after;   // empty: "Impossible change"
        int curtop, othertop;      // top lines afterwards (windows start at 1)
    };
    const Case cases[] = {
        {"grow the top window", 0, enlargewind, 10, {{0, 20}, {21, 1}}, 1, 11},
        {"grow by the neighbour's rows", 0, enlargewind, 11, {}, 1, 1},
        {"grow the bottom window", 1, enlargewind, 9, {{0, 1}, {2, 20}}, 1, 1},
        {"negative growth shrinks", 0, enlargewind, -9, {{0, 1}, {2, 20}}, 1, 1},
        {"shrink the top window", 0, shrinkwind, 9, {{0, 1}, {2, 20}}, 1, 1},
        {"shrink by all its rows", 0, shrinkwind, 10, {}, 1, 1},
        {"shrink the bottom window", 1, shrinkwind, 10, {{0, 20}, {21, 1}}, 11, 1},
        {"negative shrink grows", 1, shrinkwind, -9, {{0, 1}, {2, 20}}, 1, 1},
        {"the lowest count", 0, enlargewind, INT_MIN, {}, 1, 1},
        {"the highest count", 0, shrinkwind, INT_MAX, {}, 1, 1},
        {"resize the top window", 0, resize, 15, {{0, 15}, {16, 6}}, 1, 6},
        {"resize beyond the neighbour", 0, resize, 21, {}, 1, 1},
        {"resize to a huge count", 0, resize, INT_MIN, {}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        split_into(2);
        std::vector<Window *> w = window_list();
        for (Window *wp : w)
            wp->topline = line_at(1);
        curwp = w[static_cast<std::size_t>(c.cur)];
        // With two windows, 1 - cur is the index of the other one.
        Window *other = w[1 - static_cast<std::size_t>(c.cur)];
        lastmesg.fill('\0');
        const int status = c.fn(TRUE, c.n);
        // An empty layout in the table marks a refusal, after which the 10 and 11 rows must be
        // untouched.
        if (c.after.empty()) {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(msg(), "Impossible change");
            expect_geometry({{0, 10}, {11, 11}});
        } else {
            EXPECT_EQ(status, TRUE);
            expect_geometry(c.after);
        }
        EXPECT_EQ(lineno(curbp, curwp->topline), c.curtop);
        EXPECT_EQ(lineno(curbp, other->topline), c.othertop);
        expect_tiled();
        ASSERT_EQ(onlywind(FALSE, 1), TRUE);
    }
    EXPECT_EQ(enlargewind(TRUE, 1), FALSE);
    EXPECT_EQ(msg(), "Only one window");
    EXPECT_EQ(shrinkwind(TRUE, 1), FALSE);
    EXPECT_EQ(msg(), "Only one window");
    // Without an argument resize succeeds and changes nothing, even with a single window, where
    // the other two commands refuse.
    EXPECT_EQ(resize(FALSE, 5), TRUE);
    EXPECT_EQ(curwp->rows, 22);

    // With mode lines off a neighbour may give up every text row.
    split_into(2);
    modeflag = FALSE;
    // The lower window gives up all 11 rows and stays in the list with none, which is refused
    // while mode lines are on. One row more has nowhere to come from.
    EXPECT_EQ(enlargewind(TRUE, 11), TRUE);
    expect_geometry({{0, 21}, {22, 0}});
    EXPECT_EQ(enlargewind(TRUE, 1), FALSE);
}

// ---- Scrolling ----

TEST_F(WindowTest, MoveWindowUpAndDown) {
    struct Case {
        const char *name;
        int (*fn)(int, int);
        int n;
        int top, dot;   // line numbers afterwards (0: the header)
        int dotpos;
    };
    // The window starts at line 5 with the point on line 10, offset 3.
    const Case cases[] = {
        {"down, the point still shown", mvdnwind, 3, 8, 10, 3},
        {"down past the point", mvdnwind, 6, 11, 22, 0},
        {"up, the point still shown", mvupwind, 4, 1, 10, 3},
        {"up stops at the first line", mvupwind, 100, 1, 10, 3},
        {"up with a negative count", mvupwind, -6, 11, 22, 0},
        {"down stops at the header", mvdnwind, 100, 0, 0, 0},
        {"down with the lowest count", mvdnwind, INT_MIN, 1, 10, 3},
        {"up with the lowest count", mvupwind, INT_MIN, 0, 0, 0},
    };
    // When the point is scrolled out of view it goes to the line half a window below the new top,
    // at offset 0: top 11 and 22 rows give 11 + 22 / 2 = 22. While its line is still shown, the
    // offset stays as well. A negative count reverses the direction, even INT_MIN, whose negation
    // does not fit an int.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        curwp->topline = line_at(5);
        set_point(10, 3);
        // Cleared so that the WIN_HARD checked below can come from nothing but this call.
        curwp->flags = 0;
        EXPECT_EQ(c.fn(TRUE, c.n), TRUE);
        EXPECT_EQ(lineno(curbp, curwp->topline), c.top);
        EXPECT_EQ(lineno(curbp, curwp->dotline), c.dot);
        EXPECT_EQ(curwp->dotpos, c.dotpos);
        EXPECT_TRUE(curwp->flags & WIN_HARD);
    }
}

TEST_F(WindowTest, ScrollNextWindowComesBack) {
    split_into(2);
    Window *cur = curwp;
    nextdown(FALSE, 1);
    // The command has to come back to the window it was given in, with that window's buffer
    // current, or the next key would act on the wrong window.
    EXPECT_EQ(curwp, cur);
    nextup(FALSE, 1);
    EXPECT_EQ(curwp, cur);
    EXPECT_EQ(curbp, cur->buffer);
}

TEST_F(WindowTest, RepositionAndRefresh) {
    curwp->flags = 0;
    sgarbf = FALSE;
    EXPECT_EQ(reposition(TRUE, -3), TRUE);
    EXPECT_EQ(curwp->force, -3);
    EXPECT_TRUE(curwp->flags & WIN_FORCE);
    EXPECT_EQ(reposition(FALSE, 1), TRUE);
    EXPECT_EQ(curwp->force, 0);
    // Cut to 16 bits INT_MAX would become -1 and INT_MIN 0, which would ask for the bottom row and
    // the centre. The checks therefore look at the sign and leave the exact limit open.
    EXPECT_EQ(reposition(TRUE, INT_MAX), TRUE);
    EXPECT_GT(curwp->force, 0);
    EXPECT_EQ(reposition(TRUE, INT_MIN), TRUE);
    EXPECT_LT(curwp->force, 0);
    EXPECT_FALSE(sgarbf);

    curwp->flags = 0;
    // With an argument refresh just centres the point's line, whatever the number; without one it
    // asks for the whole terminal to be drawn again.
    EXPECT_EQ(refresh(TRUE, 5), TRUE);
    EXPECT_EQ(curwp->force, 0);
    EXPECT_TRUE(curwp->flags & WIN_FORCE);
    EXPECT_FALSE(sgarbf);
    EXPECT_EQ(refresh(FALSE, 1), TRUE);
    EXPECT_TRUE(sgarbf);
}

TEST_F(WindowTest, PointRow) {
    curwp->topline = line_at(5);
    set_point(5, 0);
    EXPECT_EQ(getwpos(), 1);
    set_point(12, 2);
    EXPECT_EQ(getwpos(), 8);
    set_point(4, 0);
    EXPECT_EQ(getwpos(), 0);
    set_point(41, 0);   // the end of the buffer
    // 41 - 5 + 1 = 37 is more than the window's 22 rows: the count goes on past the bottom edge as
    // far as the buffer's end.
    EXPECT_EQ(getwpos(), 37);
}

// ---- The terminal area ----

TEST_F(WindowTest, ChangeScreenSize) {
    struct Case {
        int f, n;
        const char *message;   // nullptr: accepted
    };
    // The argument counts terminal lines, message line included, so the 24-line terminal accepts 3
    // to 24, and term.rows is one less than the size asked for.
    const Case refused[] = {
        {TRUE, 2, "%Screen size out of range"},
        {TRUE, 25, "%Screen size out of range"},
        {TRUE, INT_MIN, "%Screen size out of range"},
        {TRUE, INT_MAX, "%Screen size out of range"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(newsize(c.f, c.n), FALSE);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(term.rows, 23);
    }
    sgarbf = FALSE;
    EXPECT_EQ(newsize(TRUE, 24), TRUE);   // the size in use: no change
    EXPECT_FALSE(sgarbf);

    // Windows of 10, 5 and 5 rows; shrinking to 20 lines leaves the last
    // one a row, to 19 lines it has none and goes.
    split_into(3);
    std::vector<Window *> w = window_list();
    curwp = w[2];
    EXPECT_EQ(newsize(TRUE, 20), TRUE);
    // 20 lines leave rows 0 to 18 for windows. The third starts on row 17, so one text row and its
    // mode line just fit.
    EXPECT_EQ(term.rows, 19);
    EXPECT_TRUE(sgarbf);
    expect_geometry({{0, 10}, {11, 5}, {17, 1}});
    EXPECT_EQ(newsize(TRUE, 19), TRUE);
    // Now the third window would have a mode line and no text. It goes, and the second one takes
    // the rows down to the message line: 11 + 6 + 1 = 18.
    expect_geometry({{0, 10}, {11, 6}});
    // The window that went was the current one, so the top window takes its place and curbp
    // follows.
    EXPECT_EQ(curwp, w[0]);
    EXPECT_EQ(curbp, w[0]->buffer);
    expect_tiled();
    EXPECT_EQ(newsize(TRUE, 3), TRUE);
    expect_geometry({{0, 1}});
    expect_tiled();
    // Without an argument the whole terminal.
    EXPECT_EQ(newsize(FALSE, 1), TRUE);
    EXPECT_EQ(term.rows, 23);
    expect_geometry({{0, 22}});
    expect_tiled();
}

TEST_F(WindowTest, ChangeScreenWidthAndOrigins) {
    // A terminal larger than the area in use; without the spare rows and columns no origin but 0
    // would fit.
    term.maxcols = 132;
    term.maxrows = 40;
    struct Case {
        int (*fn)(int, int);
        int f, n;
        const char *message;   // nullptr: accepted
    };
    // The order matters, since an origin's limit depends on the size in use. Width 100, accepted
    // first, leaves 132 - 100 = 32 as the highest column origin; 23 rows leave 40 - 23 = 17 as the
    // highest row origin. The values one past these limits are refused.
    const Case cases[] = {
        {newwidth, TRUE, 9, "%Screen width out of range"},
        {newwidth, TRUE, 133, "%Screen width out of range"},
        {newwidth, TRUE, INT_MIN, "%Screen width out of range"},
        {newwidth, TRUE, 100, nullptr},
        {new_col_org, TRUE, 33, "%Column origin out of range"},
        {new_col_org, TRUE, -1, "%Column origin out of range"},
        {new_col_org, TRUE, 32, nullptr},
        {new_row_org, TRUE, 18, "%Row origin out of range"},
        {new_row_org, TRUE, -1, "%Row origin out of range"},
        {new_row_org, TRUE, 17, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n);
        sgarbf = FALSE;
        lastmesg.fill('\0');
        const int status = c.fn(c.f, c.n);
        if (c.message != nullptr) {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(msg(), c.message);
            EXPECT_FALSE(sgarbf);
        } else {
            EXPECT_EQ(status, TRUE);
            EXPECT_TRUE(sgarbf);
        }
    }
    EXPECT_EQ(term.cols, 100);
    // The margin is a tenth of the width and the scroll size is what remains between two margins:
    // 100 - 2 * 10 = 80, and for 132 columns 132 - 2 * 13 = 106.
    EXPECT_EQ(term.margin, 10);
    EXPECT_EQ(term.scrollsize, 80);
    EXPECT_EQ(term.colorg, 32);
    EXPECT_EQ(term.roworg, 17);
    EXPECT_TRUE(curwp->flags & WIN_MOVE);
    // Without an argument the 9 is ignored and the origin returns to 0; newwidth below goes back
    // to the full 132 columns in the same way.
    EXPECT_EQ(new_col_org(FALSE, 9), TRUE);
    EXPECT_EQ(term.colorg, 0);
    EXPECT_EQ(new_row_org(FALSE, 9), TRUE);
    EXPECT_EQ(term.roworg, 0);
    EXPECT_EQ(newwidth(FALSE, 1), TRUE);
    EXPECT_EQ(term.cols, 132);
    EXPECT_EQ(term.margin, 13);
    EXPECT_EQ(term.scrollsize, 106);
}

// ---- Terminal size changes ----

// A second screen with windows of the given rows, built by hand since the
// window commands work on the current screen only.
Screen *second_screen(const std::vector<int> &rows) {
    // init_screen supplies the first window; the others are chained on below it. The rows and
    // their mode lines should add up to term.rows, as 5 + 1 + 16 + 1 = 23 does for the caller.
    Screen *sp = init_screen("second", curbp);
    Window *wp = sp->windows;
    int row = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto *nw = static_cast<Window *>(std::calloc(1, sizeof(Window)));
            *nw = *wp;
            nw->next = nullptr;
            wp->next = nw;
            wp = nw;
            // No window command made this window, so the buffer's count is raised here;
            // expect_tiled compares it with the windows found on the screens.
            ++curbp->windows;
        }
        wp->toprow = static_cast<int16_t>(row);
        wp->rows = static_cast<int16_t>(rows[i]);
        row += rows[i] + 1;
    }
    sp->curwin = wp;   // its bottom window is its current one
    return sp;
}

TEST_F(WindowTest, TerminalSizeChanges) {
    split_into(3);   // 10, 5 and 5 rows
    // The bottom window is made current because it is the one a smaller terminal removes first,
    // and the current window then has to change.
    curwp = window_list()[2];
    Screen *other = second_screen({5, 16});
    struct Case {
        int lines, cols;
        std::vector<Geometry> current, second;
        int maxrows, maxcols, margin, scrollsize;
    };
    // The sizes are applied one after another to the same windows. At 15 lines the third window,
    // which starts on row 17, is gone for good, and back at 24 lines the second one fills the
    // space. maxrows and maxcols keep the largest size so far, so 39 stays after 40 lines while
    // the width's maximum rises from 120 to 200.
    const Case cases[] = {
        {40, 120, {{0, 10}, {11, 5}, {17, 21}}, {{0, 5}, {6, 32}}, 39, 120, 12, 96},
        {15, 60, {{0, 10}, {11, 2}}, {{0, 5}, {6, 7}}, 39, 120, 6, 48},
        {24, 80, {{0, 10}, {11, 11}}, {{0, 5}, {6, 16}}, 39, 120, 8, 64},
        {7, 200, {{0, 5}}, {{0, 5}}, 39, 200, 20, 160},
        {2, 5, {{0, 1}}, {{0, 1}}, 39, 200, 1, 8},     // taken as 3 x 10
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << "x" << c.cols);
        // Origins other than 0 are set on both screens so that the reset by apply_terminal_size
        // can be seen.
        term.roworg = 1;
        other->roworg = 1;
        sgarbf = FALSE;
        for (Window *wp : window_list())
            wp->flags = 0;
        apply_terminal_size(c.lines, c.cols);
        // The same lower limits as in the last case of the table: 3 lines and 10 columns.
        const int lines = c.lines < 3 ? 3 : c.lines;
        EXPECT_EQ(term.rows, lines - 1);
        EXPECT_EQ(term.cols, c.cols < 10 ? 10 : c.cols);
        EXPECT_EQ(term.maxrows, c.maxrows);
        EXPECT_EQ(term.maxcols, c.maxcols);
        EXPECT_EQ(term.margin, c.margin);
        EXPECT_EQ(term.scrollsize, c.scrollsize);
        EXPECT_EQ(term.roworg, 0);
        EXPECT_TRUE(sgarbf);
        expect_geometry(c.current);
        expect_tiled();
        for (Window *wp : window_list())
            EXPECT_TRUE(wp->flags & WIN_HARD);
        EXPECT_EQ(curbp, curwp->buffer);
        // The screen's own record of its current window must follow as well, since the window it
        // named may just have been removed.
        EXPECT_EQ(first_screen->curwin, curwp);
        // The other screen: its layout, size and a current window of its own.
        {
            SCOPED_TRACE("second screen");
            std::vector<Geometry> got;
            for (Window *wp = other->windows; wp != nullptr; wp = wp->next)
                got.push_back({wp->toprow, wp->rows});
            ASSERT_EQ(got.size(), c.second.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].toprow, c.second[i].toprow);
                EXPECT_EQ(got[i].rows, c.second[i].rows);
            }
            expect_tiled(other->windows, lines - 1);
            EXPECT_EQ(other->nrows, lines - 1);
            EXPECT_EQ(other->ncols, term.cols);
            EXPECT_EQ(other->roworg, 0);
            // The second screen's current window was its bottom one, which no longer fits at 7
            // lines. curwin must then name a window still in that screen's list.
            bool found = false;
            for (Window *wp = other->windows; wp != nullptr; wp = wp->next)
                found = found || wp == other->curwin;
            EXPECT_TRUE(found);
        }
    }
    // The largest size seen is what "change-screen-size" accepts.
    EXPECT_EQ(newsize(FALSE, 1), TRUE);
    // The 40-line case was the largest, so going back to the full size gives 39 rows although the
    // last size applied was 3 lines.
    EXPECT_EQ(term.rows, 39);
    expect_tiled();
}

// ---- Listings ----

// Fills the buffer list with a few lines, as "list-buffers" would.
void fill_list() {
    ASSERT_EQ(addline(blistp, "first"), TRUE);
    ASSERT_EQ(addline(blistp, "second"), TRUE);
}

TEST_F(WindowTest, PopupInAWindow) {
    // With the flag off the listing is given a real window, here by splitting the current one.
    popflag = FALSE;
    fill_list();
    Window *cur = curwp;
    set_point(3, 1);
    ASSERT_EQ(wpopup(blistp), TRUE);
    const std::vector<Window *> w = window_list();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(curwp, cur);
    EXPECT_EQ(w[0], cur);
    // The split raises the count to 2, and giving the new window to the listing takes it back to
    // 1.
    EXPECT_EQ(curbp->windows, 1);
    Window *lw = w[1];
    EXPECT_EQ(lw->buffer, blistp);
    EXPECT_EQ(blistp->windows, 1);
    EXPECT_TRUE(blistp->modes & MODE_VIEW);
    EXPECT_EQ(lw->topline, blistp->header->next);
    EXPECT_EQ(lw->dotline, blistp->header->next);
    EXPECT_EQ(lw->dotpos, 0);
    // Marks copied by the split would point at lines of the other buffer, so they have to be empty
    // in the listing's window.
    for (Line *lp : lw->marklines)
        EXPECT_EQ(lp, nullptr);
    EXPECT_EQ(lw->firstcol, 0);
    expect_tiled();

    // Shown again: the same window goes back to the top of the list.
    lw->dotline = lw->topline = blistp->header->next->next;
    ASSERT_EQ(wpopup(blistp), TRUE);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_EQ(lw->dotline, blistp->header->next);
    EXPECT_EQ(lw->topline, blistp->header->next);
}

TEST_F(WindowTest, PopupTakesTheFirstOtherWindow) {
    popflag = FALSE;
    fill_list();
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_EQ(addline(other, "x"), TRUE);
    ASSERT_EQ(addline(other, "y"), TRUE);
    split_into(3);
    std::vector<Window *> w = window_list();
    // The top window shows "other", its point on line 2; the middle window
    // is current.
    curwp = w[0];
    ASSERT_EQ(swbuffer(other), TRUE);
    curwp->dotline = other->header->next->next;
    curwp = w[1];
    curbp = curwp->buffer;
    ASSERT_EQ(wpopup(blistp), TRUE);
    // With other windows present none is split: the search starts at the top of the list and takes
    // the first that is not current.
    EXPECT_EQ(w[0]->buffer, blistp);
    EXPECT_EQ(w[1]->buffer, curbp);
    EXPECT_EQ(curwp, w[1]);
    EXPECT_EQ(other->windows, 0);
    EXPECT_EQ(other->dotline, other->header->next->next);
    expect_tiled();
}

TEST_F(WindowTest, PopupRefusedWhenTheWindowCannotSplit) {
    popflag = FALSE;
    fill_list();
    // 4 lines leave 2 text rows after the mode line and the message line, one too few for a split
    // while mode lines are on.
    ASSERT_EQ(newsize(TRUE, 4), TRUE);   // one window of 2 rows
    EXPECT_EQ(wpopup(blistp), FALSE);
    EXPECT_EQ(msg(), "Cannot split a 2 line window");
    // The refusal comes before the listing is attached, so no window is counted for it.
    EXPECT_EQ(blistp->windows, 0);
    EXPECT_EQ(gettwnum(), 1);
}

// With "$popflag" on a listing that no window shows pops up over the
// windows: they are left as they were.
TEST_F(WindowTest, PopupOverTheWindows) {
    ASSERT_TRUE(popflag);
    fill_list();
    wpopup(blistp);
    // A split would show here as a second window, and a window handed to the listing as a count of
    // 1 for blistp.
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(blistp->windows, 0);
    EXPECT_EQ(curwp->buffer, curbp);
    expect_geometry({{0, 22}});
}

}  // namespace

namespace {

TEST_F(EditorTest, FreeingAScreenKeepsThePointOfABufferLeftUnshown) {
    Buffer *bp = bfind("other", TRUE, 0);
    ASSERT_NE(bp, nullptr);
    ASSERT_EQ(addline(bp, "first"), TRUE);
    ASSERT_EQ(addline(bp, "second"), TRUE);
    Screen *sp = init_screen("SECOND", bp);
    ASSERT_NE(sp, nullptr);
    Window *wp = sp->windows;
    // The point is moved in the window alone, so the buffer can learn of it only when its last
    // window is freed.
    wp->dotline = bp->header->next->next;
    wp->dotpos = 3;
    // pp holds the address of the link that leads to the screen, so the first screen and a later
    // one are unlinked by the same assignment.
    for (Screen **pp = &first_screen; *pp != nullptr; pp = &(*pp)->next)
        if (*pp == sp) {
            *pp = sp->next;   // callers unlink a screen before freeing it
            break;
        }
    free_screen(sp);
    EXPECT_EQ(bp->windows, 0);
    EXPECT_EQ(bp->dotline, bp->header->next->next);
    EXPECT_EQ(bp->dotpos, 3);
}

}  // namespace
