// The column helpers count runs of plain bytes at a time: on lines where
// tabs, controls, high-bit bytes and UTF-8 characters fall at every offset
// of such runs, they give what stepping one character at a time gives, in
// both modes and for every tab width.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit/random.h"
#include "headless.h"
#include "text/utf8.h"

using namespace headless;

namespace {

// About n bytes: plain runs of 1 to 140 bytes between single pieces.
std::string mixed(std::size_t n, uint32_t seed) {
    static const char *const pieces[] = {
        "\t", "\x01", "\x7f", "\xe9", "\xc3\xa9", "\xe4\xb8\xad", "e\xcc\x81", "\xcc\x81",
        "\xf0\x9f\x98\x80", "\xc3", "~",
    };
    std::string s;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 16;
        if (r % 2 == 0) {
            s += pieces[(r / 2) % std::size(pieces)];
        } else {
            s.append(1 + (r / 2) % 140, static_cast<char>(' ' + (r / 7) % 95));
        }
    }
    return s;
}

class ColumnTest : public EditorTest {
protected:
    void TearDown() override {
        utf8mode = FALSE;
        tabsize = 8;
        std::setlocale(LC_CTYPE, "C");
        EditorTest::TearDown();
    }
};

TEST_F(ColumnTest, RunsCountAsCharacterByCharacter) {
    struct Case {
        bool utf8;
        int tabs;
    };
    const Case cases[] = {{false, 8}, {false, 0}, {true, 8}, {true, 3}};
    const std::string text = mixed(2500, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.utf8) + "/" + std::to_string(c.tabs));
        ASSERT_NE(std::setlocale(LC_CTYPE, c.utf8 ? "C.UTF-8" : "C"), nullptr);
        utf8mode = c.utf8 ? TRUE : FALSE;
        tabsize = c.tabs;
        set_text(text + "\n");
        const Line *lp = curwp->dotline;
        // Column of every offset, one character at a time; an offset inside
        // a character counts the whole of it.
        int32_t at = 0;
        int col = 0;
        for (int32_t pos = 0; pos <= lp->length; ++pos) {
            while (at < pos)
                col = charcol(lp, at, col);
            ASSERT_EQ(findcol(lp, pos), col) << pos;
            if (at == pos && (pos == lp->length || pos % 7 == 0)) {
                curwp->dotpos = pos;
                ASSERT_EQ(getccol(FALSE), col) << pos;
            }
        }
        const int width = col;
        // setccol lands after the character that reaches the column.
        at = 0;
        col = 0;
        for (int want = 0; want <= width + 2; ++want) {
            while (col < want && at < lp->length)
                col = charcol(lp, at, col);
            ASSERT_EQ(setccol(want), col >= want ? TRUE : FALSE) << want;
            ASSERT_EQ(curwp->dotpos, at) << want;
        }
    }
}

}  // namespace
