// The scanner of each built-in language: the class of every byte of small
// lines, and the state a line leaves for the next one.
#include <gtest/gtest.h>

#include <string>

#include "highlight/highlight.h"

namespace {

// One letter per class, in class order.
constexpr char letters[] = ".ktcsnp+-";
static_assert(sizeof letters - 1 == NHLCLASS);

std::string classes(const char *lang, const std::string &line, int state, int *end) {
    const Language *lg = hlfind(lang);
    EXPECT_NE(lg, nullptr) << lang;
    if (lg == nullptr)
        return "";
    std::string cls(line.size(), '?');
    const int e = hlscan(*lg, line.data(), static_cast<int>(line.size()), state,
                         reinterpret_cast<uint8_t *>(cls.data()));
    for (char &c : cls)
        c = letters[static_cast<unsigned char>(c)];
    *end = e;
    return cls;
}

struct Case {
    const char *lang;
    int state;          // at the line's start: 0, or "in" for the first
                        // block, "str" for inside a string
    const char *line;
    const char *want;
    bool endsinside;    // the line leaves a block comment or string open
};

constexpr int IN = -1;   // inside block 0 at depth 1
constexpr int STR0 = -2; // inside the string of quote 0

int statefor(const Language &lg, int s) {
    if (s == IN)
        return 1;
    if (s == STR0)
        return 3;
    (void)lg;
    return s;
}

constexpr Case cases[] = {
    // C: keywords at word boundaries only, types, numbers, strings with
    // escapes, comments of both kinds, a comment opener inside a string.
    {"c", 0, "int x = 0x1F;", "ttt.....nnnn.", false},
    {"c", 0, "interval while_ whiles", "......................", false},
    {"c", 0, "return \"a\\\"b\";", "kkkkkk.ssssss.", false},
    {"c", 0, "s = \"/* no */\";", "....ssssssssss.", false},
    {"c", 0, "x /* c */ y", "..ccccccc..", false},
    {"c", 0, "a /* open", "..ccccccc", true},
    {"c", IN, "still */ b", "cccccccc..", false},
    {"c", IN, "no close here", "ccccccccccccc", true},
    {"c", 0, "f(); // if x", ".....ccccccc", false},
    {"c", 0, "c = '\\'';", "....ssss.", false},
    {"c", 0, "#include <stdio.h>", "pppppppp..........", false},
    {"c", 0, "  # define N 1e-3", "..pppppppp...nnnn", false},
    {"c", 0, "\"unterminated", "sssssssssssss", false},
    {"c", 0, "\"goes on \\", "ssssssssss", true},
    {"c", STR0, "on\" if", "sss.kk", false},
    {"c", 0, "/*/ x", "ccccc", true},
    {"c", 0, "1.5f 42u .5", "nnnn.nnn.nn", false},
    {"c", 0, "x1 = y2;", "........", false},
    {"c++", 0, "nullptr class Foo", "kkkkkkk.kkkkk....", false},
    {"c++", 0, "bool b; /**/ auto", "tttt....cccc.tttt", false},
    {"c", 0, "static const char *s;", "tttttt.ttttt.tttt....", false},
    {"c++", 0, "constexpr int n; const_cast", "ttttttttt.ttt....kkkkkkkkkk", false},
    // Shell: "#" starts a comment only at the start of a word; strings go
    // on across lines; variables.
    {"shell", 0, "if [ $# -gt 0 ]; then", "kk..........n....kkkk", false},
    {"shell", 0, "echo a#b # c", "tttt.....ccc", false},
    {"shell", 0, "x=\"$HOME", "..ssssss", true},
    {"shell", STR0, "done\" fi", "sssss.kk", false},
    // No escapes inside single quotes: the second quote closes the string.
    {"shell", 0, "echo 'it\\'s'", "tttt.sssss.s", true},
    {"shell", 0, "echo ${HOME}x", "tttt.ttttttt.", false},
    // Python: triple quotes cross lines, "#" comments.
    {"python", 0, "def f(): # x", "kkk......ccc", false},
    {"python", 0, "s = \"\"\"doc", "....ssssss", true},
    {"python", IN, "end\"\"\" + 1", "ssssss...n", false},
    {"python", 0, "'a#b' if None", "sssss.kk.kkkk", false},
    // Makefile: targets, variables, comments.
    {"make", 0, "all: $(OBJ) # x", "pppp.tttttt.ccc", false},
    {"make", 0, "CC := gcc", ".........", false},
    {"make", 0, "\tifeq x", ".kkkk..", false},
    // Markdown: headings and code.
    {"markdown", 0, "# Title `x`", "ppppppppppp", false},
    {"markdown", 0, "see `code` here", "....ssssss.....", false},
    {"markdown", 0, "```", "sss", true},
    {"markdown", IN, "# not a heading", "sssssssssssssss", true},
    {"markdown", IN, "```", "sss", false},
    // Diff: whole lines.
    {"diff", 0, "+++ b/x", "kkkkkkk", false},
    {"diff", 0, "@@ -1 +1 @@", "ppppppppppp", false},
    {"diff", 0, "+new", "++++", false},
    {"diff", 0, "-old", "----", false},
    {"diff", 0, " same", ".....", false},
    // The macro language: directives, variables, comments, "~" escapes.
    {"macro", 0, "!if &equ $x 1", "ppp.tttt.tt.n", false},
    {"macro", 0, "set %a \"x~\"y\" ; c", "kkk.tt.ssssss.ccc", false},
    {"macro", 0, "bind-to-key foo", "kkkkkkkkkkk....", false},
    // JSON.
    {"json", 0, "{\"a\": [1.5e+3, true, null]}", ".sss...nnnnnn..kkkk..kkkk..", false},
    {"json", 0, "\"esc\\\"aped\"", "sssssssssss", false},
};

TEST(HighlightScan, ClassesOfEveryBuiltInLanguage) {
    hlinit();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + ": " + c.line);
        const Language *lg = hlfind(c.lang);
        ASSERT_NE(lg, nullptr);
        int end = -1;
        const std::string got = classes(c.lang, c.line, statefor(*lg, c.state), &end);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(end != 0, c.endsinside);
        // Asking for the state alone gives the same end state.
        const int alone = hlscan(*lg, c.line, static_cast<int>(std::strlen(c.line)),
                                 statefor(*lg, c.state), nullptr);
        EXPECT_EQ(alone, end);
    }
}

// A byte that opens a comment elsewhere, inside a word or a number, is
// part of that token in both scans: the one that gives classes and the one
// that wants only the end state.
TEST(HighlightScan, ACommentOpenerInsideATokenIsPartOfIt) {
    struct Case {
        const char *field, *value, *line, *want;
    };
    constexpr Case cases[] = {
        // "@" a word character and the line comment: not inside "a@b".
        {"word-chars", "@", "a@b \"s\" @ c", "....sss.ccc"},
        // "-" of an exponent belongs to the number; "--" after it comments.
        {"line-comment", "--", "x 1e-3 --y", "..nnnn.ccc"},
        // A byte from 0x80 up is a word character: inside a word it opens
        // nothing, and the string after it goes on past the line's end.
        {"line-comment", "\xe4", "d\xe4x \"s \xe4", "....ssss"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        hlinit();
        ASSERT_EQ(hlsetfield("t", "quotes", "\""), TRUE);
        ASSERT_EQ(hlsetfield("t", "numbers", "TRUE"), TRUE);
        ASSERT_EQ(hlsetfield("t", "string-lines", "TRUE"), TRUE);
        ASSERT_EQ(hlsetfield("t", "line-comment", "@"), TRUE);
        ASSERT_EQ(hlsetfield("t", c.field, c.value), TRUE);
        if (std::string(c.field) == "word-chars")
            ASSERT_EQ(hlsetfield("t", "line-comment", "@"), TRUE);
        int end = -1;
        EXPECT_EQ(classes("t", c.line, 0, &end), c.want);
        const Language *lg = hlfind("t");
        EXPECT_EQ(hlscan(*lg, c.line, static_cast<int>(std::strlen(c.line)), 0, nullptr), end);
    }
    hlinit();
}

TEST(HighlightScan, NestedCommentsCountTheirDepth) {
    hlinit();
    Language *lg = hlfind("c");
    ASSERT_NE(lg, nullptr);
    lg->nested = 1;
    int end = -1;
    EXPECT_EQ(classes("c", "/* a /* b */ c", 0, &end), "cccccccccccccc");
    EXPECT_NE(end, 0);
    EXPECT_EQ(classes("c", "d */ e", end, &end), "cccc..");
    EXPECT_EQ(end, 0);
    lg->nested = 0;
    EXPECT_EQ(classes("c", "/* a /* b */ c", 0, &end), "cccccccccccc..");
    EXPECT_EQ(end, 0);
    hlinit();
}

TEST(HighlightScan, LanguageFromFileNameOrFirstLine) {
    hlinit();
    struct Pick {
        const char *file;
        const char *first;
        const char *lang;   // nullptr: none
    };
    constexpr Pick picks[] = {
        {"/src/x.c", "", "c"},
        {"x.h", "", "c"},
        {"dir.d/y.cpp", "", "c++"},
        {"Makefile", "", "make"},
        {"rules.mk", "", "make"},
        {"run", "#!/bin/sh", "shell"},
        {"run", "#!/usr/bin/env bash", "shell"},
        {"tool", "#!/usr/bin/env python3", "python"},
        {"a.py", "#!/bin/sh", "python"},
        {"fix.patch", "", "diff"},
        {"changes", "diff --git a/x b/x", "diff"},
        {".velmorarc", "", "macro"},
        {"start.cmd", "", "macro"},
        {"d.json", "", "json"},
        {"README.md", "", "markdown"},
        {"notes.txt", "", nullptr},
        {"x.c.orig", "", nullptr},
        {"", "", nullptr},
        {"plain", "#!/bin/shx", "shell"},   // a prefix of the first line
        {"plain", "# not a shebang", nullptr},
    };
    for (const Pick &p : picks) {
        SCOPED_TRACE(std::string(p.file) + " / " + p.first);
        const int i = hlpick(p.file, p.first);
        if (p.lang == nullptr) {
            EXPECT_EQ(i, -1);
            continue;
        }
        ASSERT_GE(i, 0) << p.lang;
        EXPECT_STREQ(langs[static_cast<std::size_t>(i)].name.data(), p.lang);
    }
}

}  // namespace
