// Editing UTF-8 text in UTF-8 mode through the command loop: character
// motion, line motion by columns, deletion and kills with counts,
// transposition, quoting, typing and the case-region commands all work on
// whole characters, and every change undoes byte for byte. The same keys
// in the C locale work byte by byte as before.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/random.h"
#include "headless.h"
#include "text/utf8.h"
#include "utf8mode.h"

using namespace headless;
using namespace edit;

namespace {

class Utf8EditTest : public InUtf8<EditorTest> {};

// e acute, e with a combining acute, CJK, an emoji and an invalid byte.
#define EA "\xc3\xa9"
#define EC "e\xcc\x81"
#define ZH "\xe4\xb8\xad"
#define WEN "\xe6\x96\x87"
#define SMILE "\xf0\x9f\x98\x80"
#define BAD "\xff"

TEST_F(Utf8EditTest, CharacterMotion) {
    const Case cases[] = {
        {"|caf" EA "!\n", "\x15" "4\x06", "caf" EA "|!\n"},
        {"caf" EA "|!\n", "\x02", "caf|" EA "!\n"},
        {EC "|x\n", "\x02", "|" EC "x\n"},
        {"|" EC "x\n", "\x06", EC "|x\n"},
        {"|" ZH WEN "\n", "\x15" "2\x06", ZH WEN "|\n"},
        {"a" BAD "|b\n", "\x02", "a|" BAD "b\n"},
        {"|" SMILE "x\n", "\x06", SMILE "|x\n"},
        {EA "|\n" ZH "\n", "\x06\x06", EA "\n" ZH "|\n"},
        {EA "\n|" ZH "\n", "\x02\x02", "|" EA "\n" ZH "\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

// The goal column is a display column: CJK characters take two.
TEST_F(Utf8EditTest, LineMotionKeepsColumns) {
    const Case cases[] = {
        {ZH WEN "|x\nabcdef\n", "\x0e", ZH WEN "x\nabcd|ef\n"},
        {"abc|def\n" ZH WEN "x\n", "\x0e", "abcdef\n" ZH "|" WEN "x\n"},
        {"ab|cdef\n" EC EC EC "\n", "\x0e", "abcdef\n" EC EC "|" EC "\n"},
        {"a" EA "b|c\n" BAD "xy\n", "\x0e", "a" EA "bc\n" BAD "x|y\n"},   // hex: 2 columns
        {"abcd|e\n" ZH "\nabcdefg\n", "\x0e\x0e", "abcde\n" ZH "\nabcd|efg\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(Utf8EditTest, DeletionWithCounts) {
    const Case cases[] = {
        {"|" EA ZH "x\n", "\x04", "|" ZH "x\n"},
        {"|" EA ZH "x\n", "\x15" "2\x04", "|x\n"},
        {EA ZH "|x\n", "\x7f", EA "|x\n"},
        {EA ZH "|x\n", "\x15" "2\x7f", "|x\n"},
        {EC "|\n", "\x7f", "|\n"},                         // the base and its mark
        {"|" EC BAD SMILE "\n", "\x15" "3\x04", "|\n"},
        {EA "\n|" ZH "\n", "\x15" "2\x7f", "|" ZH "\n"},   // across the line break
        {"|" ZH "\n" EA "\n", "\x15" "3\x04", "|\n"},
        // Killed with a count, then yanked back: the same bytes.
        {"|" EA ZH "x\n", "\x15" "2\x04\x19", EA ZH "|x\n"},
        {EA ZH "|x\n", "\x15" "2\x08\x19", EA ZH "|x\n"},
        // And undone.
        {"a" SMILE "|" EC "\n", "\x04\x7f\x1f\x1f", "a" SMILE EC "|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

TEST_F(Utf8EditTest, Transposition) {
    const Case cases[] = {
        {"a" EA "|\n", "\x14", EA "a|\n"},
        // The point stays between the two, whatever their lengths.
        {"a|" ZH "b\n", "\x14", ZH "|ab\n"},
        {EA "|x\n", "\x14", "x|" EA "\n"},
        {EC "|" SMILE "\n", "\x14", SMILE "|" EC "\n"},
        {ZH BAD "|\n", "\x14", BAD ZH "|\n"},
        {"|" EA "x\n", "\x14", "|" EA "x\n"},              // at the start: nothing
        {"a" ZH "|\n", "\x14\x1f", "a|" ZH "\n"},          // undone byte for byte
    };
    run_cases(std::begin(cases), std::end(cases));
}

// Typed, quoted and repeated characters reach the buffer as the bytes that
// were typed, also when they arrive split over several reads.
TEST_F(Utf8EditTest, TypingAndQuoting) {
    const Case cases[] = {
        {"|\n", EA ZH SMILE EC, EA ZH SMILE EC "|\n"},
        {"|\n", "\x15" "3" ZH, ZH ZH ZH "|\n"},
        {"|\n", "\x11" EA, EA "|\n"},
        {"|\n", "\x15" "2\x11" SMILE, SMILE SMILE "|\n"},
        {"|\n", "\x11" BAD "a", BAD "a|\n"},
        // A lead byte not continued: the bytes are kept as they came.
        {"|\n", "\xc3" "a", "\xc3" "a|\n"},
        // One typed character is one undo step.
        {"a|\n", ZH, "a" ZH "|\n"},
        {"a|\n", ZH "\x1f", "a|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    // Typing over the text replaces whole characters.
    curbp->modes |= MODE_OVER;
    const Case over[] = {
        {"|" ZH "x\n", EA, EA "|x\n"},
        {"|ab\n", ZH, ZH "|b\n"},
        {"|" EC SMILE "\n", "\x15" "2" "z", "zz|\n"},
    };
    run_cases(std::begin(over), std::end(over));
    curbp->modes &= ~MODE_OVER;
    // Split reads: the headless driver hands out one byte per read anyway;
    // an update between the bytes must not disturb the character.
    put("|\n");
    play("\xe4");
    play("\xb8\xad");
    EXPECT_EQ(shown(), ZH "|\n");
}

TEST_F(Utf8EditTest, CaseRegion) {
    const Case cases[] = {
        {"|h" EA "llo w\xc3\xb6rld\n", "\x1b \x05\x18\x15", "H\xc3\x89LLO W\xc3\x96RLD|\n"},
        {"|\xce\x91\xce\x92 \xd0\x94\n", "\x1b \x05\x18\x0c", "\xce\xb1\xce\xb2 \xd0\xb4|\n"},
        // Dotless i would shrink to I, the Kelvin sign to k: left alone;
        // CJK, invalid bytes (a Latin-1 e acute among them) and marks too.
        {"|\xc4\xb1x\n", "\x1b \x05\x18\x15", "\xc4\xb1X|\n"},
        {"|\xe2\x84\xaaK\n", "\x1b \x05\x18\x0c", "\xe2\x84\xaak|\n"},
        {"|" ZH "\xe9" EC "\n", "\x1b \x05\x18\x15", ZH "\xe9" "E\xcc\x81|\n"},
        // Undone byte for byte.
        {"|" EA "x" EA "\n", "\x1b \x05\x18\x15\x1f", EA "|x" EA "\n"},
        // Both bytes of sigma change, the last two of a circled a: undone,
        // the point is after the character, not inside it.
        {"|\xcf\x83x\n", "\x1b \x05\x18\x15\x1f", "\xcf\x83|x\n"},
        {"|\xe2\x93\x90x\n", "\x1b \x05\x18\x15\x1f", "\xe2\x93\x90|x\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

// A character only partly inside the region is not changed.
TEST_F(Utf8EditTest, CaseRegionLeavesACutCharacter) {
    put("|" EA EA "\n");
    curwp->marklines[0] = curwp->dotline;
    curwp->markpos[0] = 3;   // inside the second e acute
    play("\x18\x15");
    EXPECT_EQ(shown(), "|\xc3\x89" EA "\n");
}

// Tabs become spaces and spaces tabs by display columns.
TEST_F(Utf8EditTest, TabsByColumns) {
    const CallCase calls[] = {
        {"|" ZH "\tx\n", detab, TRUE, 1, ZH "      x\n|", TRUE},
        {"|" ZH "      x\n", entab, TRUE, 1, ZH "\tx\n|", TRUE},
        {"|" EA "ab\tx\n", detab, TRUE, 1, EA "ab     x\n|", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

// Outside UTF-8 mode the same keys work byte by byte.
TEST_F(Utf8EditTest, TheCLocaleWorksByBytes) {
    utf8mode = FALSE;
    const Case cases[] = {
        {EA "|x\n", "\x02", "\xc3|\xa9x\n"},
        {"|" ZH "\n", "\x04", "|\xb8\xad\n"},
        {"a" EA "|\n", "\x14", "a\xa9\xc3|\n"},
        // Latin-1 table: 0xE9 (e acute) upper-cases to 0xC9.
        {"|\xe9\n", "\x1b \x05\x18\x15", "\xc9|\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

}  // namespace
