// Search in UTF-8 mode: a character of several bytes is matched whole,
// letters of several bytes fold when case does not matter, no match begins
// or ends inside a character, "." and the classes take whole characters,
// and incremental search adds and takes back whole characters. In the C
// locale the same patterns match byte for byte as they always did.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "display/display.h"
#include "edit/word.h"
#include "fixture.h"
#include "text/utf8.h"
#include "utf8mode.h"

using namespace searchtest;

namespace {

#define EA "\xc3\xa9"    // e acute, E acute
#define EAU "\xc3\x89"
#define AU "\xc3\xa4"    // a diaeresis
#define AL "\xce\xb1"    // alpha, beta, omega, and capitals
#define BE "\xce\xb2"
#define OM "\xcf\x89"
#define ALU "\xce\x91"
#define BEU "\xce\x92"
#define ZH "\xe4\xb8\xad"
#define WEN "\xe6\x96\x87"
#define SMILE "\xf0\x9f\x98\x80"
#define EC "e\xcc\x81"    // e, combining acute

class Utf8SearchTest : public InUtf8<SearchTest> {};

struct U8Case {
    const char *pattern;
    const char *text;    // with the point as '|'
    int dir;             // 0 forward (point after the match), 1 backward (on it)
    bool magic;
    bool exact;
    const char *after;   // the text with the point, or "none"
    const char *match;   // the saved match text
};

void run(const U8Case *begin, const U8Case *end) {
    for (const U8Case *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->pattern) + " in " + c->text + (c->magic ? " magic" : "") +
                     (c->exact ? " exact" : "") + (c->dir ? " backward" : ""));
        EXPECT_EQ(hunt(c->pattern, c->text, c->dir, c->magic, c->exact), c->after);
        if (std::string(c->after) != "none") {
            ASSERT_NE(patmatch, nullptr);
            EXPECT_EQ(std::string(patmatch), c->match);
            EXPECT_EQ(matchlen, static_cast<int>(std::string(c->match).size()));
        }
    }
}

TEST_F(Utf8SearchTest, LiteralsFoldWholeCharacters) {
    const U8Case cases[] = {
        {"caf" EA, "|x CAF" EAU " y\n", 0, false, false, "x CAF" EAU "| y\n", "CAF" EAU},
        {"CAF" EAU, "|x caf" EA " y\n", 0, false, false, "x caf" EA "| y\n", "caf" EA},
        {AL BE, "|x " ALU BEU "\n", 0, false, false, "x " ALU BEU "|\n", ALU BEU},
        {EA, "a" EAU "b|\n", 1, false, false, "a|" EAU "b\n", EAU},
        {AL BE, ALU BEU " x|\n", 1, false, false, "|" ALU BEU " x\n", ALU BEU},
        {EA, "|" EAU "\n", 0, false, true, "none", ""},            // EXACT
        {EA, "|" EAU EA "\n", 0, false, true, EAU EA "|\n", EA},
        {ZH WEN, "|x" ZH WEN "y\n", 0, false, false, "x" ZH WEN "|y\n", ZH WEN},
        {SMILE, "a" SMILE "|\n", 1, false, false, "a|" SMILE "\n", SMILE},
        // The 8-bit tables would fold the first bytes: e4 as a-diaeresis to
        // c4, e3 to c3. Neither matches across the characters' boundaries.
        {ZH, "|\xc4\xb8\xad\n", 0, false, false, "none", ""},
        {AU, "|\xe3\xa4\x80\n", 0, false, false, "none", ""},
        {AU, "\xe3\xa4\x80|\n", 1, false, false, "none", ""},
        // Bytes of a character are no match on their own; a stray byte is.
        {"\xb8\xad", "|" ZH "\n", 0, false, false, "none", ""},
        {"\xad", "|x\xadx\n", 0, false, false, "x\xad|x\n", "\xad"},
        // ASCII patterns skip the characters of several bytes.
        {"b", "|" ZH "b\n", 0, false, false, ZH "b|\n", "b"},
        {"b", ZH "B" EA "|\n", 1, false, false, ZH "|B" EA "\n", "B"},
        // Dotless i would fold to an i of another length: no fold.
        {"\xc4\xb1", "|I\xc4\xb1\n", 0, false, false, "I\xc4\xb1|\n", "\xc4\xb1"},
        // No match begins or ends between a character and its marks, unless
        // the pattern does.
        {"e", "|" EC "e\n", 0, false, false, EC "e|\n", "e"},
        {"e", "e" EC "|\n", 1, false, false, "|e" EC "\n", "e"},
        {"x", "|" "x\xcc\x81" "x\n", 0, false, true, "x\xcc\x81" "x|\n", "x"},
        {"\xcc\x81", "|" EC "\n", 0, false, false, EC "|\n", "\xcc\x81"},
        {"e\xcc\x81", "x" EC "|\n", 1, false, false, "x|" EC "\n", EC},
        // Across a line break.
        {EA "\r" AL, "|" EAU "\n" ALU "\n", 0, false, false, EAU "\n" ALU "|\n", EAU "\r" ALU},
    };
    run(std::begin(cases), std::end(cases));
}

TEST_F(Utf8SearchTest, MagicTakesWholeCharacters) {
    const U8Case cases[] = {
        {".", "|" ZH "x\n", 0, true, false, ZH "|x\n", ZH},
        {"a.b", "|a" ZH "b\n", 0, true, false, "a" ZH "b|\n", "a" ZH "b"},
        {"a..b", "|a" ZH "b\n", 0, true, false, "none", ""},
        {".", ZH WEN "|\n", 1, true, false, ZH "|" WEN "\n", WEN},
        {EA ".", "x" EA "z y|\n", 1, true, false, "x|" EA "z y\n", EA "z"},
        {EA "*x", "|" EA EAU "x\n", 0, true, false, EA EAU "x|\n", EA EAU "x"},
        {"a" ZH "+", "|a" ZH ZH "b\n", 0, true, false, "a" ZH ZH "|b\n", "a" ZH ZH},
        {ZH "?b", "|ab\n", 0, true, false, "ab|\n", "b"},
        {"x" EAU "+", "x" EA EA "|\n", 1, true, false, "|x" EA EA "\n", "x" EA EA},
        {"[" AL BE "]+", "|x" AL BE AL "y\n", 0, true, false, "x" AL BE AL "|y\n", AL BE AL},
        {"[" AL "-" OM "]+", "|x" ALU BEU "y\n", 0, true, false, "x" ALU BEU "|y\n", ALU BEU},
        {"[" AL "-" OM "]", "|x" ALU "y\n", 0, true, true, "none", ""},
        {"[^" AL "]", "|" AL BE "\n", 0, true, false, AL BE "|\n", BE},
        {"[^a]", "|a" ZH "\n", 0, true, false, "a" ZH "|\n", ZH},
        {"[a-" EA "]", "|" ZH "\xc3\xa0\n", 0, true, false, ZH "\xc3\xa0|\n", "\xc3\xa0"},
        {"[" ZH "]", WEN ZH WEN "|\n", 1, true, false, WEN "|" ZH WEN "\n", ZH},
        {"[\xff]", "|a\xff" "b\n", 0, true, false, "a\xff|b\n", "\xff"},
        {"\\(" ZH "+\\)x", "|" ZH ZH "x\n", 0, true, false, ZH ZH "x|\n", ZH ZH "x"},
        {"caf" EA "$", "|caf" EA "s caf" EAU "\n", 0, true, false, "caf" EA "s caf" EAU "|\n",
         "caf" EAU},
        // "." and the classes take the marks after a character with it.
        {"caf.", "|caf" EC " x\n", 0, true, false, "caf" EC "| x\n", "caf" EC},
        {"a.b", "|a" EC "b\n", 0, true, false, "a" EC "b|\n", "a" EC "b"},
        {".", "x" EC "|\n", 1, true, false, "x|" EC "\n", EC},
        {"[e]+", "|" EC "e!\n", 0, true, false, EC "e|!\n", EC "e"},
        {"x.*", "x" EC EC "|\n", 1, true, false, "|x" EC EC "\n", "x" EC EC},
        {"x.?y", "|x" EC "y\n", 0, true, false, "x" EC "y|\n", "x" EC "y"},
        {"[^a]", "|\xcc\x81\xcc\x81" "a\n", 0, true, false, "\xcc\x81\xcc\x81|a\n",
         "\xcc\x81\xcc\x81"},   // marks with nothing before them
        {"[^e]y", "|" EC "y\n", 0, true, false, "none", ""},
        {"\\(ab\\)", "|ab\xcc\x81 ab\n", 0, true, false, "ab\xcc\x81 ab|\n", "ab"},
        // Letters of several bytes are word characters at word boundaries.
        {"\\<b", "|" EA "b b\n", 0, true, false, EA "b b|\n", "b"},
        {"x\\>", "|x" ZH " x\n", 0, true, false, "x" ZH " x|\n", "x"},
    };
    run(std::begin(cases), std::end(cases));
    // The groups hold whole characters.
    EXPECT_EQ(hunt("\\(" AL "+\\)" ZH, "|x" AL ALU ZH "\n", 0, true), "x" AL ALU ZH "|\n");
    ASSERT_NE(grpmatch[1], nullptr);
    EXPECT_STREQ(grpmatch[1], AL ALU);
}

// A pattern compiled in one mode is compiled again when the mode changes.
TEST_F(Utf8SearchTest, ModeChangeRecompiles) {
    edit::put("|a" ZH "b\n");
    modes(true, false);
    utf8mode = FALSE;
    ASSERT_EQ(use_pattern("a...b"), TRUE);
    utf8mode = TRUE;
    EXPECT_EQ(forwhunt(FALSE, 1), FALSE);
    utf8mode = FALSE;
    EXPECT_EQ(forwhunt(FALSE, 1), TRUE);
    EXPECT_EQ(edit::shown(), "a" ZH "b|\n");
}

// The C locale: bytes, folded through the 8-bit tables, as before.
TEST_F(Utf8SearchTest, TheCLocaleMatchesBytes) {
    utf8mode = FALSE;
    std::setlocale(LC_CTYPE, "C");
    const U8Case cases[] = {
        {AU, "|\xe3\xa4\x80\n", 0, false, false, "\xe3\xa4|\x80\n", "\xe3\xa4"},
        {"\xb8\xad", "|" ZH "\n", 0, false, false, ZH "|\n", "\xb8\xad"},
        {".", "|" ZH "x\n", 0, true, false, "\xe4|\xb8\xadx\n", "\xe4"},
        {"a...b", "|a" ZH "b\n", 0, true, false, "a" ZH "b|\n", "a" ZH "b"},
        {"e.", "|" EC "\n", 0, true, false, "e\xcc|\x81\n", "e\xcc"},
        {"e", "|" EC "e\n", 0, false, false, "e|\xcc\x81" "e\n", "e"},
    };
    run(std::begin(cases), std::end(cases));
}

// Replacing: each match is the whole character, in either case; the query
// skip passes one whole character.
TEST_F(Utf8SearchTest, ReplaceWholeCharacters) {
    struct RCase {
        bool magic;
        const char *before;
        std::string keys;
        const char *after;
        const char *message;
    };
    const RCase cases[] = {
        {false, "|" EAU EA "x" EA "\n", "\x1bR" EA "\x1b" "e\x1b", "eexe|\n", "3 substitutions"},
        {false, "|a" ZH "b\n", "\x1bR" ZH "\x1b" WEN WEN "\x1b", "a" WEN WEN "|b\n", "1 substitutions"},
        {true, "|a" ZH "b" AL "c\n", "\x1bR.\x1b" "-\x1b", "-----|\n", "5 substitutions"},
        {true, "|" AL ALU "x\n", "\x1bR\\(" AL "+\\)\x1b" "[&]\x1b", "[" AL ALU "]|x\n",
         "1 substitutions"},
        {false, "|" ZH "x" ZH "\n", "\x1b\x12" ZH "\x1b" "y\x1b" "ny", ZH "xy|\n", "1 substitutions"},
    };
    for (const RCase &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " keys " + c.keys);
        edit::put(c.before);
        modes(c.magic, false);
        edit::play(c.keys);
        EXPECT_EQ(edit::shown(), c.after);
        EXPECT_EQ(edit::message(), c.message);
    }
}

const std::string ISEARCH = "\x18S";
const std::string RISEARCH = "\x18R";

TEST_F(Utf8SearchTest, IncrementalSearchTakesWholeCharacters) {
    struct IsCase {
        const char *before;
        std::string keys;
        const char *after;
        const char *pattern;
    };
    const IsCase cases[] = {
        {"|x" EAU "t\n", ISEARCH + EA "\x1b", "x" EAU "|t\n", EA},
        {"|x" EAU "t " EA "s\n", ISEARCH + EA "s\x1b", "x" EAU "t " EA "s|\n", EA "s"},
        {"|a" ZH WEN "\n", ISEARCH + ZH WEN "\x1b", "a" ZH WEN "|\n", ZH WEN},
        {"|\xc4\xb8\xad " ZH "\n", ISEARCH + ZH "\x1b", "\xc4\xb8\xad " ZH "|\n", ZH},
        {ALU BEU " x|\n", RISEARCH + AL BE "\x1b", "|" ALU BEU " x\n", AL BE},
        // Not between a character and its marks.
        {"|" EC "e\n", ISEARCH + "e\x1b", EC "e|\n", "e"},
        {"e" EC " x|\n", RISEARCH + "e\x1b", "|e" EC " x\n", "e"},
        // Backspace takes back the whole character just typed.
        {"|a" ZH "b ab\n", ISEARCH + "a" ZH "\x7f" "b\x1b", "a" ZH "b ab|\n", "ab"},
        {"|" EA "x " EA "\n", ISEARCH + EA "x\x7f\x7f\x1b", "|" EA "x " EA "\n", ""},
        {"|" SMILE SMILE "\n", ISEARCH + SMILE SMILE "\x7f\x1b", SMILE "|" SMILE "\n", SMILE},
    };
    for (const IsCase &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " keys " + c.keys);
        pat[0] = '\0';
        setjtable();
        edit::put(c.before);
        edit::play(c.keys);
        EXPECT_EQ(edit::shown(), c.after);
        EXPECT_STREQ(pat.data(), c.pattern);
    }
    // Taken back, the search starts again: the prompt shows the characters
    // left, whole.
    pat[0] = '\0';
    edit::put("|" ZH WEN "\n");
    headless::rec.output.clear();
    edit::play(ISEARCH + ZH WEN "\x7f\x1b");
    EXPECT_EQ(edit::shown(), ZH "|" WEN "\n");
    const std::string out = plain_output();
    const std::string prompt = "ISearch: <META>: ";
    const std::size_t last = out.rfind(prompt);
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_EQ(out.substr(last + prompt.size()), ZH) << out;
    // The first byte of a character taken back before the character was
    // whole leaves nothing behind it.
    pat[0] = '\0';
    edit::put("|ax\n");
    headless::rec.output.clear();
    edit::play(ISEARCH + "\xe4\x7f" "x\x1b");
    EXPECT_EQ(edit::shown(), "ax|\n");
    const std::string again = plain_output();
    const std::size_t at = again.rfind(prompt);
    ASSERT_NE(at, std::string::npos) << again;
    EXPECT_EQ(again.substr(at + prompt.size()), "x") << again;
}

}  // namespace
