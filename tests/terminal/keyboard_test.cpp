// Key-sequence translation with a scripted byte source: the trie, the timed
// wait for the rest of a sequence, the queue, and the keys of a real
// terminal entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <termcap.h>

#include "headless.h"
#include "terminal/term.h"

namespace {

// A pause longer than the sequence timeout.
constexpr int PAUSE = -1;

struct Script {
    std::vector<int> bytes;
    std::size_t next = 0;
    int waits = 0;     // blocking reads
    int nowaits = 0;   // timed reads
    bool overrun = false;
};
Script script;

int fake_wait() {
    ++script.waits;
    while (script.next < script.bytes.size() && script.bytes[script.next] == PAUSE)
        ++script.next;   // a blocking read does not notice a pause
    if (script.next >= script.bytes.size()) {
        script.overrun = true;
        return 'Z';
    }
    return script.bytes[script.next++];
}

int fake_nowait() {
    ++script.nowaits;
    if (script.next >= script.bytes.size())
        return -1;
    const int b = script.bytes[script.next++];
    return b;   // PAUSE is -1: nothing within the timeout
}

std::vector<int> bytes_of(const std::string &s) {
    std::vector<int> v;
    for (unsigned char c : s)
        v.push_back(c);
    return v;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        keyreset();
        script = Script{};
        keysource = KeySource{fake_wait, fake_nowait};
    }
    void TearDown() override {
        keysource = KeySource{grabwait, grabnowait};
        keyreset();
    }
    static bool keys_left() {
        for (std::size_t i = script.next; i < script.bytes.size(); ++i)
            if (script.bytes[i] != PAUSE)
                return true;
        return false;
    }
    // Plays the script and returns the entries ttgetc hands out until the
    // script is used up.
    std::vector<int> play(const std::vector<int> &bytes) {
        script = Script{};
        script.bytes = bytes;
        std::vector<int> got;
        while (keys_left() || inbufh < inbuft) {
            got.push_back(ttgetc());
            if (script.overrun)
                break;
        }
        EXPECT_FALSE(script.overrun);
        return got;
    }
};

constexpr int ESC = 0x1b;

TEST_F(KeyboardTest, SequencesBecomeKeyCodes) {
    addkey("\x1bOA", 0x0850);
    addkey("\x1bOB", 0x084E);
    addkey("\x1b[3~", 0x0844);
    addkey("\x1b[15~", 0x0835);
    struct Case {
        const char *what;
        std::vector<int> bytes;
        std::vector<int> entries;
        int nowaits;
    };
    const Case cases[] = {
        {"cursor up in one burst", {ESC, 'O', 'A'}, {0x0850}, 2},
        {"two keys back to back", {ESC, 'O', 'B', ESC, '[', '3', '~'}, {0x084E, 0x0844}, 5},
        {"a plain byte needs no timed read", {'a'}, {'a'}, 0},
        {"lone ESC after the timeout", {ESC, PAUSE}, {ESC}, 1},
        {"ESC and a byte that continues nothing", {ESC, 'x'}, {ESC, 'x'}, 1},
        {"a pause inside a sequence", {ESC, 'O', PAUSE, 'A'}, {ESC, 'O', 'A'}, 2},
        {"a wrong last byte", {ESC, '[', '1', '6'}, {ESC, '[', '1', '6'}, 3},
        {"0xFF continuing a sequence is a key", {ESC, 0xFF}, {ESC, 0xFF}, 1},
        {"typed NUL", {0}, {0, 1, 32}, 0},
        {"NUL right after ESC", {ESC, 0, 'a'}, {ESC, 0, 1, 32, 'a'}, 1},
        {"NUL inside a sequence", {ESC, 'O', 0}, {ESC, 'O', 0, 1, 32}, 2},
        {"longer sequence", {ESC, '[', '1', '5', '~', 'q'}, {0x0835, 'q'}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(c.bytes), c.entries);
        EXPECT_EQ(script.nowaits, c.nowaits);
        EXPECT_EQ(inbufh, 0);
        EXPECT_EQ(inbuft, 0);
    }
}

// Every sequence the trie accepted is recognised with its own code, and no
// sequence is shadowed by one stored earlier: a node never both completes a
// sequence and leads on.
TEST_F(KeyboardTest, ExtendingOrShorteningAStoredSequenceAddsNothing) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, int>> stored;
        std::string typed;   // followed by a pause
        std::vector<int> entries;
        int nodes;           // nodes in use afterwards
    };
    const Case cases[] = {
        {"longer after shorter", {{"\x1bO", 1}, {"\x1bOA", 2}}, "\x1bOA", {1, 'A'}, 2},
        {"shorter after longer", {{"\x1bOA", 2}, {"\x1bO", 1}}, "\x1bO", {ESC, 'O'}, 3},
        {"shorter after longer, longer still works", {{"\x1bOA", 2}, {"\x1bO", 1}}, "\x1bOA", {2}, 3},
        {"equal keeps the first code", {{"\x1b[A", 5}, {"\x1b[A", 6}}, "\x1b[A", {5}, 3},
        {"a sibling after a refused one", {{"\x1bO", 1}, {"\x1bOA", 2}, {"\x1b[B", 3}}, "\x1b[B", {3}, 4},
        {"a one-byte sequence is ignored", {{"\x7f", 9}}, "\x7f", {0x7f}, 0},
        {"different first bytes", {{"\x1bOA", 2}, {"\x9b" "A", 4}}, "\x9b" "A", {4}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keyreset();
        for (const auto &[seq, code] : c.stored)
            addkey(seq.c_str(), code);
        std::vector<int> bytes = bytes_of(c.typed);
        bytes.push_back(PAUSE);
        EXPECT_EQ(play(bytes), c.entries);
        EXPECT_EQ(nxtkey, c.nodes);
        // Links stay inside the used nodes and children come after their
        // parents (nodes are taken in order and never released).
        for (int i = 0; i < nxtkey; ++i) {
            if (keymap[i].child != nullptr) {
                EXPECT_TRUE(keymap[i].child > &keymap[i] && keymap[i].child < &keymap[nxtkey]);
            }
            if (keymap[i].sibling != nullptr) {
                EXPECT_TRUE(keymap[i].sibling < &keymap[nxtkey]);
            }
        }
    }
}

TEST_F(KeyboardTest, FullTrieIgnoresWhatDoesNotFit) {
    // 99 sequences ESC b x with different bytes b, ESC shared:
    // 1 + 99 * 2 = 199 nodes.
    for (int i = 0; i < 99; ++i) {
        const char seq[] = {ESC, static_cast<char>(0x21 + i), 'x', 0};
        addkey(seq, 0x0800 + i);
    }
    EXPECT_EQ(nxtkey, 199);
    std::string longseq(NKEYNODES - 199 + 1, 'q');   // one node too many
    addkey(longseq.c_str(), 0x0999);
    EXPECT_EQ(nxtkey, 199);
    longseq.pop_back();                              // exactly the nodes left
    addkey(longseq.c_str(), 0x0998);
    EXPECT_EQ(nxtkey, NKEYNODES);
    addkey("\x1b" "\xf0zz", 0x0997);
    EXPECT_EQ(nxtkey, NKEYNODES);
    EXPECT_EQ(play({ESC, 0x21 + 42, 'x'}), std::vector<int>{0x0800 + 42});
    std::vector<int> bytes = bytes_of(longseq);
    EXPECT_EQ(play(bytes), std::vector<int>{0x0998});
    EXPECT_EQ(play({ESC, 0xf0, 'z', PAUSE}), (std::vector<int>{ESC, 0xf0, 'z'}));
}

TEST_F(KeyboardTest, FullQueueBeepsAndDropsTheEntry) {
    for (int i = 0; i < NINBUF; ++i)
        qin('a');
    EXPECT_EQ(headless::rec.beeps, 0);
    qin('b');
    EXPECT_EQ(headless::rec.beeps, 1);
    EXPECT_EQ(inbuft, NINBUF);
    for (int i = 0; i < NINBUF; ++i)
        EXPECT_EQ(ttgetc(), 'a');
    EXPECT_EQ(inbuft, 0);
    EXPECT_EQ(script.waits, 0);
}

TEST_F(KeyboardTest, TypeaheadSeesTheQueue) {
    qin('a');
    EXPECT_TRUE(typahead());
    ttgetc();
    EXPECT_EQ(inbufh, 0);
}

// The keys of the xterm entry, as that terminal sends them in keypad mode.
TEST_F(KeyboardTest, XtermKeysFromItsEntry) {
    static char area[2048];
    ASSERT_EQ(tgetent(area, "xterm"), 1);
    tcapfetch();
    struct Case {
        const char *typed;
        int code;
    };
    const Case cases[] = {
        {"\x1bOA", 0x0850},   {"\x1bOB", 0x084E},  {"\x1bOC", 0x0846},
        {"\x1bOD", 0x0842},   {"\x1bOP", 0x0831},  {"\x1b[21~", 0x0830},
        {"\x1b[6~", 0x0856},  {"\x1b[5~", 0x085A}, {"\x1bOH", 0x083C},
        {"\x1bOF", 0x083E},   {"\x1b[3~", 0x0844}, {"\x1b[2~", 0x0843},
        {"\x1b[Z", 0x2169},   {"\x1b[15~", 0x0835},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed + 1);
        EXPECT_EQ(play(bytes_of(c.typed)), std::vector<int>{c.code});
    }
    // The one-byte backspace of the entry stays a plain byte.
    EXPECT_EQ(play({0x7f}), std::vector<int>{0x7f});
    EXPECT_EQ(script.nowaits, 0);
}

}  // namespace
