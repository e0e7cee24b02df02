// The display in UTF-8 mode: cells holding whole characters, columns counted
// by width, bytes of no character as reverse hex digits, the highlight in
// columns, and the message line writing whole characters and never more
// than fits.
#include <clocale>
#include <cstring>

#include "command/input.h"
#include "fixture.h"
#include "text/buffer.h"
#include "text/utf8.h"
#include "utf8mode.h"

using namespace display_test;
using headless::set_text;

namespace {

class Utf8DisplayTest : public InUtf8<DisplayTest> {
protected:
    static std::string cell(int row, int col) { return celltext(vscreen[row], col); }
    static char kind(int row, int col) { return vscreen[row]->text()[col]; }
};

TEST_F(Utf8DisplayTest, CellsHoldWholeCharacters) {
    set_text("a\xc3\xa9\xe4\xb8\xad" "e\xcc\x81\xff\x01z\xcc\x81\t|\n");
    curwp->dotpos = 14;   // before the tab
    show();
    const char *cells[] = {"a", "\xc3\xa9", "\xe4\xb8\xad", "", "e\xcc\x81", "F", "F", "^", "A", "z\xcc\x81"};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
        EXPECT_EQ(cell(0, c), cells[c]) << c;
    EXPECT_EQ(kind(0, 3), CELL_CONT);
    EXPECT_EQ(kind(0, 5), CELL_REV);
    EXPECT_EQ(kind(0, 6), CELL_REV);
    EXPECT_EQ(kind(0, 7), '^');   // controls still show as ^ and a letter
    EXPECT_EQ(cell(0, 10), " ");  // the tab, to column 16
    EXPECT_EQ(cell(0, 16), "|");
    EXPECT_EQ(curcol, 10);
    // What was sent: the characters' bytes, the hex digits in reverse.
    const std::string out = rec().output;
    EXPECT_NE(out.find("a\xc3\xa9\xe4\xb8\xad" "e\xcc\x81\x1b[7mFF\x1b[27m^Az\xcc\x81"),
              std::string::npos);
}

// A character changed for another of the other width: the row is resent
// from the first differing column and ends up exactly as drawn afresh.
TEST_F(Utf8DisplayTest, ChangedRowsKeepWholeCharacters) {
    set_text("\xe4\xb8\xad\xe6\x96\x87x\n");
    show();
    curwp->dotpos = 3;
    ASSERT_EQ(ldelete(3, FALSE), TRUE);
    ASSERT_EQ(linsert(1, 'y'), TRUE);
    const std::string sent = show();
    EXPECT_EQ(sent.substr(0, moveseq(0, 2).size()), moveseq(0, 2));
    EXPECT_EQ(cell(0, 0), "\xe4\xb8\xad");
    EXPECT_EQ(cell(0, 2), "y");
    EXPECT_EQ(cell(0, 3), "x");
    EXPECT_EQ(kind(0, 4), ' ');
    for (int c = 0; c < 80; ++c)
        EXPECT_EQ(std::string(celltext(pscreen[0], c)), cell(0, c)) << c;
}

TEST_F(Utf8DisplayTest, HighlightCountsColumns) {
    set_text("a\xe4\xb8\xad" "b\xc3\xa9" "c\n");
    curwp->marklines[hilite] = curwp->marklines[hilite + 1] = curbp->header->next;
    curwp->markpos[hilite] = 1;       // before the wide character
    curwp->markpos[hilite + 1] = 7;   // after e acute
    show();
    EXPECT_EQ(vscreen[0]->hlstart, 1);
    EXPECT_EQ(vscreen[0]->hlend, 5);
}

TEST_F(Utf8DisplayTest, MessageLineWritesWholeCharacters) {
    rec().output.clear();
    mlwrite("%s", "\xc3\xa9\xff\xe4\xb8\xad!");
    EXPECT_NE(rec().output.find("\xc3\xa9\x1b[7mFF\x1b[27m\xe4\xb8\xad!"), std::string::npos);
    EXPECT_EQ(ttcol, 6);
    EXPECT_STREQ(lastmesg.data(), "\xc3\xa9\xff\xe4\xb8\xad!");
    // A cut sequence is bytes of no character: hex digits, two columns each.
    mlwrite("%s", "\xe4\xb8x");
    EXPECT_EQ(ttcol, 5);
    // 45 wide characters are 90 columns: those that fit before the last
    // column are written, no half of one.
    std::string wide;
    for (int i = 0; i < 45; ++i)
        wide += "\xe4\xb8\xad";
    rec().output.clear();
    mlwrite("%s", wide.c_str());
    std::size_t shown = 0;
    for (std::size_t at = rec().output.find("\xe4\xb8\xad"); at != std::string::npos;
         at = rec().output.find("\xe4\xb8\xad", at + 3))
        ++shown;
    EXPECT_EQ(shown, 39u);
    EXPECT_EQ(ttcol, 90);
}

// Random lines of every kind of character, long and short, with the point
// anywhere, whole-window scrolling on and off: after each update the
// terminal's image equals the virtual one, no right half stands without its
// left one, and the cursor is on the terminal, never on a right half.
TEST_F(Utf8DisplayTest, RandomLinesKeepTheImagesWhole) {
    static const char *const pieces[] = {"a", "bc ", "\t", "\xc3\xa9", "e\xcc\x81", "\xe4\xb8\xad",
                                         "\xf0\x9f\x98\x80", "\xff", "\xc3", "\x01", "\xcc\x81",
                                         "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad"};
    unsigned seed = 11;
    auto next = [&seed](unsigned m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % m;
    };
    for (int round = 0; round < 300; ++round) {
        hscroll = round % 2 == 0;
        std::string text;
        for (int line = 0; line < 5; ++line) {
            const unsigned count = next(70);
            for (unsigned i = 0; i < count; ++i)
                text += pieces[next(static_cast<unsigned>(std::size(pieces)))];
            text += "\n";
        }
        set_text(text);
        Line *lp = curbp->header->next;
        for (unsigned k = next(5); k > 0; --k)
            lp = lp->next;
        // The point on a character boundary at or after a random offset.
        const auto want = static_cast<int32_t>(next(static_cast<unsigned>(lp->length) + 1));
        int32_t pos = 0;
        while (pos < want && pos < lp->length)
            pos = lnextc(lp, pos);
        curwp->dotline = lp;
        curwp->dotpos = pos;
        curwp->firstcol = 0;
        curwp->flags |= WIN_HARD;
        show(TRUE);
        SCOPED_TRACE(text);
        for (int r = 0; r < 6; ++r) {
            const char *vt = vscreen[r]->text();
            for (int c = 0; c < 80; ++c) {
                ASSERT_EQ(std::string(celltext(vscreen[r], c)), std::string(celltext(pscreen[r], c)))
                    << r << "," << c;
                if (vt[c] == CELL_CONT) {
                    ASSERT_TRUE(c > 0 && vt[c - 1] == CELL_UTF) << r << "," << c;
                }
                // A wide character has its right half beside it.
                if (vt[c] == CELL_UTF) {
                    const std::string ch = celltext(vscreen[r], c);
                    const int width = u8char(ch.data(), static_cast<int>(ch.size()), 0).width;
                    ASSERT_EQ(width == 2, c + 1 < 80 && vt[c + 1] == CELL_CONT) << r << "," << c;
                }
            }
        }
        ASSERT_GE(ttcol, 0);
        ASSERT_LT(ttcol, 79);
        ASSERT_NE(vscreen[ttrow]->text()[ttcol], CELL_CONT);
    }
}

// A row stops drawing at the first character past the right edge: it must
// show exactly what drawing every byte of the line would, "$", halves of
// wide characters, marks and hex digits at the edges included, shifted or
// not.
TEST_F(Utf8DisplayTest, RowsDrawnToTheEdgeShowWhatTheWholeLineWould) {
    static const char *const pieces[] = {"ab", "c", "\t", "\xc3\xa9", "e\xcc\x81", "\xe4\xb8\xad",
                                         "\xf0\x9f\x98\x80", "\xff", "\x01", "\xcc\x81", "x\xcc\x81\xcc\x82"};
    unsigned seed = 7;
    auto next = [&seed](unsigned m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % m;
    };
    hscroll = TRUE;
    constexpr int ref = 12;   // a row below the text, for the reference
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int line = 0; line < 5; ++line) {
            for (unsigned i = 60 + next(60); i > 0; --i)
                text += pieces[next(static_cast<unsigned>(std::size(pieces)))];
            text += "\n";
        }
        set_text(text);
        Line *lp = curbp->header->next;
        int32_t pos = 0;
        for (unsigned k = next(lp->length); pos < lp->length && k > 0; --k)
            pos = lnextc(lp, pos);
        curwp->dotpos = pos;   // far enough right to shift the window at times
        curwp->firstcol = 0;
        curwp->flags |= WIN_HARD;
        show(TRUE);
        SCOPED_TRACE(text);
        const int shift = curwp->firstcol;
        lp = curbp->header->next;
        for (int r = 0; r < 5; ++r, lp = lp->next) {
            std::memset(vscreen[ref]->text(), ' ', 80);
            vtmove(ref, -shift);
            taboff = shift;
            vtputs(lp->text(), lp->length);
            vteeol();
            taboff = 0;
            for (int c = 0; c < 80; ++c) {
                ASSERT_EQ(kind(r, c), kind(ref, c)) << r << "," << c << " shift " << shift;
                ASSERT_EQ(cell(r, c), cell(ref, c)) << r << "," << c << " shift " << shift;
            }
        }
    }
}

// Replies and defaults on the message line: a character's columns, the
// "$" where the next one would pass the limit.
TEST_F(Utf8DisplayTest, EchoCountsColumns) {
    movecursor(term.rows, 0);
    std::string wide;
    for (int i = 0; i < 10; ++i)
        wide += "\xe4\xb8\xad";
    rec().output.clear();
    EXPECT_EQ(echostring(wide.c_str(), 0, 9), 9);
    EXPECT_NE(rec().output.find("\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad$"), std::string::npos);
    EXPECT_EQ(rec().output.find("\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4"), std::string::npos);
    movecursor(term.rows, 20);
    EXPECT_EQ(echochar(0xC3), 0);
    EXPECT_EQ(echochar(0xA9), 1);
    EXPECT_EQ(ttcol, 21);
}

// The mode line's fill reaches the right edge in columns, whatever the
// widths in the buffer's name.
TEST_F(Utf8DisplayTest, ModeLineFillsByColumns) {
    setfield(curbp->name, "\xe4\xb8\xad\xe6\x96\x87\xc3\xa9");
    curwp->flags |= WIN_MODE;
    show();
    const int row = curwp->toprow + curwp->rows;
    const std::string expect = "== \xe4\xb8\xad\xe6\x96\x87\xc3\xa9 ==";
    std::string line;
    for (int c = 0; c < 80; ++c)
        line += cell(row, c);
    EXPECT_NE(line.find(expect), std::string::npos);
    EXPECT_EQ(cell(row, 79), "=");
    EXPECT_EQ(kind(row, 79), '=');
}

// A listing pads its columns by display columns: the file column of the
// buffer list starts at column 41 whatever the name's bytes, also in the
// pop-up that shows it.
TEST_F(Utf8DisplayTest, ListingsAlignByColumns) {
    Buffer *bp = bfind("\xc3\xb1" "and\xc3\xba\xe4\xb8\xad", TRUE, 0);
    ASSERT_NE(bp, nullptr);
    setfield(bp->filename, "x.txt");
    ASSERT_EQ(makelist(FALSE), TRUE);
    const Line *found = nullptr;
    for (const Line *lp = blistp->header->next; lp != blistp->header; lp = lp->next)
        if (std::string(lp->text(), static_cast<std::size_t>(lp->length)).find("x.txt") != std::string::npos)
            found = lp;
    ASSERT_NE(found, nullptr);
    const std::string line(found->text(), static_cast<std::size_t>(found->length));
    EXPECT_EQ(u8cols(line.data(), static_cast<int>(line.find("x.txt"))), 41);
    ASSERT_EQ(pop(blistp), TRUE);
    int row = -1;
    for (int r = 0; r < 22 && row < 0; ++r)
        if (cell(r, 41) == "x" && cell(r, 42) == ".")
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, 25), "\xc3\xb1");
    EXPECT_EQ(cell(row, 30), "\xe4\xb8\xad");
}

}  // namespace
