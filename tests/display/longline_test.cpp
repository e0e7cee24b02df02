// Long lines: a row shows exactly what rendering the whole line into it
// would show, wherever the window is scrolled to and in both modes, while
// only the characters that reach into the window are rendered and the
// point's line is counted through once an update.
#include <clocale>
#include <cstdint>
#include <vector>

#include "command/commands.h"
#include "fixture.h"
#include "text/utf8.h"

using namespace display_test;
using headless::set_text;

namespace {

// Pieces a long line is made of: plain runs of many lengths (so that the
// special bytes fall at every offset of a block of plain ones), tabs,
// controls, DEL, high-bit bytes, and in UTF-8 two-byte, wide and four-byte
// characters, a base with a mark, a lone mark, a zero-width character and
// bytes of no character.
const char *const pieces[] = {
    "\t", "\x01", "\x7f", "\xe9", "\x89", "\xff", "\xc3\xa9", "\xe4\xb8\xad",
    "e\xcc\x81", "\xcc\x81", "\xf0\x9f\x98\x80", "\xe2\x80\x8b", "\xc3", "\xed\xa0\x80",
};

// A line of about n bytes mixing the pieces with plain runs; the same for
// the same seed.
std::string mixed(std::size_t n, uint32_t seed) {
    std::string s;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 16;
        if (r % 3 == 0) {
            s += pieces[(r / 3) % std::size(pieces)];
        } else {
            const std::size_t run = 1 + (r / 3) % 150;
            for (std::size_t i = 0; i < run; ++i)
                s.push_back(static_cast<char>('a' + (s.size() + i) % 26));
        }
    }
    return s;
}

class LongLineTest : public DisplayTest {
protected:
    void TearDown() override {
        utf8mode = FALSE;
        std::setlocale(LC_CTYPE, "C");
        DisplayTest::TearDown();
    }
    void setmode(bool utf8) {
        utf8mode = utf8 ? TRUE : FALSE;
        ASSERT_NE(std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C"), nullptr);
    }
    // Row r of the virtual screen, column by column: the kind byte and the
    // text the column shows.
    static std::vector<std::string> cells(int r) {
        std::vector<std::string> out;
        for (int c = 0; c < term.cols; ++c)
            out.push_back(std::string(1, vscreen[r]->text()[c]) + celltext(vscreen[r], c));
        return out;
    }
    // What row r shows when the whole of lp is rendered into it, shifted
    // left by shift columns, with the "$" of a shifted point line over
    // column 0 when extended. The row is left holding it.
    static std::vector<std::string> wholerow(int r, const Line *lp, int shift, bool extended) {
        taboff = shift;
        vtmove(r, -shift);
        vtputs(lp->text(), lp->length);
        vteeol();
        taboff = 0;
        char *t = vscreen[r]->text();
        if (extended) {
            if (t[0] == CELL_UTF && t[1] == CELL_CONT)
                t[1] = ' ';
            t[0] = '$';
        }
        return cells(r);
    }
    // The display column of offset pos of lp, as the renderer counts it:
    // drawn far left of a row outside the images, where every column is
    // counted and nothing stored.
    static int rendercol(const Line *lp, int32_t pos) {
        constexpr int far = 1 << 24;
        taboff = far;
        vtmove(-1, -far);
        vtputs(lp->text(), pos);
        taboff = 0;
        return vtcol + far;
    }
    // Every text row of the window against the whole render of its line,
    // and the cursor against the rendered width of the text before it.
    void expectwhole() {
        const Line *lp = curbp->header->next;
        ASSERT_EQ(curwp->topline, lp);
        for (int r = 0; r < 3; ++r, lp = lp->next) {
            SCOPED_TRACE(std::to_string(r) + " firstcol " + std::to_string(curwp->firstcol) +
                         " lbound " + std::to_string(lbound) + " at " +
                         std::to_string(curwp->dotpos));
            const bool extended = (vscreen[r]->flags & VR_EXTENDED) != 0;
            if (hscroll || r != currow) {
                EXPECT_FALSE(extended);
            }
            const std::vector<std::string> drawn = cells(r);
            EXPECT_EQ(drawn, wholerow(r, lp, curwp->firstcol + (extended ? lbound : 0), extended));
        }
        EXPECT_EQ(curcol + curwp->firstcol, rendercol(curwp->dotline, curwp->dotpos));
        EXPECT_EQ(scr.col, curcol - lbound);
    }
};

// Walks the point across a long line of every kind of character, forwards
// in strides and then backwards, with each way of scrolling sideways.
TEST_F(LongLineTest, RowsShowWhatTheWholeLineDrawsEverywhere) {
    struct Case {
        bool utf8;
        int high;
        int tabs;
        int hscrolling;
        int jump;
    };
    const Case cases[] = {
        {false, FALSE, 8, TRUE, 1},  {false, TRUE, 3, FALSE, 1}, {false, FALSE, 0, TRUE, 13},
        {true, FALSE, 8, TRUE, 1},   {true, FALSE, 4, FALSE, 1}, {true, FALSE, 8, TRUE, 37},
    };
    const std::string first = mixed(6000, 7);
    const std::string second = mixed(3000, 99);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.utf8) + "/" + std::to_string(c.high) + "/" +
                     std::to_string(c.tabs) + "/" + std::to_string(c.hscrolling) + "/" +
                     std::to_string(c.jump));
        setmode(c.utf8);
        disphigh = c.high;
        tabsize = c.tabs;
        hscroll = c.hscrolling;
        hjump = c.jump;
        set_text(first + "\n" + second + "\nshort\n");
        curwp->firstcol = 0;
        curwp->flags |= WIN_HARD | WIN_MODE;
        show(TRUE);
        const Line *lp = curbp->header->next;
        std::vector<int32_t> stops;
        for (int32_t pos = 0; pos < lp->length; pos = lnextc(lp, pos))
            stops.push_back(pos);
        stops.push_back(lp->length);
        // Strides that fall on every kind of character and edge.
        const std::size_t stride = 37;
        for (std::size_t i = 0; i < stops.size(); i += stride) {
            go(1, stops[i]);
            show();
            expectwhole();
            if (HasFailure())
                return;
        }
        for (std::size_t i = stops.size(); i-- > 0;) {
            if (i % 53 != 0 && i + 1 != stops.size())
                continue;
            go(1, stops[i]);
            show();
            expectwhole();
            if (HasFailure())
                return;
        }
        // Typing on the line redraws its row alone, and still right.
        go(1, stops[stops.size() / 2]);
        show();
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(linsert(1, 'Q'), TRUE);
            show();
            expectwhole();
        }
    }
}

// A key in the middle of a line of a megabyte renders a few rows' worth of
// text, not the line, and counts the columns of the line at most once.
TEST_F(LongLineTest, AKeyOnALineOfAMegabyteCostsWhatIsVisible) {
    std::string line;
    while (line.size() < (1u << 20))
        line += "alpha bravo\tcharlie delta echo foxtrot ";
    for (const bool utf8 : {false, true}) {
        for (const int hscrolling : {TRUE, FALSE}) {
            SCOPED_TRACE(std::to_string(utf8) + "/" + std::to_string(hscrolling));
            setmode(utf8);
            hscroll = hscrolling;
            set_text(line + "\nnext\n");
            curwp->firstcol = 0;
            curwp->flags |= WIN_HARD | WIN_MODE;
            go(1, static_cast<int32_t>(line.size() / 2));
            show();
            struct Key {
                const char *what;
                int (*run)();
            };
            const Key keys[] = {
                {"forward", [] { return forwchar(FALSE, 1); }},
                {"backward", [] { return backchar(FALSE, 1); }},
                {"typing", [] { return linsert(1, 'x'); }},
            };
            for (const Key &k : keys) {
                SCOPED_TRACE(k.what);
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(k.run(), TRUE);
                    const long rendered = vtrendered;
                    const long counted = colcounted;
                    show();
                    EXPECT_LT(vtrendered - rendered, 23 * 200);
                    EXPECT_LE(colcounted - counted, curwp->dotpos + 10000);
                }
            }
            const bool extended = (vscreen[0]->flags & VR_EXTENDED) != 0;
            EXPECT_EQ(extended, !hscroll);
            EXPECT_EQ(cells(0), wholerow(0, curwp->dotline,
                                         curwp->firstcol + (extended ? lbound : 0), extended));
        }
    }
}

}  // namespace
