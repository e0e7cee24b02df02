// The mouse commands on the headless terminal: which window, line and
// offset lie under a position, clicks and drags of both buttons, the click
// count, and the screen's corners.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/mouse.h"
#include "display/screen.h"
#include "edit.h"
#include "fixture.h"
#include "headless.h"
#include "terminal/term.h"
#include "text/kill.h"
#include "text/line.h"
#include "utf8mode.h"
#include "windows.h"

using namespace display_test;

namespace {

class MouseTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        lastxpos = lastypos = 1000;
        lastmcmd = nclicks = 0;
        diagflag = FALSE;
        hilite = 10;
        modeflag = TRUE;
        lbound = 0;
    }
    void TearDown() override {
        hilite = 10;
        modeflag = TRUE;
        DisplayTest::TearDown();
    }
    // Runs a mouse command at terminal row r, column c.
    static int at(CmdFn fn, int r, int c) {
        ypos = r;
        xpos = c;
        return fn(FALSE, 1);
    }
};

TEST_F(MouseTest, WindowLineAndOffsetUnderAPosition) {
    headless::set_text("a\tb\n\x01x\nlast\n");
    Window *top = curwp;
    Window *low = headless::add_window();   // rows 0..10 and 12..22 (mode lines 11, 23)
    ASSERT_EQ(low->toprow, top->rows + 1);
    EXPECT_EQ(mousewindow(-1), nullptr);
    EXPECT_EQ(mousewindow(0), top);
    EXPECT_EQ(mousewindow(top->rows), top);         // its mode line
    EXPECT_EQ(mousewindow(top->rows + 1), low);
    EXPECT_EQ(mousewindow(term.rows), nullptr);     // the message line
    EXPECT_TRUE(ismodeline(top, top->rows));
    EXPECT_FALSE(ismodeline(top, top->rows - 1));
    EXPECT_FALSE(ismodeline(nullptr, 0));

    EXPECT_EQ(mouseline(top, 0), nth(curbp, 1));
    EXPECT_EQ(mouseline(top, 2), nth(curbp, 3));
    EXPECT_EQ(mouseline(top, 3), curbp->header);     // just below: the end
    EXPECT_EQ(mouseline(top, 4), nullptr);
    EXPECT_EQ(mouseline(top, top->rows), nullptr);   // the mode line
    modeflag = FALSE;
    EXPECT_FALSE(ismodeline(top, top->rows));
    modeflag = TRUE;

    // "a\tb": a at 0, the tab over columns 1..7, b at 8; "^Ax": ^A over 0..1.
    struct Case {
        int line, col, offset;
    };
    const Case cases[] = {
        {1, 0, 0}, {1, 1, 1}, {1, 7, 1}, {1, 8, 2}, {1, 9, 3}, {1, 70, 3},
        {2, 0, 0}, {2, 1, 0}, {2, 2, 1}, {2, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " col " + std::to_string(c.col));
        EXPECT_EQ(mouseoffset(top, nth(curbp, c.line), c.col), c.offset);
    }
    top->firstcol = 8;   // scrolled sideways: column 0 shows b
    EXPECT_EQ(mouseoffset(top, nth(curbp, 1), 0), 2);
}

TEST_F(MouseTest, LeftButtonMovesThePointAndSwitchesWindows) {
    headless::set_text(numbered(30));
    Window *top = curwp;
    Window *low = headless::add_window();
    EXPECT_EQ(at(movemd, 2, 3), TRUE);
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(top->dotline, nth(curbp, 3));
    EXPECT_EQ(top->dotpos, 3);
    EXPECT_EQ(at(movemu, 2, 3), FALSE);   // released where pressed: nothing
    EXPECT_EQ(nclicks, 1);
    EXPECT_EQ(at(movemd, 2, 3), TRUE);
    EXPECT_EQ(nclicks, 2);                // the same spot again
    EXPECT_EQ(at(movemd, low->toprow + 1, 0), TRUE);
    EXPECT_EQ(nclicks, 1);
    EXPECT_EQ(curwp, low);
    EXPECT_EQ(low->dotline, nth(curbp, 2));
    EXPECT_EQ(at(movemd, term.rows, 0), FALSE);   // the message line
    EXPECT_EQ(curwp, low);
    headless::expect_windows_consistent();
}

TEST_F(MouseTest, LeftDragScrollsTextAndMovesModeLines) {
    headless::set_text(numbered(60));
    Window *top = curwp;
    Window *low = headless::add_window();
    const int toprows = top->rows;
    // Text dragged up by 3 rows: the window shows 3 lines further on.
    at(movemd, 5, 0);
    EXPECT_EQ(at(movemu, 2, 0), TRUE);
    EXPECT_EQ(top->topline, nth(curbp, 4));
    // Released in another window, or on a mode line: refused.
    at(movemd, 5, 0);
    EXPECT_EQ(at(movemu, low->toprow + 2, 0), FALSE);
    at(movemd, 5, 0);
    EXPECT_EQ(at(movemu, toprows, 0), FALSE);
    // The mode line dragged up 2 rows, then down 4.
    at(movemd, toprows, 10);
    EXPECT_EQ(at(movemu, toprows - 2, 10), TRUE);
    EXPECT_EQ(top->rows, toprows - 2);
    EXPECT_EQ(low->toprow, toprows - 1);
    at(movemd, toprows - 2, 10);
    EXPECT_EQ(at(movemu, toprows + 2, 10), TRUE);
    EXPECT_EQ(top->rows, toprows + 2);
    // Sideways along the mode line: the window scrolls, never below 0.
    at(movemd, top->rows, 10);
    EXPECT_EQ(at(movemu, top->rows, 4), TRUE);
    EXPECT_EQ(top->firstcol, 6);
    at(movemd, top->rows, 4);
    EXPECT_EQ(at(movemu, top->rows, 40), TRUE);
    EXPECT_EQ(top->firstcol, 0);
    // The bottom mode line stays.
    at(movemd, low->toprow + low->rows, 5);
    EXPECT_EQ(at(movemu, low->toprow + low->rows - 3, 5), FALSE);
    headless::expect_windows_consistent();
}

TEST_F(MouseTest, RightButtonSelectsCopiesPastesAndCuts) {
    headless::set_text("alpha\nbeta\ngamma\n");
    kdelete();
    // Press after "a", drag to after "alp", release: the region is copied.
    EXPECT_EQ(at(mregdown, 0, 1), TRUE);
    EXPECT_EQ(curwp->marklines[0], nth(curbp, 1));
    EXPECT_EQ(curwp->marklines[10], nth(curbp, 1));   // the highlight's ends
    EXPECT_EQ(curwp->marklines[11], nullptr);
    EXPECT_EQ(at(mmove, 0, 3), TRUE);
    EXPECT_EQ(curwp->markpos[11], 3);
    EXPECT_EQ(at(mregup, 0, 3), TRUE);
    EXPECT_EQ(windows::current_kill(), "lp");
    EXPECT_EQ(headless::text_of(curbp), "alpha\nbeta\ngamma\n");
    // A click at the start of gamma pastes there.
    EXPECT_EQ(at(mregdown, 2, 0), TRUE);
    EXPECT_EQ(at(mregup, 2, 0), TRUE);
    EXPECT_EQ(headless::text_of(curbp), "alpha\nbeta\nlpgamma\n");
    // Select "et", then press again where the release was: cut.
    at(mregdown, 1, 1);
    at(mregup, 1, 3);
    EXPECT_EQ(at(mregdown, 1, 3), TRUE);
    EXPECT_EQ(headless::text_of(curbp), "alpha\nba\nlpgamma\n");
    EXPECT_EQ(windows::current_kill(), "et");
    // Highlight marks out of range are left alone; the rest still works.
    hilite = 15;
    EXPECT_EQ(at(mregdown, 0, 0 + 2), TRUE);
    EXPECT_EQ(at(mmove, 0, 4), TRUE);
    EXPECT_EQ(at(mregup, 0, 4), TRUE);
    EXPECT_EQ(windows::current_kill(), "ph");
    // A release over another window moves the point there and copies nothing.
    Window *low = headless::add_window();
    at(mregdown, 0, 1);
    EXPECT_EQ(at(mregup, low->toprow, 2), TRUE);
    EXPECT_EQ(curwp, low);
    EXPECT_EQ(windows::current_kill(), "ph");
    headless::expect_windows_consistent();
}

TEST_F(MouseTest, MovementWithoutARightPressDoesNothing) {
    headless::set_text("alpha\n");
    at(movemd, 0, 1);
    EXPECT_EQ(at(mmove, 0, 4), TRUE);
    EXPECT_EQ(curwp->marklines[11], nullptr);
    at(mregdown, 0, 1);
    EXPECT_EQ(at(mmove, 5, 4), TRUE);        // the header's row: a line
    EXPECT_EQ(at(mmove, term.rows, 4), FALSE);
}

TEST_F(MouseTest, CornersMoveAndResizeTheScreen) {
    term.maxrows = 40;
    term.maxcols = 100;
    // Bottom-right corner (the message line's last column) dragged in.
    at(movemd, term.rows, term.cols - 1);
    EXPECT_EQ(at(movemu, 15, 59), TRUE);
    EXPECT_EQ(term.rows, 15);
    EXPECT_EQ(term.cols, 60);
    EXPECT_EQ(sgarbf, TRUE);
    // Top-left corner dragged: the origin moves.
    at(movemd, 0, 0);
    EXPECT_EQ(at(movemu, 3, 7), TRUE);
    EXPECT_EQ(term.roworg, 3);
    EXPECT_EQ(term.colorg, 7);
    // Positions are taken relative to the moved screen from now on.
    EXPECT_EQ(at(movemd, 3 + 1, 7 + 2), TRUE);
    EXPECT_EQ(curwp->dotpos, 0);
    EXPECT_EQ(at(resizm, 3 + 20, 7 + 70), TRUE);
    EXPECT_EQ(term.rows, 20);
    EXPECT_EQ(term.cols, 71);
    EXPECT_EQ(at(resizm, 3 + 1, 7 + 70), FALSE);   // too small: refused
    EXPECT_EQ(term.rows, 20);
}

TEST_F(MouseTest, MessageLineClickClosesTheOnlyScreenByLeaving) {
    headless::set_text("x\n");
    at(mregdown, term.rows, 5);
    EXPECT_EQ(at(mregup, term.rows, 6), TRUE);
    EXPECT_EQ(eexitflag, TRUE);
    eexitflag = FALSE;
    // Released elsewhere: nothing.
    at(mregdown, term.rows, 5);
    EXPECT_EQ(at(mregup, 3, 6), TRUE);
    EXPECT_EQ(eexitflag, FALSE);
}

int screen_count() {
    int n = 0;
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        ++n;
    return n;
}

// The corner tears off a new screen named "SCREEN" and the next free
// number; pressing and releasing on the message line closes the current
// one.
TEST_F(MouseTest, CornerTearsOffScreensAndMessageLineClosesThem) {
    headless::set_text("x\n");
    temp_count = 0;
    ASSERT_NE(init_screen("SCREEN1", curbp), nullptr);
    EXPECT_EQ(at(mregdown, 0, 0), TRUE);
    EXPECT_STREQ(first_screen->name, "SCREEN0");
    EXPECT_STREQ(lastmesg.data(), "[Switched to screen SCREEN0]");
    EXPECT_EQ(at(mregup, 0, 0), TRUE);
    EXPECT_EQ(at(mregdown, 0, 0), TRUE);
    EXPECT_STREQ(first_screen->name, "SCREEN2");   // SCREEN1 is taken
    EXPECT_EQ(screen_count(), 4);
    at(mregup, 0, 0);
    at(mregdown, term.rows, 3);
    EXPECT_EQ(at(mregup, term.rows, 4), TRUE);
    EXPECT_EQ(screen_count(), 3);
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        EXPECT_STRNE(sp->name, "SCREEN2");
    EXPECT_EQ(eexitflag, FALSE);
    headless::expect_windows_consistent();
}

TEST_F(MouseTest, ModeLineRightClickDeletesTheWindow) {
    headless::set_text("x\n");
    Window *top = curwp;
    headless::add_window();
    at(mregdown, top->rows, 5);
    EXPECT_EQ(at(mregup, top->rows, 5), TRUE);
    EXPECT_EQ(wheadp->next, nullptr);
    headless::expect_windows_consistent();
}

}  // namespace

// ---- Characters of several bytes and columns ----

// a, a wide CJK character, b, a wide emoji, c, a tab, e with a combining
// acute, x, a control character, y, " end".
constexpr const char *mixed = "a\xe6\xbc\xa2" "b\xf0\x9f\x98\x80" "c\te\xcc\x81x\x01y end";

// Each column of the drawn row and the byte offset of the character drawn
// over it, counted by hand from the widths the terminal gives them.
struct ColCase {
    int col, offset;
};

// UTF-8 mode: a 0 | 漢 1-2 | b 3 | 😀 4-5 | c 6 | tab 7 | é 8 | x 9 |
// ^A 10-11 | y 12 | " end" 13-16.
constexpr ColCase utf8cols[] = {
    {0, 0},   {1, 1},   {2, 1},   {3, 4},   {4, 5},   {5, 5},   {6, 9},
    {7, 10},  {8, 11},  {9, 14},  {10, 15}, {11, 15}, {12, 16}, {13, 17},
    {16, 20}, {17, 21}, {79, 21},
};
// Byte mode: every byte one column, but the bytes 0x80-0x9F (9f, 98 and 80
// of 😀, 81 of the accent), drawn as two hex digits, and ^A take two: a 0 |
// e6 bc a2 1-3 | b 4 | f0 5 | 9f 6-7 | 98 8-9 | 80 10-11 | c 12 | tab 13-15 |
// e 16 | cc 17 | 81 18-19 | x 20 | ^A 21-22 | y 23 | " end" 24-27.
constexpr ColCase bytecols[] = {
    {0, 0},   {1, 1},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 6},
    {8, 7},   {9, 7},   {10, 8},  {11, 8},  {12, 9},  {13, 10}, {15, 10},
    {16, 11}, {17, 12}, {18, 13}, {19, 13}, {20, 14}, {21, 15}, {22, 15},
    {23, 16}, {24, 17}, {27, 20}, {28, 21},
};

// A click lands on the character under the pointer; so do the press and the
// drag of a selection, whose copy is whole characters.
void clicks_land_on_characters(const ColCase *cases, std::size_t n) {
    headless::set_text(std::string(mixed) + "\nnext\n");
    Line *lp = nth(curbp, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const ColCase &c = cases[i];
        SCOPED_TRACE("col " + std::to_string(c.col));
        EXPECT_EQ(mouseoffset(curwp, lp, c.col), c.offset);
        lastmcmd = 0;
        ypos = 0;
        xpos = c.col;
        EXPECT_EQ(movemd(FALSE, 1), TRUE);
        EXPECT_EQ(curwp->dotline, lp);
        EXPECT_EQ(curwp->dotpos, c.offset);
    }
}

using Utf8MouseTest = InUtf8<MouseTest>;

TEST_F(Utf8MouseTest, ClicksLandOnWholeCharacters) {
    clicks_land_on_characters(utf8cols, std::size(utf8cols));
}

TEST_F(MouseTest, ClicksLandOnBytesInByteMode) {
    clicks_land_on_characters(bytecols, std::size(bytecols));
}

TEST_F(Utf8MouseTest, ClickThenTypeAndDragCopyKeepTheTextValid) {
    headless::set_text("Mixed: a\xe6\xbc\xa2" "b\xf0\x9f\x98\x80" "c end\n");
    kdelete();
    // "Mixed: a" takes columns 0-7, 漢 8-9, b 10, 😀 11-12, c 13.
    ypos = 0;
    xpos = 10;
    ASSERT_EQ(movemd(FALSE, 1), TRUE);
    ASSERT_EQ(linsert(1, 'X'), TRUE);
    EXPECT_EQ(headless::text_of(curbp), "Mixed: a\xe6\xbc\xa2X" "b\xf0\x9f\x98\x80" "c end\n");
    // A right drag from the second half of 漢 to X copies 漢 whole.
    EXPECT_EQ(at(mregdown, 0, 9), TRUE);
    EXPECT_EQ(at(mmove, 0, 10), TRUE);
    EXPECT_EQ(curwp->markpos[11], 11);
    EXPECT_EQ(at(mregup, 0, 10), TRUE);
    EXPECT_EQ(windows::current_kill(), "\xe6\xbc\xa2");
    // The second half of the emoji, with the window scrolled sideways by 3.
    curwp->firstcol = 3;
    EXPECT_EQ(mouseoffset(curwp, nth(curbp, 1), 9), 13);   // column 12: 😀, after X
    EXPECT_EQ(mouseoffset(curwp, nth(curbp, 1), 5), 8);    // column 8: 漢
}

// ---- The wheel ----

// The codes a wheel notch is queued as: 0, flags, column, row, letter.
std::vector<int> notch(int letter, int row, int col, int flags = KMOUSE) {
    return {0, flags >> 8, col, row, letter};
}

TEST_F(MouseTest, WheelScrollsTheWindowUnderThePointer) {
    headless::set_text(numbered(60));
    Window *top = curwp;
    Window *low = headless::add_window();   // rows 12..22
    low->dotline = nth(curbp, 2);
    low->dotpos = 0;
    top->dotline = nth(curbp, 1);
    // Three notches down over the lower window, one up, with shift on the
    // last: it shows line 7 first, the point (which left it) on its middle
    // row; the current window and its point stay.
    headless::rec.keys.clear();
    headless::rec.next = 0;
    for (const std::vector<int> &codes :
         {notch(MOUSE_WHEELDOWN, 14, 5), notch(MOUSE_WHEELDOWN, 12, 0),
          notch(MOUSE_WHEELDOWN, 22, 79), notch(MOUSE_WHEELUP, 20, 3, KMOUSE | KSHIFT)})
        headless::feed_codes(codes);
    headless::feed("q");
    EXPECT_EQ(getkey(), 'q');
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(top->topline, nth(curbp, 1));
    EXPECT_EQ(top->dotline, nth(curbp, 1));
    EXPECT_EQ(low->topline, nth(curbp, 7));
    // Line 2 left the window at the first notch (point to line 4 + 5), line 9
    // at the third (10 + 5); the notch up keeps line 15 in view.
    ASSERT_EQ(low->rows, 10);
    EXPECT_EQ(low->dotline, nth(curbp, 15));
    // Up at the start of the buffer, or over the message line, or beyond
    // the screen's columns: nothing moves.
    top->topline = nth(curbp, 1);
    for (const std::vector<int> &codes :
         {notch(MOUSE_WHEELUP, 3, 3), notch(MOUSE_WHEELDOWN, term.rows, 3),
          notch(MOUSE_WHEELDOWN, 3, term.cols)})
        headless::feed_codes(codes);
    headless::feed("r");
    EXPECT_EQ(getkey(), 'r');
    EXPECT_EQ(top->topline, nth(curbp, 1));
    EXPECT_EQ(low->topline, nth(curbp, 7));
    headless::expect_windows_consistent();
}

TEST_F(MouseTest, WheelAtAPromptScrollsAndTypesNothing) {
    headless::set_text(numbered(60));
    headless::rec.keys.clear();
    headless::rec.next = 0;
    headless::feed("ab");
    headless::feed_codes(notch(MOUSE_WHEELDOWN, 2, 2));
    headless::feed("c\r");
    std::array<char, NSTRING> reply{};
    EXPECT_EQ(mlreply("Name: ", reply.data(), NSTRING), TRUE);
    EXPECT_STREQ(reply.data(), "abc");
    EXPECT_EQ(curwp->topline, nth(curbp, 4));
    // A question is not answered by the wheel.
    headless::feed_codes(notch(MOUSE_WHEELUP, 2, 2));
    headless::feed("y");
    EXPECT_EQ(mlyesno("Really"), TRUE);
    EXPECT_EQ(curwp->topline, nth(curbp, 1));
}
