// How characters are drawn: tabs, control characters, high-bit characters,
// the "$" marks of long lines, and the cursor column that goes with them.
#include "fixture.h"

using namespace display_test;
using headless::set_text;

namespace {

class RenderTest : public DisplayTest {};

TEST_F(RenderTest, CharactersAndCursorColumn) {
    struct Case {
        const char *text;
        int tabs;
        int high;
        const char *shown;
        int endcol;   // cursor column with the point at the end of the line
    };
    const Case cases[] = {
        {"abc\tx", 8, FALSE, "abc     x", 9},
        {"\tx", 8, FALSE, "        x", 9},
        {"abcdefgh\tx", 8, FALSE, "abcdefgh        x", 17},
        {"ab\tx", 4, FALSE, "ab  x", 5},
        {"abc\tx", 0, FALSE, "abc^Ix", 6},
        {"a\x01z", 8, FALSE, "a^Az", 4},
        {"\x7f", 8, FALSE, "^?", 2},
        {"\x1b[", 8, FALSE, "^[[", 3},
        {"\xe9t\xe9", 8, FALSE, "\xe9t\xe9", 3},
        {"\x81", 8, TRUE, "^!^A", 4},
        {"\x89x", 8, TRUE, "^!^Ix", 5},
        {"\xe9", 8, TRUE, "^!i", 3},
        {"\xff", 8, TRUE, "^!^?", 4},
        {"\x01\t", 8, FALSE, "^A", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        tabsize = c.tabs;
        disphigh = c.high;
        set_text(std::string(c.text) + "\nnext\n");
        curwp->dotpos = curwp->dotline->length;
        curwp->flags |= WIN_HARD;
        show();
        EXPECT_EQ(row(0), c.shown);
        EXPECT_EQ(row(1), "next");
        EXPECT_EQ(scr.row, 0);
        EXPECT_EQ(scr.col, c.endcol);
        EXPECT_EQ(scr.outside, 0);
    }
}

// With horizontal scrolling of the whole window off, a long line that does
// not hold the point ends in "$"; the point's line is shifted left in bands
// and starts with "$" while the point lies past the right edge.
TEST_F(RenderTest, ExtendedLines) {
    hscroll = FALSE;
    std::string longer;
    for (int i = 0; i < 200; ++i)
        longer.push_back(static_cast<char>('a' + i % 26));
    set_text(longer + "\n" + longer + "\nshort\n");
    show();
    EXPECT_EQ(row(0), longer.substr(0, 79) + "$");
    EXPECT_EQ(row(1), longer.substr(0, 79) + "$");

    struct Case {
        int pos;
        int lbound;   // first text column shown after the "$"
    };
    // scrollsize 64 and margin 8 on 80 columns: a point at column 79 shifts
    // the line by 73, and the shift stays while the point is in one band.
    const Case cases[] = {{78, 0}, {79, 73}, {100, 73}, {142, 73}, {143, 73}, {144, 137}, {199, 137}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        go(2, c.pos);
        show();
        EXPECT_EQ(row(0), longer.substr(0, 79) + "$");
        if (c.lbound == 0) {
            EXPECT_EQ(row(1), longer.substr(0, 79) + "$");
            EXPECT_EQ(scr.col, c.pos);
        } else {
            std::string want = "$" + longer.substr(static_cast<std::size_t>(c.lbound + 1));
            if (want.size() > 80)
                want = want.substr(0, 79) + "$";
            EXPECT_EQ(row(1), want);
            EXPECT_EQ(scr.col, c.pos - c.lbound);
            EXPECT_EQ(scr.cells[1][static_cast<std::size_t>(scr.col)], longer[static_cast<std::size_t>(c.pos)]);
        }
        EXPECT_EQ(scr.row, 1);
    }
    // Leaving the line puts it back unshifted.
    go(3);
    show();
    EXPECT_EQ(row(1), longer.substr(0, 79) + "$");
    EXPECT_EQ(row(2), "short");
    EXPECT_EQ(scr.outside, 0);
}

// A control character that straddles the right edge still ends in "$"; a
// line exactly as wide as the row fits without one.
TEST_F(RenderTest, EdgeOfTheRow) {
    set_text(std::string(79, 'x') + "\x01" + "\n" + std::string(80, 'y') + "\n" +
             std::string(79, 'z') + "\n");
    hscroll = FALSE;
    show();
    EXPECT_EQ(row(0), std::string(79, 'x') + "$");
    EXPECT_EQ(row(1), std::string(80, 'y'));
    EXPECT_EQ(row(2), std::string(79, 'z'));
}

// With hscroll on, the whole window moves sideways by hjump columns and the
// mode line tells by how much.
TEST_F(RenderTest, WholeWindowScrolling) {
    std::string longer;
    for (int i = 0; i < 120; ++i)
        longer.push_back(static_cast<char>('A' + i % 26));
    set_text(longer + "\n\tTAB\n");
    show();
    EXPECT_EQ(row(22).substr(0, 19), "==== Velmora 1.0 ()");

    struct Case {
        int jump;
        int pos;
        int firstcol;
        int cursor;
    };
    const Case cases[] = {
        {1, 78, 0, 78},
        {1, 79, 1, 78},    // one past the right edge: one column
        {1, 85, 7, 78},
        {8, 79, 8, 71},
        {8, 100, 24, 76},
        {1, 0, 0, 0},      // back at the start: unscrolled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.jump) + "/" + std::to_string(c.pos));
        hjump = c.jump;
        curwp->firstcol = 0;
        curwp->flags |= WIN_HARD | WIN_MODE;
        go(1, c.pos);
        show();
        EXPECT_EQ(curwp->firstcol, c.firstcol);
        EXPECT_EQ(scr.col, c.cursor);
        EXPECT_EQ(row(0), longer.substr(static_cast<std::size_t>(c.firstcol), 79) + "$");
        // The tab keeps its stop: the text after it starts at column 8.
        const std::string tabrow = std::string(8, ' ') + "TAB";
        EXPECT_EQ(row(1), c.firstcol < 8 ? tabrow.substr(static_cast<std::size_t>(c.firstcol))
                                          : (c.firstcol < 11 ? std::string("TAB").substr(static_cast<std::size_t>(c.firstcol - 8)) : ""));
        const std::string mark = "[<" + std::to_string(c.firstcol) + "]";
        if (c.firstcol > 0)
            EXPECT_EQ(row(22).substr(0, 17 + mark.size() + 2), "==== Velmora 1.0 " + mark + "()");
        else
            EXPECT_EQ(row(22).substr(0, 19), "==== Velmora 1.0 ()");
    }
    // Moving left of the visible part scrolls back by hjump, never past 0.
    hjump = 8;
    curwp->firstcol = 20;
    curwp->flags |= WIN_HARD;
    go(1, 15);
    show();
    EXPECT_EQ(curwp->firstcol, 12);
    EXPECT_EQ(scr.col, 3);
    go(1, 2);
    show();
    EXPECT_EQ(curwp->firstcol, 0);
    EXPECT_EQ(scr.col, 2);
    EXPECT_EQ(scr.outside, 0);
}

}  // namespace
