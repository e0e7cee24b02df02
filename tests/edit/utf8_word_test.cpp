// Words in UTF-8 mode: letters of several bytes are word characters for
// the word motions, deletions, case changes and the word count; the case
// changes never touch a byte of a character on its own; filling and word
// wrap measure display columns. The C locale keeps its byte rules.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/word.h"
#include "headless.h"
#include "text/kill.h"
#include "text/utf8.h"
#include "utf8mode.h"

using namespace headless;
using namespace edit;

namespace {

#define EA "\xc3\xa9"            // e acute
#define EAU "\xc3\x89"           // E acute
#define IU "\xc3\xaf"            // i diaeresis
#define EC "e\xcc\x81"           // e, combining acute
#define AL "\xce\xb1"            // alpha, beta, gamma and their capitals
#define BE "\xce\xb2"
#define GA "\xce\xb3"
#define ALU "\xce\x91"
#define BEU "\xce\x92"
#define GAU "\xce\x93"
#define ZH "\xe4\xb8\xad"
#define WEN "\xe6\x96\x87"
#define SMILE "\xf0\x9f\x98\x80"
#define BAD "\xff"

std::string killed() {
    char text[256];
    kcopy(text, 255);
    return text;
}

class Utf8WordTest : public InUtf8<EditorTest> {
protected:
    void TearDown() override {
        fillcol = 72;
        wlflag = 0;
        wordlist.fill(0);
        InUtf8<EditorTest>::TearDown();
    }
};

TEST_F(Utf8WordTest, Motion) {
    const Case cases[] = {
        {"|caf" EA " na" IU "ve x\n", "\x1b" "f", "caf" EA " |na" IU "ve x\n"},
        {"|caf" EA " na" IU "ve x\n", "\x15" "2\x1b" "f", "caf" EA " na" IU "ve |x\n"},
        {"|" AL BE GA "-" ALU " x\n", "\x1b" "f", AL BE GA "-|" ALU " x\n"},
        {"|" ZH WEN " x\n", "\x1b" "f", ZH WEN " |x\n"},
        {"|" EC "t" EC " x\n", "\x1b" "f", EC "t" EC " |x\n"},   // marks go with their base
        {"|ab" BAD "cd\n", "\x1b" "f", "ab" BAD "|cd\n"},         // a byte of no character
        {"|ab" SMILE "cd\n", "\x1b" "f", "ab" SMILE "|cd\n"},     // not a letter
        {"x caf" EA "|\n", "\x1b" "b", "x |caf" EA "\n"},
        {"x " AL BE GA " " ZH "|\n", "\x15" "2\x1b" "b", "x |" AL BE GA " " ZH "\n"},
        {"x " EC EC "|\n", "\x1b" "b", "x |" EC EC "\n"},
        // Paragraph motion still finds the paragraphs.
        {"|" AL "\n\n" ZH "\n", "\x1b" "n\x1b" "n", AL "\n\n" ZH "|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

// "$wchars" holds bytes: a character of several bytes is a word character
// when all of its bytes are listed.
TEST_F(Utf8WordTest, WordListTakesWholeCharacters) {
    for (const char *c = "abc" EA; *c != '\0'; ++c)
        wordlist[static_cast<unsigned char>(*c)] = 1;
    wlflag = 1;
    EXPECT_EQ(isinword(0xE9), TRUE);    // e acute: C3 A9
    EXPECT_EQ(isinword(0xC9), FALSE);   // E acute: C3 89, 89 not listed
    EXPECT_EQ(isinword(0x3B1), FALSE);
    EXPECT_EQ(isinword('d'), FALSE);
    EXPECT_EQ(isinword(U8_INVALID), FALSE);
    const Case cases[] = {
        {"|ab" EA "d" EA "\n", "\x1b" "f", "ab" EA "d|" EA "\n"},
        {"|a" EAU "b\n", "\x1b" "f", "a" EAU "|b\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    wlflag = 0;
    EXPECT_EQ(isinword(0x3B1), TRUE);
    EXPECT_EQ(isinword(0x4E2D), TRUE);
    EXPECT_EQ(isinword(0x301), FALSE);   // a mark on its own
}

TEST_F(Utf8WordTest, CaseChanges) {
    const Case cases[] = {
        {"|caf" EA " x\n", "\x1b" "u", "CAF" EAU "| x\n"},
        {"|" AL BE GA "\n", "\x1b" "u", ALU BEU GAU "|\n"},
        {"|" ALU BEU GAU " " EAU "X\n", "\x15" "2\x1b" "l", AL BE GA " " EA "x|\n"},
        {"|" AL BEU GAU "\n", "\x1b" "c", ALU BE GA "|\n"},
        {"|" EA "COLE\n", "\x1b" "c", EAU "cole|\n"},
        // Dotless i would shrink to I: left alone. CJK has no case; a
        // mark stays on its base.
        {"|\xc4\xb1x\n", "\x1b" "u", "\xc4\xb1X|\n"},
        {"|" ZH "a" WEN "\n", "\x1b" "u", ZH "A" WEN "|\n"},
        {"|" EC "x\n", "\x1b" "u", "E\xcc\x81X|\n"},
        {"|" EC EA "\n", "\x1b" "c", "E\xcc\x81" EA "|\n"},
        // Undone to the same bytes.
        {"|" EA AL "x\n", "\x1b" "u\x1f", EA "|" AL "x\n"},
        // Both bytes of a small sigma change: undone, the point is after it.
        {"|\xcf\x83\n", "\x1b" "u", "\xce\xa3|\n"},
        {"|\xcf\x83\n", "\x1b" "u\x1f", "\xcf\x83|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(Utf8WordTest, Deletion) {
    struct Kill {
        const char *before;
        const char *keys;
        const char *after;
        const char *kill;
    };
    const Kill cases[] = {
        {"|caf" EA " x\n", "\x1b" "d", "|x\n", "caf" EA " "},
        {"c|af" EA EA " x\n", "\x15" "0\x1b" "d", "c| x\n", "af" EA EA},
        {"|" ZH WEN " " AL BE " x\n", "\x15" "2\x1b" "d", "|x\n", ZH WEN " " AL BE " "},
        {"|" EC EC " x\n", "\x1b" "d", "|x\n", EC EC " "},
        {"ab caf" EA "|\n", "\x1b\x08", "ab |\n", "caf" EA},
        {"ab " ZH EA "  |\n", "\x1b\x08", "ab |\n", ZH EA "  "},
        {"x " AL " " BE "|\n", "\x15" "2\x1b\x08", "x |\n", AL " " BE},
        {"|" SMILE " " EA "\n", "\x1b" "d", "|\n", SMILE " " EA},
    };
    for (const Kill &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " keys " + c.keys);
        kinit();
        put(c.before);
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(killed(), c.kill);
    }
    // Deleted and undone: the same bytes.
    const Case undo[] = {
        {"|caf" EA " " ZH "\n", "\x1b" "d\x1f", "caf" EA " |" ZH "\n"},
        {"caf" EA " " ZH "|\n", "\x1b\x08\x1f", "caf" EA " " ZH "|\n"},
    };
    run_cases(std::begin(undo), std::end(undo));
}

// The fill column counts display columns: these lines fit in columns
// though not in bytes.
TEST_F(Utf8WordTest, FillByColumns) {
    struct Fill {
        int fill;
        const char *in;
        const char *out;
    };
    const Fill cases[] = {
        {10, "caf" EA " caf" EA " caf" EA, "caf" EA " caf" EA "\rcaf" EA},
        {9, ZH WEN " " ZH WEN " " ZH WEN, ZH WEN " " ZH WEN "\r" ZH WEN},
        {8, ZH WEN " " ZH WEN " " ZH WEN, ZH WEN "\r" ZH WEN "\r" ZH WEN},
        {5, EC EC EC EC EC " ab", EC EC EC EC EC "\rab"},   // marks take no column
        {4, "a" BAD " bc", "a" BAD "\rbc"},                  // a stray byte two
    };
    for (const Fill &c : cases) {
        SCOPED_TRACE(c.in);
        fillcol = c.fill;
        std::string s = c.in;
        reform(s.data(), static_cast<long>(s.size()));
        std::string want = c.out;
        for (char &ch : want)
            if (ch == '\r')
                ch = LINEBREAK;
        EXPECT_EQ(s, want);
    }
    fillcol = 10;
    put("caf" EA " caf" EA "\nca|f" EA "\n");
    play("\x1b" "q");
    EXPECT_EQ(shown(), "caf" EA " caf" EA "\nca|f" EA "\n");
    put("|" ZH " " ZH " " ZH " " ZH "\n");
    play("\x1b" "q");
    EXPECT_EQ(shown(), "|" ZH " " ZH " " ZH "\n" ZH "\n");
}

TEST_F(Utf8WordTest, WrapByColumns) {
    fillcol = 5;
    curbp->modes |= MODE_WRAP;
    const Case cases[] = {
        {"x a" ZH "|\n", " ", "x a" ZH " |\n"},      // 5 columns: no wrap
        {"x ab" ZH "|\n", " ", "x\nab" ZH " |\n"},   // 6 columns
        {"x " EA EA EA "|\n", " ", "x " EA EA EA " |\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(Utf8WordTest, CountWords) {
    struct Count {
        const char *text;
        const char *shown;
    };
    const Count cases[] = {
        {"caf" EA " " ZH WEN " ab|\n", "Words 3 Chars 10 Lines 1 Avg chars/word 3.33"},
        {AL BE "\n" EC "x|\n", "Words 2 Chars 5 Lines 2 Avg chars/word 2.50"},
        {SMILE " " BAD "|\n", "Words 0 Chars 3 Lines 1 Avg chars/word 0.00"},
    };
    for (const Count &c : cases) {
        SCOPED_TRACE(c.text);
        put(c.text);
        curwp->marklines[0] = curbp->header->next;
        curwp->markpos[0] = 0;
        EXPECT_EQ(wordcount(FALSE, 1), TRUE);
        EXPECT_EQ(message(), c.shown);
    }
}

// The C locale: bytes, and the 8-bit tables, as before.
TEST_F(Utf8WordTest, TheCLocaleWorksByBytes) {
    utf8mode = FALSE;
    std::setlocale(LC_CTYPE, "C");
    const Case cases[] = {
        // C3 is a letter of the 8-bit tables, A9 is not.
        {"|caf" EA "x y\n", "\x1b" "f", "caf" EA "|x y\n"},
        {"|" ZH "\n", "\x1b" "u", "\xc4|\xb8\xad\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    EXPECT_EQ(isinword(0xC3), TRUE);
    put("|caf" EA " ab\n");
    curwp->marklines[0] = curbp->header->next;
    curwp->markpos[0] = 0;
    curwp->dotpos = curwp->dotline->length;
    EXPECT_EQ(wordcount(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "Words 2 Chars 8 Lines 1 Avg chars/word 4.00");
}

}  // namespace
