// More commands in UTF-8 mode: overwriting replaces whole characters, a
// prefix key followed by a character of several bytes leaves no stray byte
// in the text, and "buffer-position" counts whole characters and shows the
// code point under the point. The C locale keeps its byte rules.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/abbrev.h"
#include "edit/random.h"
#include "headless.h"
#include "text/line.h"
#include "text/utf8.h"
#include "utf8mode.h"

using namespace headless;
using namespace edit;

namespace {

#define EA "\xc3\xa9"
#define EC "e\xcc\x81"
#define ZH "\xe4\xb8\xad"
#define WEN "\xe6\x96\x87"
#define SMILE "\xf0\x9f\x98\x80"

class Utf8CommandsTest : public InUtf8<EditorTest> {};

TEST_F(Utf8CommandsTest, OverwriteReplacesWholeCharacters) {
    struct Over {
        const char *before;
        const char *text;
        const char *after;
    };
    const Over cases[] = {
        {"|" ZH WEN "x\n", "ab", "ab|x\n"},
        {"|abc\n", ZH EA, ZH EA "|c\n"},
        {"|" EC SMILE "z\n", EA "y", EA "y|z\n"},       // a base with its mark is one
        {"|ab\n", EC, EC "|b\n"},
        {"|" ZH "\n", "ab" EA, "ab" EA "|\n"},           // past the end: inserted
        {"|" ZH WEN "\n", "a\rb", "a\nb|\n"},
        {"|\xff" ZH "\n", "\xfe", "\xfe|" ZH "\n"},       // bytes of no character
    };
    for (const Over &c : cases) {
        SCOPED_TRACE(c.before);
        put(c.before);
        ASSERT_EQ(lover(c.text), TRUE);
        EXPECT_EQ(shown(), c.after);
    }
    put("|" ZH "x\n");
    ASSERT_EQ(lowrite('a'), TRUE);
    EXPECT_EQ(shown(), "a|x\n");
    // A tab absorbs what is written over it until its last column, which
    // is counted in columns: after one CJK character the tab ends at 8.
    put(ZH "1234|\tx\n");
    ASSERT_EQ(lover("ab"), TRUE);
    EXPECT_EQ(shown(), ZH "1234ab|x\n");
    put(ZH "12|\tx\n");
    ASSERT_EQ(lover("a"), TRUE);
    EXPECT_EQ(shown(), ZH "12a|\tx\n");
    // Undone to the same bytes.
    put("|" ZH EC "x\n");
    play("\x1bx" "overwrite-string\r" "ab\x1b");
    EXPECT_EQ(shown(), "ab|x\n");
    play("\x1f");
    EXPECT_EQ(text_of(curbp), ZH EC "x\n");
}

// Meta and ^X with a character of several bytes: an unbound key, and the
// rest of the character does not reach the text.
TEST_F(Utf8CommandsTest, PrefixedMultiByteCharacters) {
    const Case cases[] = {
        {"|\n", "\x1b" ZH "x", "x|\n"},
        {"|\n", "\x1b" EA "y", "y|\n"},
        {"|\n", "\x18" SMILE "z", "z|\n"},
        {"|ab cd\n", "\x1b" "f" ZH, "ab " ZH "|cd\n"},   // a plain meta key still works
    };
    run_cases(std::begin(cases), std::end(cases));
    put("|\n");
    play("\x1b" ZH);
    EXPECT_EQ(message(), "[Key not bound]");
}

// Abbreviations with letters of several bytes: the whole word is kept and
// replaced, and such a letter does not end a word.
TEST_F(Utf8CommandsTest, AbbreviationsKeepWholeCharacters) {
    ab_init();
    ASSERT_EQ(ab_insert("caf" EA, "coffee"), TRUE);
    ASSERT_EQ(ab_insert("ab", "x"), TRUE);
    ASSERT_EQ(ab_insert(ZH, "zhong"), TRUE);
    curbp->modes |= MODE_ABBREV;
    const Case cases[] = {
        {"|\n", "caf" EA " ", "coffee |\n"},
        {"|\n", "ab" EA " ", "ab" EA " |\n"},
        {"|\n", ZH ".", "zhong.|\n"},
        {"|\n", "ab" SMILE, "x" SMILE "|\n"},   // an emoji is no letter
    };
    run_cases(std::begin(cases), std::end(cases));
    curbp->modes &= ~MODE_ABBREV;
    ab_init();
}

TEST_F(Utf8CommandsTest, BufferPositionCountsCharacters) {
    struct Pos {
        const char *text;
        const char *shown;
    };
    const Pos cases[] = {
        {ZH WEN "|x\n", "Line 1/2 Col 4/5 Char 2/4 (50%) char = 0x78"},
        {"a|" ZH "\n", "Line 1/2 Col 1/3 Char 1/3 (33%) char = 0x4E2D"},
        {EC "|" EA "\n" SMILE "\n", "Line 1/3 Col 1/2 Char 1/5 (20%) char = 0xE9"},
        {"|\xff" "a\n", "Line 1/2 Col 0/3 Char 0/3 (0%) char = 0xFF"},
    };
    for (const Pos &c : cases) {
        SCOPED_TRACE(c.text);
        put(c.text);
        EXPECT_EQ(showcpos(FALSE, 1), TRUE);
        EXPECT_EQ(message(), c.shown);
    }
}

TEST_F(Utf8CommandsTest, TheCLocaleWorksByBytes) {
    utf8mode = FALSE;
    std::setlocale(LC_CTYPE, "C");
    put("|" ZH "x\n");
    ASSERT_EQ(lover("a"), TRUE);
    EXPECT_EQ(shown(), "a|\xb8\xadx\n");
    put("a|" ZH "\n");
    EXPECT_EQ(showcpos(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "Line 1/2 Col 1/4 Char 1/5 (20%) char = 0xE4");
}

}  // namespace
