// Screens: creating and finding them by name, the recency order that
// cycle-screens follows, each screen's own windows and geometry, deleting,
// renaming and listing them, and running out of memory while creating one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/input.h"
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

namespace {

std::string msg() { return lastmesg.data(); }

// Empties the key record and rewinds its read position before feeding, so keys left by an earlier
// command can't answer this prompt. The reply must carry its own ending: "\r" accepts the name,
// while "\x07" makes the command return ABORT.
int answer(CmdFn fn, const char *reply, int f = FALSE, int n = 1) {
    rec.keys.clear();
    rec.next = 0;
    feed(reply);
    return fn(f, n);
}

// The screen names in list order, the current one first.
std::vector<std::string> order() {
    std::vector<std::string> names;
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        names.emplace_back(sp->name);
    return names;
}

// The lines form a ring through the header, so the walk ends on coming back to it, and the header
// itself adds no entry. The length is passed along with the text because it, and not a terminator,
// says where a line ends.
std::vector<std::string> lines_of(const Buffer *bp) {
    std::vector<std::string> out;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(lp->text(), static_cast<std::size_t>(lp->length));
    return out;
}

using ScreensTest = EditorTest;

TEST_F(ScreensTest, FindCreatesOnTheCurrentBufferAtThePoint) {
    set_text("one\ntwo\nthree\n");
    windows::set_point(2, 1);
    update(TRUE);
    ASSERT_EQ(answer(find_screen, "A\r"), TRUE);
    EXPECT_EQ(msg(), "[Switched to screen A]");
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "MAIN"}));
    ASSERT_EQ(windows::window_list().size(), 1u);
    EXPECT_EQ(curwp, wheadp);
    // The one window takes all the rows but the last, which holds its mode line.
    EXPECT_EQ(curwp->rows, term.rows - 1);
    EXPECT_EQ(curwp->buffer, curbp);
    // Both screens now have a window on this buffer, and windows of a screen that isn't current
    // count too.
    EXPECT_EQ(curbp->windows, 2);
    EXPECT_EQ(point_line(curwp), 2);
    EXPECT_EQ(curwp->dotpos, 1);
    // Finding an existing screen selects it.
    ASSERT_EQ(answer(find_screen, "MAIN\r"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN", "A"}));
    // An aborted prompt must leave the recency order alone as well as the current screen.
    EXPECT_EQ(answer(find_screen, "\x07"), ABORT);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN", "A"}));
    expect_windows_consistent();
}

// The expected names are those that come from moving the last of MAIN, A, B to the front each
// time: B MAIN A, then A B MAIN, then MAIN A B, and B again on the fourth step.
TEST_F(ScreensTest, CycleVisitsTheLeastRecentlyUsedFirst) {
    ASSERT_NE(init_screen("A", curbp), nullptr);
    ASSERT_NE(init_screen("B", curbp), nullptr);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cycle_screens(FALSE, 1), TRUE);
        seen.push_back(first_screen->name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "A", "MAIN", "B"}));
    EXPECT_EQ(msg(), "[Switched to screen B]");
    // Alone, the screen stays and nothing is said.
    reset_editor();
    start_editor();
    // Clears the message line first, so that the empty message below shows the command itself
    // wrote nothing.
    mlerase();
    EXPECT_EQ(cycle_screens(FALSE, 1), TRUE);
    EXPECT_EQ(msg(), "");
}

TEST_F(ScreensTest, EachScreenKeepsItsWindowsAndGeometry) {
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(answer(find_screen, "A\r"), TRUE);
    ASSERT_EQ(splitwind(FALSE, 1), TRUE);
    ASSERT_EQ(nextwind(FALSE, 1), TRUE);
    ASSERT_EQ(swbuffer(other), TRUE);
    // Kept as a pointer to check that coming back selects this very window, not merely one on the
    // same buffer.
    Window *const lower = curwp;
    // Sixteen rows leave term.rows at 15, since the bottom row lies outside it; the 23 expected
    // for MAIN comes from 24 in the same way. The new size belongs to screen A alone.
    ASSERT_EQ(newsize(TRUE, 16), TRUE);
    update(TRUE);
    // Another size: drawn whole (the terminal cleared), then announced.
    rec.output.clear();
    ASSERT_EQ(answer(find_screen, "MAIN\r"), TRUE);
    EXPECT_EQ(windows::window_list().size(), 1u);
    EXPECT_EQ(term.rows, 23);
    EXPECT_EQ(curbp->name.data(), std::string("main"));
    EXPECT_NE(rec.output.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(msg(), "[Switched to screen MAIN]");
    // Finishes the pending drawing before the output is emptied, so that what is searched next
    // comes from the switch alone.
    update(TRUE);
    rec.output.clear();
    ASSERT_EQ(cycle_screens(FALSE, 1), TRUE);
    EXPECT_EQ(first_screen->name, std::string("A"));
    EXPECT_EQ(windows::window_list().size(), 2u);
    EXPECT_EQ(curwp, lower);
    EXPECT_EQ(curbp, other);
    EXPECT_EQ(term.rows, 15);
    EXPECT_NE(rec.output.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(msg(), "[Switched to screen A]");
    update(TRUE);
    // Back to a screen of the same size: no full redraw needed.
    ASSERT_EQ(newsize(TRUE, 24), TRUE);
    update(TRUE);
    rec.output.clear();
    ASSERT_EQ(cycle_screens(FALSE, 1), TRUE);
    EXPECT_FALSE(sgarbf);
    EXPECT_EQ(rec.output.find("\x1b[2J"), std::string::npos);
    expect_windows_consistent();
}

TEST_F(ScreensTest, Delete) {
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(answer(find_screen, "A\r"), TRUE);
    ASSERT_EQ(swbuffer(other), TRUE);
    // Fills "other", which the current window shows since the switch above.
    set_text("x\ny\nz\n");
    windows::set_point(3, 1);
    EXPECT_EQ(answer(delete_screen, "A\r"), FALSE);
    EXPECT_EQ(msg(), "%Can't delete current screen");
    ASSERT_EQ(answer(find_screen, "MAIN\r"), TRUE);
    EXPECT_EQ(answer(delete_screen, "B\r"), FALSE);
    EXPECT_EQ(msg(), "[No such screen]");
    EXPECT_EQ(answer(delete_screen, "A\r"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"MAIN"}));
    ASSERT_EQ(bfind("other", FALSE, 0), other);
    EXPECT_EQ(other->windows, 0);
    EXPECT_EQ(linenumber(other, other->dotline), 3);
    EXPECT_EQ(other->dotpos, 1);
    EXPECT_EQ(curbp->windows, 1);
    expect_windows_consistent();
}

TEST_F(ScreensTest, Rename) {
    ASSERT_NE(init_screen("A", curbp), nullptr);
    // The current screen is the one renamed, and a name held by another screen is refused.
    EXPECT_EQ(answer(rename_screen, "A\r"), FALSE);
    EXPECT_EQ(msg(), "[Screen name already in use]");
    EXPECT_EQ(answer(rename_screen, "Work\r"), TRUE);
    EXPECT_EQ(order(), (std::vector<std::string>{"Work", "A"}));
    EXPECT_EQ(answer(rename_screen, "\x07"), ABORT);
    EXPECT_EQ(lookup_screen("MAIN"), nullptr);
    EXPECT_EQ(lookup_screen("Work"), first_screen);
}

TEST_F(ScreensTest, List) {
    Buffer *longname = bfind("a-buffer-with-a-rather-long-name-x", TRUE, 0);
    ASSERT_NE(longname, nullptr);
    ASSERT_EQ(answer(find_screen, "a-screen-name-longer-than-fifteen\r"), TRUE);
    // Three splits make four windows; the first two get the long name and the others stay on main.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(splitwind(FALSE, 1), TRUE);
    const std::vector<Window *> wins = windows::window_list();
    for (Window *wp : {wins[0], wins[1]}) {
        curwp = wp;
        ASSERT_EQ(swbuffer(longname), TRUE);
    }
    ASSERT_EQ(screenlist(FALSE), TRUE);
    const std::string pad(15, ' ');
    const std::string b = longname->name.data();
    EXPECT_EQ(lines_of(slistp), (std::vector<std::string>{
                                    "Screen         Buffers",
                                    "------         -------",
                                    "a-screen-name-l" + b,
                                    pad + b + " main main",   // 15 + 34 + 1 + 34 > 78

                                    "MAIN           main",
                                }));
    for (const std::string &line : lines_of(slistp))
        EXPECT_LE(line.size(), 78u) << line;
    rec.output.clear();
    ASSERT_EQ(list_screens(FALSE, 1), TRUE);
    EXPECT_NE(rec.output.find("MAIN           main"), std::string::npos);
}

TEST_F(ScreensTest, OutOfMemoryLeavesTheListAsItWas) {
    // Each round makes a later allocation fail, until the command gets through without reaching
    // the failing one.
    for (long fail = 1;; ++fail) {
        SCOPED_TRACE(fail);
        update(TRUE);
        rec.keys.clear();
        rec.next = 0;
        feed("New\r");
        // Armed only after the keys are fed, so the count starts with the command.
        alloc_fail_countdown = fail;
        const int status = find_screen(FALSE, 1);
        // Zero means the chosen allocation was reached and failed; anything left over means the
        // command needed fewer.
        const bool failed = alloc_fail_countdown == 0;
        // Disarmed before the checks, as a count still running could fail an allocation outside
        // the command.
        alloc_fail_countdown = 0;
        if (!failed) {
            EXPECT_EQ(status, TRUE);
            EXPECT_EQ(order(), (std::vector<std::string>{"New", "MAIN"}));
            break;
        }
        EXPECT_EQ(status, FALSE);
        EXPECT_EQ(order(), (std::vector<std::string>{"MAIN"}));
        // The window made for the unfinished screen must not stay counted on the buffer.
        EXPECT_EQ(curbp->windows, 1);
        // Bounds the loop should the command never succeed.
        ASSERT_LT(fail, 10);
    }
}

}  // namespace
