// Highlighting on the headless terminal: the colours in the virtual screen's
// cells, what the update sends for them, and the variables and the command
// of the macro language that change them.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "headless.h"
#include "highlight/highlight.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "screenmodel.h"
#include "terminal/term.h"
#include "text/line.h"
#include "text/undo.h"
#include "utf8mode.h"

namespace {

using headless::rec;

// The colour byte a cell of class c gets.
int cellof(int c) { return hlcolors[static_cast<std::size_t>(c)] + 1; }

class HighlightDisplay : public headless::EditorTest {
protected:
    void open(const char *name, const char *text) {
        headless::set_text(text);
        setfield(curbp->filename, name);
        hlredecide(curbp);
        curwp->flags |= WIN_HARD;
        update(TRUE);
    }
    // The colour bytes of row r, one letter per cell: '.' the row's own,
    // else the class whose colour it is (first in class order).
    std::string colours(int r, int n) {
        static constexpr char letters[] = ".ktcsnp+-";
        std::string out;
        const uint8_t *cc = cellcolours(vscreen[r]);
        for (int col = 0; col < n; ++col) {
            char l = '?';
            if (cc[col] == CELL_ROWFG)
                l = '.';
            for (int c = 1; c < NHLCLASS && l == '?'; ++c)
                if (cc[col] == cellof(c))
                    l = letters[c];
            out += l;
        }
        return out;
    }
};

TEST_F(HighlightDisplay, CellsTakeTheColoursOfTheirText) {
    open("a.c", "int x; /* c */ \"s\"\n\tif (x) return 10;\n");
    // Keyword and type share no colour by default; green is also "added",
    // so the letters come out as the first class of that colour.
    EXPECT_EQ(colours(0, 20), "ttt....ccccccc.sss..");
    // A tab is drawn as blanks in the row's colour: 8 columns, then "if".
    // Numbers have no colour of their own until one is given.
    EXPECT_EQ(colours(1, 28), "........kk.....kkkkkk.......");
    hlcolors[HL_NUMBER] = 1;
    curwp->flags |= WIN_HARD;
    update(TRUE);
    EXPECT_EQ(colours(1, 28), "........kk.....kkkkkk.nn....");
    hlcolors = HLCOLORS;
}

TEST_F(HighlightDisplay, UnknownFilesAndSynflagOffDrawNoColour) {
    for (const char *name : {"a.txt", "a.c"}) {
        SCOPED_TRACE(name);
        synflag = std::string(name) == "a.c" ? FALSE : TRUE;
        open(name, "int x; /* c */\n");
        EXPECT_EQ(colours(0, 16), "................");
        EXPECT_EQ(vscreen[0]->hlstate, -1);
    }
    synflag = TRUE;
}

TEST_F(HighlightDisplay, AnUnchangedColouredRowSendsNothing) {
    open("a.c", "int x; /* c */\nchar *s = \"str\";\n");
    update(TRUE);
    // Moving the point within the text redraws nothing.
    const std::size_t from = rec.output.size();
    curwp->dotpos = 3;
    curwp->flags |= WIN_MOVE;
    update(TRUE);
    const std::string sent = rec.output.substr(from);
    EXPECT_EQ(sent, "\x1b[1;4H");
    // Redrawing the window whole sends nothing either: same text, same
    // colours.
    const std::size_t again = rec.output.size();
    curwp->flags |= WIN_HARD;
    update(TRUE);
    EXPECT_EQ(rec.output.substr(again), "");
}

TEST_F(HighlightDisplay, AColourChangeAloneRewritesTheCells) {
    open("a.c", "int x;\nint y;\n");
    // "int" on row 1 becomes a comment's when row 0 opens one: its text is
    // the same, its colour is not, so the row is sent again.
    curwp->dotline = curbp->header->next;
    curwp->dotpos = 0;
    ASSERT_EQ(linstr("/*"), TRUE);
    const std::size_t from = rec.output.size();
    update(TRUE);
    const std::string sent = rec.output.substr(from);
    EXPECT_NE(sent.find("\x1b[2;1Hint y;"), std::string::npos) << sent;
    EXPECT_EQ(colours(1, 6), "cccccc");
}

class HighlightDisplayUtf8 : public InUtf8<HighlightDisplay> {};

TEST_F(HighlightDisplayUtf8, RegionHighlightAndUtf8CellsKeepTheirColours) {
    open("u.c", "char *s = \"\xc3\xa9t\xc3\xa9\"; // \xe4\xb8\xad\n");
    // é is one column, 中 two.
    EXPECT_EQ(colours(0, 22), "tttt......sssss..ccccc");
    EXPECT_EQ(std::string(celltext(vscreen[0], 11)), "\xc3\xa9");
    // A region over the string: reverse video on top of the colours.
    curwp->marklines[10] = curwp->marklines[11] = curbp->header->next;
    curwp->markpos[10] = 10;
    curwp->markpos[11] = 15;
    update(TRUE);
    EXPECT_EQ(vscreen[0]->hlstart, 10);
    EXPECT_EQ(colours(0, 22), "tttt......sssss..ccccc");
}

TEST_F(HighlightDisplay, VariablesChooseLanguageColoursAndOnOff) {
    open("notes", "#!/bin/sh\necho $HOME # x\n");
    EXPECT_EQ(std::string(gtenv("synlang")), "shell");
    EXPECT_EQ(std::string(gtenv("synflag")), "TRUE");
    EXPECT_EQ(std::string(gtenv("syncolors")), "YELLOW GREEN CYAN MAGENTA - BLUE GREEN RED");
    EXPECT_EQ(colours(1, 14), "tttt.ttttt.ccc");
    struct Case {
        const char *line;
        int status;
        const char *message;   // nullptr: not checked
    };
    constexpr Case cases[] = {
        {"set $syncolors \"WHITE - BLACK\"", TRUE, nullptr},
        {"set $syncolors \"PINK\"", FALSE, "%No such color"},
        {"set $synlang \"nosuch\"", FALSE, "%No such language"},
        {"set $synlang \"c\"", TRUE, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(docmd(c.line), c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(std::string(lastmesg.data()), c.message);
        }
    }
    EXPECT_EQ(std::string(gtenv("syncolors")), "WHITE - BLACK MAGENTA - BLUE GREEN RED");
    EXPECT_EQ(hlcolors[HL_TYPE], -1);
    EXPECT_EQ(std::string(gtenv("synlang")), "c");
    update(TRUE);
    // As C: "#" starts a directive with no word ("!" is none).
    EXPECT_EQ(colours(0, 3), "p..");
    ASSERT_EQ(docmd("set $synlang \"\""), TRUE);
    EXPECT_EQ(std::string(gtenv("synlang")), "");
    update(TRUE);
    EXPECT_EQ(colours(0, 9), ".........");
    // The text and the buffer were never touched.
    EXPECT_EQ(headless::text_of(curbp), "#!/bin/sh\necho $HOME # x\n");
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
}

TEST_F(HighlightDisplay, DefineLanguageMakesAndChangesLanguages) {
    struct Case {
        const char *line;
        int status;
        const char *message;
    };
    constexpr Case cases[] = {
        {"define-language \"lua\" \"files\" \"*.lua\"", TRUE, nullptr},
        {"define-language \"lua\" \"line-comment\" \"--\"", TRUE, nullptr},
        {"define-language \"lua\" \"keywords\" \"local end function\"", TRUE, nullptr},
        {"define-language \"lua\" \"block-comment\" \"--[[ ]]\"", TRUE, nullptr},
        {"define-language \"lua\" \"colour\" \"x\"", FALSE, "%No such language field"},
        {"define-language \"lua\" \"rule\" \"heading\"", FALSE, "%Bad value for rule"},
        {"define-language \"lua\" \"block-comment\" \"--[[\"", FALSE, "%Bad value for block-comment"},
        {"define-language \"c\" \"more-keywords\" \"foo\"", TRUE, nullptr},
        {"define-language \"a-name-far-too-long\" \"files\" \"x\"", FALSE, "%Bad language name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(docmd(c.line), c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(std::string(lastmesg.data()), c.message);
        }
    }
    open("x.lua", "local x --[[ a\nb ]] end -- c\n");
    EXPECT_EQ(std::string(gtenv("synlang")), "lua");
    EXPECT_EQ(colours(0, 14), "kkkkk...cccccc");
    EXPECT_EQ(colours(1, 13), "cccc.kkk.cccc");
    open("y.c", "foo bar;\n");
    EXPECT_EQ(colours(0, 8), "kkk.....");
    // Words beyond what an index takes are refused, and the list stays as
    // it was before that command.
    int added = 0;
    int status = TRUE;
    for (int i = 0; i < 26 && status == TRUE; ++i) {
        std::string line = "define-language \"lua\" \"more-types\" \"";
        for (int j = 0; j < 26; ++j)
            line += std::string{static_cast<char>('a' + i), static_cast<char>('a' + j), ' '};
        line.back() = '"';
        status = docmd(line.c_str());
        if (status == TRUE)
            added += 26;
    }
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(std::string(lastmesg.data()), "%Too many words");
    EXPECT_EQ(hlfind("lua")->nty, added);
    EXPECT_LE(added, NLANGWORDIDX);
}

TEST_F(HighlightDisplay, OutOfMemoryDrawsWithoutColourAndKeepsNothingWrong) {
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += i % 7 == 0 ? "/* x\n" : i % 7 == 3 ? "*/ int y;\n" : "int x;\n";
    // Each allocation in turn fails: the kept states stay right, the
    // display still shows the text.
    for (long fail = 1; fail < 12; ++fail) {
        SCOPED_TRACE("allocation " + std::to_string(fail));
        open("m.c", s.c_str());
        curwp->dotline = curbp->header->prev;
        curwp->flags |= WIN_MOVE;
        alloc_fail_countdown = fail;
        update(TRUE);
        alloc_fail_countdown = 0;
        const std::string row(vscreen[currow]->text(), 9);
        EXPECT_EQ(row, "*/ int y;");
        int state = 0, i = 0;
        const Language &lg = *hlfind("c");
        for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next, ++i) {
            const int k = hlkeptstate(lp);
            if (k >= 0) {
                ASSERT_EQ(k, state) << "line " << i + 1;
            }
            state = hlscan(lg, lp->text(), lp->length, state, nullptr);
        }
    }
}

}  // namespace
