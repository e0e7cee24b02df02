// The kill ring: chunked slots fed by deletions, appending and prepending
// kills, the 16-slot ring, and the yank commands.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "headless.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "windows.h"

using namespace headless;
using namespace windows;

namespace {

std::string msg() { return lastmesg.data(); }

// A kill command as the editing commands make one: a new slot unless the
// previous command was a kill, then the deletion with the kill flag.
int kill_cmd(long n) {
    if ((lastflag & CMD_KILL) == 0)
        next_kill();
    thisflag |= CMD_KILL;
    const int status = ldelete(n, TRUE);
    lastflag = thisflag;
    thisflag = 0;
    return status;
}

// A command that is not a kill, between two kills.
void other_cmd() { lastflag = 0; }

// Fills a fresh slot with s.
void add_kill(const std::string &s) {
    next_kill();
    for (char c : s)
        ASSERT_EQ(kinsert(KILL_APPEND, static_cast<unsigned char>(c)), TRUE);
}

// The text of every non-empty slot, from the current one backwards.
std::vector<std::string> ring_backwards() {
    std::vector<std::string> out;
    const int start = kill_index;
    for (int i = 0; i < KILLSLOTS; ++i) {
        kill_index = (start - i + KILLSLOTS) % KILLSLOTS;
        if (kbufh[kill_index] != nullptr)
            out.push_back(current_kill());
    }
    kill_index = start;
    return out;
}

using KillTest = EditorTest;

TEST_F(KillTest, LongForwardKillFillsChunksInOrder) {
    std::string line;
    for (int i = 0; i < 600; ++i)
        line.push_back(static_cast<char>('a' + i % 26));
    set_text(line + "\nrest\n");
    ASSERT_EQ(kill_cmd(600), TRUE);
    EXPECT_EQ(chunk_sizes(), (std::vector<int>{250, 250, 100}));
    EXPECT_EQ(current_kill(), line);
    EXPECT_EQ(text_of(curbp), "\nrest\n");
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), line + "\nrest\n");
    EXPECT_EQ(last_size, 600);
    EXPECT_EQ(curwp->dotpos, 600);
}

// Consecutive kills share a slot and read in text order whichever way they
// went; a kill after another command starts a new slot.
TEST_F(KillTest, ConsecutiveKillsReadInTextOrder) {
    struct Case {
        const char *name;
        const char *text;
        int line, pos;
        std::vector<long> kills;   // > 0 forwards, < 0 backwards
        const char *slot;
        const char *after;
    };
    const std::string big(260, 'x');
    const std::string bigtext = "a" + big + "b\n";
    const Case cases[] = {
        {"two backward kills", "one two three\n", 1, 13, {-5, -4}, "two three", "one \n"},
        {"two forward kills", "one two three\n", 1, 0, {4, 4}, "one two ", "three\n"},
        {"forward then backward", "abcdef\n", 1, 3, {2, -2}, "bcde", "af\n"},
        {"backward over a line break", "ab\ncd\n", 2, 2, {-5}, "ab\rcd", "\n"},
        {"forward over a line break", "ab\ncd\n", 1, 1, {3}, "b\rc", "ad\n"},
        {"backward past a chunk", bigtext.c_str(), 1, 261, {-130, -130}, big.c_str(), "ab\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.text);
        set_point(c.line, c.pos);
        other_cmd();
        for (long n : c.kills)
            ASSERT_EQ(kill_cmd(n), TRUE);
        EXPECT_EQ(current_kill(), c.slot);
        EXPECT_EQ(text_of(curbp), c.after);
    }
    // Two backward kills with a motion between them use two slots.
    set_text("one two three\n");
    set_point(1, 13);
    other_cmd();
    ASSERT_EQ(kill_cmd(-5), TRUE);
    other_cmd();
    ASSERT_EQ(kill_cmd(-4), TRUE);
    EXPECT_EQ(current_kill(), "two ");
    EXPECT_EQ(ring_backwards()[1], "three");
}

TEST_F(KillTest, SixteenMoreKillsDropTheOldest) {
    for (int i = 0; i <= 16; ++i)
        add_kill("kill" + std::to_string(i));
    const std::vector<std::string> ring = ring_backwards();
    ASSERT_EQ(ring.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ring[static_cast<std::size_t>(i)], "kill" + std::to_string(16 - i));
}

TEST_F(KillTest, YankPopWalksBackSkippingEmptySlots) {
    add_kill("first");
    add_kill("second");
    next_kill();   // an empty slot between two kills
    add_kill("third");
    struct Case {
        const char *keys;
        const char *text;
    };
    const Case cases[] = {
        {"\x19", "<third>\n"},
        {"\x19\x1by", "<second>\n"},
        {"\x19\x1by\x1by", "<first>\n"},
        {"\x19\x1by\x1by\x1by", "<third>\n"},   // round the ring
        {"\x19x\x1by", "<thirdxthird>\n"},       // not right after a yank
    };
    const int slot = kill_index;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        set_text("<>\n");
        set_point(1, 1);
        kill_index = slot;
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        run_loop();
        EXPECT_EQ(text_of(curbp), c.text);
    }
}

// A negative count cycles forwards, towards newer kills; the extreme counts
// finish at once and land where that many single steps would.
TEST_F(KillTest, NegativeAndExtremeCountsCycle) {
    add_kill("A");
    add_kill("B");
    add_kill("C");
    const int start = kill_index;
    struct Case {
        int n;
        const char *slot;
    };
    const Case cases[] = {
        {1, "B"},     {2, "A"},      {3, "C"},
        {-1, "A"},    {-2, "B"},     {-3, "C"},
        {INT_MAX, "B"},              // 2147483647 = 3 * 715827882 + 1
        {INT_MIN, "B"},              // 2147483648 = 3 * 715827882 + 2 forwards
        {INT_MIN + 1, "A"},          // 2147483647 forwards: one step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        kill_index = start;
        EXPECT_EQ(cycle_ring(TRUE, c.n), TRUE);
        EXPECT_EQ(current_kill(), c.slot);
    }
    // From an empty slot the first step reaches the newest kill.
    kill_index = start;
    next_kill();
    const int empty = kill_index;
    for (const Case &c : {Case{1, "C"}, Case{6, "A"}, Case{-6, "C"}, Case{INT_MAX, "C"}}) {
        SCOPED_TRACE(c.n);
        kill_index = empty;
        EXPECT_EQ(cycle_ring(TRUE, c.n), TRUE);
        EXPECT_EQ(current_kill(), c.slot);
    }
    kill_index = start;
    EXPECT_EQ(cycle_ring(FALSE, 5), TRUE);
    EXPECT_EQ(cycle_ring(TRUE, 0), TRUE);
    EXPECT_EQ(current_kill(), "C");

    // yank-pop with a negative count right after a yank.
    set_text("\n");
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    lastflag = CMD_YANK;
    ASSERT_EQ(yank_pop(TRUE, -1), TRUE);
    EXPECT_EQ(text_of(curbp), "A\n");
    lastflag = CMD_YANK;
    ASSERT_EQ(yank_pop(TRUE, INT_MIN), TRUE);
    EXPECT_EQ(text_of(curbp), "C\n");   // two steps forwards from A
}

TEST_F(KillTest, YankCountsAndEmptySlots) {
    set_text("x\n");
    // An empty current slot inserts nothing and succeeds.
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "x\n");
    EXPECT_EQ(last_size, 0);

    add_kill("ab\rc");
    EXPECT_EQ(yank(TRUE, -1), FALSE);
    EXPECT_EQ(text_of(curbp), "x\n");
    ASSERT_EQ(yank(TRUE, 3), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\ncab\ncab\ncx\n");
    EXPECT_EQ(point_line(curwp), 4);
    EXPECT_EQ(curwp->dotpos, 1);
    EXPECT_EQ(last_size, 12);
    // yank-pop takes back every copy of a counted yank.
    add_kill("z");
    lastflag = CMD_YANK;
    kill_index = (kill_index + 1) % KILLSLOTS;   // back on "z" after the pop
    ASSERT_EQ(yank_pop(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "zx\n");

    ASSERT_EQ(clear_ring(FALSE, 1), TRUE);
    EXPECT_EQ(msg(), "[Kill ring cleared]");
    EXPECT_TRUE(ring_backwards().empty());
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "zx\n");
}

TEST_F(KillTest, YankFlagLeavesThePointBeforeTheText) {
    add_kill("one");
    add_kill("two\rlines");
    yankflag = TRUE;
    struct Case {
        const char *name;
        int line, pos;
    };
    const Case cases[] = {
        {"inside a line", 1, 1},
        {"at the start", 1, 0},
        {"at the end of the buffer", 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text("ab\n");
        set_point(c.line, c.pos);
        ASSERT_EQ(yank(FALSE, 1), TRUE);
        EXPECT_EQ(point_line(curwp), c.line);
        EXPECT_EQ(curwp->dotpos, c.pos);
        // yank-pop then removes the text after the point.
        lastflag = CMD_YANK;
        ASSERT_EQ(yank_pop(FALSE, 1), TRUE);
        std::string want = "ab\n";
        want.insert(c.line == 2 ? 3 : static_cast<std::size_t>(c.pos), c.line == 2 ? "one\n" : "one");
        EXPECT_EQ(text_of(curbp), want);
        EXPECT_EQ(curwp->dotpos, c.pos);
        kill_index = (kill_index + 1) % KILLSLOTS;
    }
}

TEST_F(KillTest, YankRefusedInViewMode) {
    add_kill("text");
    set_text("\n");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(yank(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(text_of(curbp), "\n");
}

// A chunk that cannot be allocated stops the kill with "%Out of memory" and
// keeps what the slot held.
TEST_F(KillTest, ChunkAllocationFailure) {
    for (int direction : {KILL_APPEND, KILL_PREPEND}) {
        SCOPED_TRACE(direction);
        next_kill();
        for (int i = 0; i < KBLOCK; ++i)
            ASSERT_EQ(kinsert(direction, 'a'), TRUE);
        lastmesg.fill('\0');
        alloc_fail_countdown = 1;
        EXPECT_EQ(kinsert(direction, 'b'), FALSE);
        EXPECT_EQ(msg(), "%Out of memory");
        EXPECT_EQ(current_kill(), std::string(KBLOCK, 'a'));
        EXPECT_EQ(kinsert(direction, 'b'), TRUE);
        EXPECT_EQ(current_kill(), direction == KILL_APPEND ? std::string(KBLOCK, 'a') + "b"
                                                           : "b" + std::string(KBLOCK, 'a'));
    }
    // An empty slot that cannot get its first chunk stays empty.
    next_kill();
    alloc_fail_countdown = 1;
    EXPECT_EQ(kinsert(KILL_PREPEND, 'c'), FALSE);
    EXPECT_EQ(kbufh[kill_index], nullptr);
    EXPECT_EQ(kused[kill_index], KBLOCK);
    EXPECT_EQ(kskip[kill_index], 0);
}

// Through the command loop: kill-region, then yank it back twice.
TEST_F(KillTest, KillRegionAndYankThroughTheLoop) {
    std::string line(600, 'k');
    set_text("<" + line + ">\n");
    set_point(1, 1);
    set_mark(1, 601);
    feed("\x17");           // ^W kill-region
    feed("\x19\x19");       // ^Y ^Y
    run_loop();
    EXPECT_EQ(text_of(curbp), "<" + line + line + ">\n");
    EXPECT_EQ(chunk_sizes(), (std::vector<int>{250, 250, 100}));
}

}  // namespace
