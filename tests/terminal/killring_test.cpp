// The kill ring through a real terminal: long kills made of many keys come
// back whole, kills made backwards come back in text order, and yank-pop
// walks back through earlier kills. The text is checked on the screen and,
// saved, byte for byte on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty.h"
#include "files.h"

namespace {

// The text of a line as the screen shows it: trailing blanks are not seen.
std::string shown(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Ten lines of 59 characters, each different from the others so that a
// chunk out of place shows: 600 characters with their line breaks.
std::vector<std::string> long_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        std::string l = "line " + std::to_string(i) + " ";
        for (int k = 0; static_cast<int>(l.size()) < 59; ++k)
            l += static_cast<char>('a' + (i * 7 + k) % 26);
        lines.push_back(l);
    }
    return lines;
}

vpty::Options editing(const std::string &text) {
    vpty::Options o;
    o.files = {{"text.txt", text}};
    o.args = {"text.txt"};
    return o;
}

void save_and_leave(vpty::Terminal &t) {
    t.send("\x18\x13");
    ASSERT_TRUE(t.settle());
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

std::string six_hundred() {
    std::string killed;
    for (const std::string &l : long_lines())
        killed += l + "\n";
    return killed;
}

// Kills the 600 characters above the line "end" with the given keys, each
// group sent once the editor is idle after the one before, then yanks them
// back twice: below "end", and inside it.
void kill_and_yank(const std::vector<std::string> &groups) {
    const std::vector<std::string> lines = long_lines();
    const std::string killed = six_hundred();
    ASSERT_EQ(killed.size(), 600u);
    vpty::Terminal t(editing(killed + "end\n"));
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(t.row(0), lines[0]);
    for (const std::string &g : groups) {
        t.send(g);
        ASSERT_TRUE(t.settle());
    }
    EXPECT_EQ(t.row(0), "end");
    EXPECT_EQ(t.row(1), "");
    t.send("\x05\r\x19");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "end");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.row(i + 1), lines[static_cast<std::size_t>(i)]) << "row " << i + 1;
    EXPECT_EQ(t.cursor_row(), 11);
    EXPECT_EQ(t.cursor_col(), 0);
    t.send("\x1b<\x06\x19");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "e" + lines[0]);
    EXPECT_EQ(t.row(10), "nd");
    EXPECT_EQ(t.cursor_row(), 10);
    EXPECT_EQ(t.cursor_col(), 0);
    save_and_leave(t);
    EXPECT_EQ(slurp(t.home() + "/text.txt"), "e" + killed + "nd\n" + killed + "\n");
}

// Forwards from the top of the file: the slot fills chunk after chunk.
TEST(KillRing, SixHundredKilledForwardsComeBackWhole) {
    struct Case {
        const char *label;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"twenty kill-to-end-of-line keys", {repeat("\x0b", 20)}},
        {"one key with an argument of ten lines", {"\x15" "10\x0b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        kill_and_yank(c.groups);
    }
}

// The screen is brought up to date between the kill keys; they still add
// to one kill.
TEST(KillRing, KillKeysJoinAcrossRedraws) {
    kill_and_yank(std::vector<std::string>(10, "\x0b\x0b"));
}

// Backwards from the start of "end": the slot fills from its front.
TEST(KillRing, SixHundredKilledBackwardsComeBackWhole) {
    const std::string at_end = "\x1b>\x10";
    struct Case {
        const char *label;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"ten lines killed backwards", {at_end + "\x15-10\x0b"}},
        {"600 characters deleted backwards", {at_end + "\x15" "600\x08"}},
        {"300 and 300 characters deleted backwards", {at_end, "\x15" "300\x08", "\x15" "300\x08"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        kill_and_yank(c.groups);
    }
}

// A kill made on "one two three", yanked back at the start of the line.
struct OrderCase {
    const char *label;
    const char *keys;    // from the start of "one two three"
    const char *after;   // the line once the kill is made
    const char *yanked;  // what a yank at the start of the line inserts
};

void kill_and_yank_at_start(const OrderCase &c) {
    SCOPED_TRACE(c.label);
    vpty::Terminal t(editing("one two three\n"));
    ASSERT_TRUE(t.settle());
    t.send(c.keys);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), shown(c.after));
    t.send("\x01\x19");
    ASSERT_TRUE(t.settle());
    const std::string yanked = c.yanked;
    EXPECT_EQ(t.row(0), shown(yanked + c.after));
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), static_cast<int>(yanked.size()));
    save_and_leave(t);
    EXPECT_EQ(slurp(t.home() + "/text.txt"), yanked + c.after + "\n");
}

// Kills made backwards read in text order when yanked, also when they join
// a kill made just before them.
TEST(KillRing, BackwardKillsYankInTextOrder) {
    const OrderCase cases[] = {
        {"three characters before the end", "\x05\x15" "3\x08", "one two th", "ree"},
        {"two backward kills in a row", "\x05\x15" "3\x08\x15" "4\x08", "one tw", "o three"},
        {"a backward kill joining a forward one", "\x06\x06\x06\x06\x0b\x15" "2\x08", "on",
         "e two three"},
    };
    for (const OrderCase &c : cases)
        kill_and_yank_at_start(c);
}

// A region reads the same whichever end the point is at.
TEST(KillRing, RegionKillsYankInTextOrder) {
    const OrderCase cases[] = {
        {"a region killed with the point after the mark",
         "\x06\x06\x06\x06\x1b \x05\x17", "one ", "two three"},
        {"a region killed with the point before the mark",
         "\x05\x1b \x02\x02\x02\x02\x02\x02\x17", "one two", " three"},
        {"a copied region", "\x1b \x05\x1bw", "one two three", "one two three"},
    };
    for (const OrderCase &c : cases)
        kill_and_yank_at_start(c);
}

// Three kills in three slots: a yank gives the last, each yank-pop replaces
// the yanked text by the kill before, and past the oldest it wraps round to
// the newest again (the empty slots are skipped).
TEST(KillRing, YankPopWalksBack) {
    vpty::Terminal t(editing("first\nsecond\nthird\nrest\n"));
    ASSERT_TRUE(t.settle());
    // C-a between the kills ends each one, so that the next starts a slot.
    t.send("\x0b\x0b\x01\x0b\x0b\x01\x0b\x0b");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "rest");
    EXPECT_EQ(t.row(1), "");
    t.send("\x19");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "third");
    EXPECT_EQ(t.row(1), "rest");
    struct Pop {
        const char *shown;
    };
    for (const Pop p : {Pop{"second"}, Pop{"first"}, Pop{"third"}, Pop{"second"}}) {
        SCOPED_TRACE(p.shown);
        t.send("\x1by");   // yank-pop
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), p.shown);
        EXPECT_EQ(t.row(1), "rest");
        EXPECT_EQ(t.row(2), "");
        EXPECT_EQ(t.cursor_row(), 1);
        EXPECT_EQ(t.cursor_col(), 0);
    }
    // After another command yank-pop no longer replaces: it adds the
    // current kill at the point.
    t.send("\x1b<\x1by");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "second");
    EXPECT_EQ(t.row(1), "second");
    EXPECT_EQ(t.row(2), "rest");
    EXPECT_EQ(t.cursor_row(), 1);
    save_and_leave(t);
    EXPECT_EQ(slurp(t.home() + "/text.txt"), "second\nsecond\nrest\n");
}

// The ring holds 16 kills: the 17th takes the slot of the first, which is
// gone for good.
TEST(KillRing, SixteenKillsDropTheOldest) {
    std::string text;
    for (int k = 1; k <= 17; ++k)
        text += "kill " + std::to_string(k) + "\n";
    vpty::Terminal t(editing(text + "rest\n"));
    ASSERT_TRUE(t.settle());
    t.send(repeat("\x0b\x0b\x01", 17));
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(t.row(0), "rest");
    t.send("\x19");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "kill 17");
    t.send(repeat("\x1by", 15));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "kill 2");
    EXPECT_EQ(t.row(1), "rest");
    t.send("\x1by");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "kill 17");
    EXPECT_EQ(t.row(1), "rest");
    save_and_leave(t);
    EXPECT_EQ(slurp(t.home() + "/text.txt"), "kill 17\nrest\n");
}

}  // namespace
