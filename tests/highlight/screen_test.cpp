// On a real terminal: the colours of highlighted text reach the cells of a
// terminal with colours, in both character modes; a terminal without
// colours, a file no language knows and "$synflag" off get no colour at all.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

// Colour numbers of the default classes: type green, keyword yellow,
// comment cyan, string magenta, number red, preprocessor blue; other text
// in the window's foreground, which no colour was chosen for: the
// terminal's own (-1).
constexpr int GREEN = 2, YELLOW = 3, BLUE = 4, MAGENTA = 5, CYAN = 6, RED = 1, OWN = -1;

const char *const csource =
    "#include <x.h>\n"
    "int main(void) {\n"
    "    /* note */\n"
    "    return \"s\" + 42;\n"
    "}\n";

Options with(const char *term, const char *file, const char *text) {
    Options o;
    o.termname = term;
    o.files = {{file, text}};
    o.args = {file};
    return o;
}

// The output holds a select-graphic-rendition sequence that sets a
// foreground colour (30-37, 38;..., 90-97).
bool sent_colour(const std::string &out) {
    for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';'))
            ++j;
        if (j >= out.size() || out[j] != 'm')
            continue;
        const std::string params = ";" + out.substr(i + 2, j - i - 2);
        for (std::size_t k = params.find(';'); k != std::string::npos; k = params.find(';', k + 1))
            if (k + 2 < params.size() + 1 && (params[k + 1] == '3' || params[k + 1] == '9') &&
                k + 2 < params.size() && params[k + 2] >= '0' && params[k + 2] <= '8')
                return true;
    }
    return false;
}

TEST(HighlightScreen, ColoursReachTheCellsOnXterm256) {
    for (const char *lang : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(lang);
        Options o = with("xterm-256color", "x.c", csource);
        o.env = {std::string("LANG=") + lang, std::string("LC_ALL=") + lang};
        Terminal t(o);
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.settle());
        ASSERT_EQ(t.row(1), "int main(void) {");
        struct Cell {
            int row, col, fg;
        };
        constexpr Cell cells[] = {
            {0, 0, BLUE},  {0, 7, BLUE},   {0, 9, OWN},              // "#include" <x.h>
            {1, 0, GREEN}, {1, 2, GREEN},  {1, 4, OWN}, {1, 9, GREEN},  // int main(void
            {2, 4, CYAN},  {2, 13, CYAN},                              // /* note */
            {3, 4, YELLOW}, {3, 9, YELLOW}, {3, 11, MAGENTA}, {3, 13, MAGENTA},
            {3, 17, OWN},  {3, 19, OWN},   // 42; numbers are plain unless given a colour
        };
        for (const Cell &c : cells)
            EXPECT_EQ(t.fg(c.row, c.col), c.fg) << "row " << c.row << " col " << c.col;
        // The mode line keeps its own colours.
        EXPECT_TRUE(t.reverse(22, 0));
        quit(t);
    }
}

TEST(HighlightScreen, WideCharactersInAStringTakeItsColour) {
    Options o = with("xterm-256color", "w.c", "char *s = \"\xe4\xb8\xad\xe6\x96\x87 ok\";\n");
    o.env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    Terminal t(o);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(t.text(0), "char *s = \"\xe4\xb8\xad\xe6\x96\x87 ok\";");
    EXPECT_EQ(t.fg(0, 0), GREEN);
    EXPECT_EQ(t.fg(0, 10), MAGENTA);    // the opening quote
    EXPECT_EQ(t.fg(0, 11), MAGENTA);    // a wide character, two cells
    EXPECT_EQ(t.fg(0, 13), MAGENTA);
    EXPECT_EQ(t.fg(0, 17), MAGENTA);    // "k"
    EXPECT_EQ(t.fg(0, 18), MAGENTA);    // the closing quote
    EXPECT_EQ(t.fg(0, 19), OWN);      // ";"
    quit(t);
}

TEST(HighlightScreen, NoColourWithoutColoursAnUnknownFileOrHilightOff) {
    struct Case {
        const char *term;
        const char *file;
        const char *rc;   // a startup file, or nullptr
    };
    constexpr Case cases[] = {
        {"vt100", "x.c", nullptr},
        {"xterm-256color", "x.txt", nullptr},
        {"xterm-256color", "x.c", "set $synflag FALSE\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.file);
        Options o = with(c.term, c.file, csource);
        if (c.rc != nullptr)
            o.files.push_back({".velmorarc", c.rc});
        Terminal t(o);
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.settle());
        ASSERT_EQ(t.row(3), "    return \"s\" + 42;");
        const int plain = t.fg(3, 0);
        for (int r = 0; r < 5; ++r) {
            for (int col = 0; col < 20; ++col) {
                ASSERT_EQ(t.fg(r, col), plain) << "row " << r << " col " << col;
            }
        }
        if (std::string(c.term) == "vt100") {
            EXPECT_FALSE(sent_colour(t.output()));
        }
        quit(t);
    }
}

// Opening a comment at the top recolours the rows below at once, and
// closing it again puts their colours back.
TEST(HighlightScreen, ACommentOpenedAndClosedRecoloursTheRowsBelow) {
    Terminal t(with("xterm-256color", "x.c", csource));
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.settle());
    t.send("\x1b</*");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.fg(1, 2), CYAN);
    EXPECT_EQ(t.fg(0, 3), CYAN);     // what was "#include" is in the comment
    EXPECT_EQ(t.fg(3, 4), YELLOW);   // below the comment's close
    t.send("\x08\x08");   // the two characters rubbed out again
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.fg(1, 2), GREEN);
    EXPECT_EQ(t.fg(0, 1), BLUE);
    EXPECT_EQ(t.row(0), "#include <x.h>");
    quit(t);
}

}  // namespace

// The end of a long file just opened: drawn at once, then, while no key
// waits, the file is worked through; when a comment opened at the top, the
// rows at the end are shown as the comment they are.
TEST(HighlightScreen, TheEndOfALongFileTakesTheColoursOfWhatOpenedAboveIt) {
    struct Case {
        const char *first;
        int fg;
    };
    for (const Case &c : {Case{"/* never closed", CYAN}, Case{"int top;", GREEN}}) {
        SCOPED_TRACE(c.first);
        std::string text = std::string(c.first) + "\n";
        for (int i = 0; i < 60000; ++i)
            text += "int x" + std::to_string(i) + " = 1;\n";
        Terminal t(with("xterm-256color", "long.c", text.c_str()));
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.settle());
        t.send("\x1b>");
        ASSERT_TRUE(t.settle());
        // The end of the buffer is centred: the last line on row 10.
        ASSERT_EQ(t.row(10), "int x59999 = 1;");
        EXPECT_EQ(t.fg(10, 0), c.fg);
        EXPECT_EQ(t.fg(0, 0), c.fg);
        quit(t);
    }
}
