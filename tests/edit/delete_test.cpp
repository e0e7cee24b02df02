// Deletion through the command loop: characters both ways, with and without
// the kill flag, "kill-to-end-of-line" with its arguments, blank-line
// removal, and the refusals of a "VIEW" buffer.
#include <gtest/gtest.h>

#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/random.h"
#include "headless.h"

using namespace headless;
using namespace edit;

namespace {

class DeleteTest : public EditorTest {};

TEST_F(DeleteTest, Characters) {
    const Case cases[] = {
        {"a|bc\n", "\x04", "a|c\n"},
        {"ab|\ncd\n", "\x04", "ab|cd\n"},                // joins the lines
        {"|abc\nd\n", "\x15" "4\x04", "|d\n"},
        {"abc|d\n", "\x1b-2\x04", "a|d\n"},             // negative: backwards
        {"ab|c\n", "\x08", "a|c\n"},
        {"ab\n|cd\n", "\x7f", "ab|cd\n"},
        {"ab\nc|d\n", "\x15" "3\x08", "a|d\n"},         // across the line break
        {"a|bcd\n", "\x1b-2\x08", "a|d\n"},             // negative: forwards
        {"ab\n\n|\ncd\n", "\x15" "2\x08", "ab|\ncd\n"},
    };
    run_cases(std::begin(cases), std::end(cases));
    const CallCase calls[] = {
        {"ab\n|", forwdel, FALSE, 1, "ab\n|", FALSE},      // end of buffer
        {"a|b\n", forwdel, TRUE, 5, "a|\n", TRUE},         // the last line has no break
        {"ab|\n", forwdel, FALSE, 1, "ab|\n", TRUE},       // no line break after the last line
        {"|ab\n", backdel, FALSE, 1, "|ab\n", FALSE},
        // Fewer characters before the point than asked for: the point goes
        // to the start and nothing is deleted.
        {"ab|c\n", backdel, TRUE, 5, "|abc\n", FALSE},
        {"a|b\n", forwdel, TRUE, 0, "a|b\n", TRUE},
        {"a|b\n", backdel, TRUE, 0, "a|b\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(DeleteTest, OnlyDeletionsWithAnArgumentAreKills) {
    struct FlagCase {
        const char *keys;
        bool kill;
    };
    const FlagCase cases[] = {
        {"\x04", false}, {"\x08", false}, {"\x15" "1\x04", true},
        {"\x15" "2\x08", true}, {"\x0b", true}, {"\x15" "0\x0b", true},
        {"\x0b\x06", false},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.keys);
        put("abc|def\nghi\n");
        play(c.keys);
        EXPECT_EQ((lastflag & CMD_KILL) != 0, c.kill);
    }
}

TEST_F(DeleteTest, KillToEndOfLine) {
    const Case cases[] = {
        {"ab|cd\nef\n", "\x0b", "ab|\nef\n"},
        {"ab|\nef\n", "\x0b", "ab|ef\n"},                // at the end: the line break
        {"|ab\ncd\n", "\x0b\x0b", "|cd\n"},              // text, then the line break
        {"ab|cd\n", "\x15" "0\x0b", "|cd\n"},            // from the line start
        {"|ab\n", "\x15" "0\x0b", "|ab\n"},
        {"a|b\ncd\nef\n", "\x15" "1\x0b", "a|cd\nef\n"},
        {"a|b\ncd\nef\n", "\x15" "2\x0b", "a|ef\n"},
        {"a|b\ncd\n", "\x15" "2\x0b", "a|\n"},           // through the last line
        {"ab\ncd\ne|f\n", "\x1b-1\x0b", "ab\n|f\n"},
        {"ab\ncd\ne|f\n", "\x1b-2\x0b", "|f\n"},
        {"ab\n|", "\x0b", "ab\n|"},
    };
    run_cases(std::begin(cases), std::end(cases));
    const CallCase calls[] = {
        {"a|b\ncd\n", killtext, TRUE, 3, "a|b\ncd\n", FALSE},   // would pass the end
        {"ab\n|", killtext, TRUE, 1, "ab\n|", FALSE},
        {"ab\nc|d\n", killtext, TRUE, -2, "ab\nc|d\n", FALSE},  // would pass the start
        {"ab\nc|d\n", killtext, TRUE, -1, "|d\n", TRUE},
        {"ab\n|", killtext, FALSE, 1, "ab\n|", FALSE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(DeleteTest, BlankLines) {
    const Case cases[] = {
        {"p1\n\n|\n\np2\n", "\x18\x0f", "p1\n|p2\n"},      // inside the run
        {"p1\n|\n\n\np2\n", "\x18\x0f", "p1\n|p2\n"},
        {"p|1\n\n\np2\n", "\x18\x0f", "p1\n|p2\n"},        // on the line above
        {"p|1\np2\n", "\x18\x0f", "p|1\np2\n"},           // nothing to remove
        {"p1\n|p2\n\n", "\x18\x0f", "p1\np2\n|"},          // below the line
        {"|\n\nabc\n", "\x18\x0f", "\n|abc\n"},            // the top run keeps a line
        {"\n|\nabc\n", "\x18\x0f", "\n|abc\n"},
        {"a\n\n|\n", "\x18\x0f", "a\n|"},                  // a run at the end
        {"a\n\n\n|", "\x18\x0f", "a\n|"},                  // from the end of the buffer
        {"|", "\x18\x0f", "|"},
    };
    run_cases(std::begin(cases), std::end(cases));
}

// Every editing command refuses in a "VIEW" buffer with the bell and the
// message, and changes nothing.
TEST_F(DeleteTest, ViewModeRefusesEveryChange) {
    const char *keys[] = {
        "\x04", "\x08", "\x7f", "\x15" "2\x04", "\x0b", "\x15" "0\x0b", "\x0f",
        "\r", "\n", "\t", "\x15" "4\t", "\x14", "\x11" "x", "\x18\x0f",
        "\x15" "2\x18\x04", "\x15" "2\x18\x05", "\x15" "2\x18\x14",
    };
    for (const char *k : keys) {
        SCOPED_TRACE(k);
        put("  a\tb|c  \n\n\nd\n");
        curbp->modes |= MODE_VIEW;
        const int tabs = stabsize;
        lastmesg.fill('\0');
        const int beeps = rec.beeps;
        play(k);
        EXPECT_EQ(shown(), "  a\tb|c  \n\n\nd\n");
        EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
        EXPECT_GT(rec.beeps, beeps);
        EXPECT_EQ(stabsize, tabs);
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
        curbp->modes &= ~MODE_VIEW;
    }
    curbp->modes |= MODE_VIEW | MODE_CMODE;
    put("{\n  |\n");
    play("}#");
    EXPECT_EQ(shown(), "{\n  |\n");
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
}

}  // namespace

namespace {

TEST_F(DeleteTest, ConsecutiveKillsShareOneSlot) {
    struct KillCase {
        const char *before, *keys, *after;
    };
    const KillCase cases[] = {
        // Four kills in a row, then one yank brings all of it back.
        {"|ab\ncd\nef\n", "\x0b\x0b\x0b\x0b\x19", "ab\ncd\n|ef\n"},
        // A motion between two kills starts a new slot: the yank gives "cd".
        {"|ab\ncd\n", "\x0b\x0e\x01\x0b\x19", "\ncd|\n"},
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.keys);
        put(c.before);
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
    }
}

}  // namespace
