// Key-sequence translation with a scripted byte source: the trie, the timed
// wait for the rest of a sequence, the queue, and the keys of a real
// terminal entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <termcap.h>

#include "command/bind.h"
#include "command/main.h"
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
    // script is used up (bytes read ahead and put back count as left).
    std::vector<int> play(const std::vector<int> &bytes) {
        script = Script{};
        script.bytes = bytes;
        std::vector<int> got;
        while (keys_left() || typahead()) {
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
        // A sequence cut short by the pause is dropped, not typed.
        {"a sequence cut short", {ESC, '[', '1', '6', PAUSE, 'q'}, {'q'}, 4},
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
        // The decoder reads 48 bytes of a sequence after its ESC, and the
        // trie stores no longer one (it could never be read back whole): a
        // longer one typed is dropped like any sequence too long to keep.
        {"48 bytes after ESC", {{"\x1b[" + std::string(46, '1') + "~", 7}},
         "\x1b[" + std::string(46, '1') + "~q", {7, 'q'}, 49},
        {"49 bytes after ESC are not stored", {{"\x1b[" + std::string(47, '1') + "~", 7}},
         "\x1b[" + std::string(47, '1') + "~q", {'q'}, 0},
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

// ---- The forms real terminals send, decoded with no key table at all ----

constexpr int FN = KFUNC;
constexpr int CTL = KCONTROL;
constexpr int SH = KSHIFT;
constexpr int ALT = KALT;

struct FormCase {
    const char *what;
    const char *typed;   // after it comes "q", which must arrive as itself
    std::vector<int> keys;
    int beeps;
};

// Each sequence gives its key or nothing, and never a character of its
// own: the "q" after it is the only text.
const FormCase formcases[] = {
    // xterm, normal and application cursor keys, Home and End.
    {"up", "\x1b[A", {FN | 'P'}, 0},
    {"down", "\x1b[B", {FN | 'N'}, 0},
    {"right", "\x1b[C", {FN | 'F'}, 0},
    {"left", "\x1b[D", {FN | 'B'}, 0},
    {"up, keypad mode", "\x1bOA", {FN | 'P'}, 0},
    {"home CSI H", "\x1b[H", {FN | '<'}, 0},
    {"end CSI F", "\x1b[F", {FN | '>'}, 0},
    {"home SS3 H", "\x1bOH", {FN | '<'}, 0},
    {"end SS3 F", "\x1bOF", {FN | '>'}, 0},
    // VT220 editing keys; tmux and screen send Home and End so.
    {"home CSI 1~ (tmux, screen)", "\x1b[1~", {FN | '<'}, 0},
    {"insert", "\x1b[2~", {FN | 'C'}, 0},
    {"delete", "\x1b[3~", {FN | 'D'}, 0},
    {"end CSI 4~ (tmux, screen)", "\x1b[4~", {FN | '>'}, 0},
    {"page up", "\x1b[5~", {FN | 'Z'}, 0},
    {"page down", "\x1b[6~", {FN | 'V'}, 0},
    {"home CSI 7~ (rxvt)", "\x1b[7~", {FN | '<'}, 0},
    {"end CSI 8~ (rxvt)", "\x1b[8~", {FN | '>'}, 0},
    // Function keys: F11 to F20 are S-FN1 to S-FN0.
    {"F1 SS3 P", "\x1bOP", {FN | '1'}, 0},
    {"F4 SS3 S", "\x1bOS", {FN | '4'}, 0},
    {"F1 CSI 11~ (rxvt)", "\x1b[11~", {FN | '1'}, 0},
    {"F5", "\x1b[15~", {FN | '5'}, 0},
    {"F6", "\x1b[17~", {FN | '6'}, 0},
    {"F10", "\x1b[21~", {FN | '0'}, 0},
    {"F11", "\x1b[23~", {SH | FN | '1'}, 0},
    {"F12", "\x1b[24~", {SH | FN | '2'}, 0},
    {"F13", "\x1b[25~", {SH | FN | '3'}, 0},
    {"F14", "\x1b[26~", {SH | FN | '4'}, 0},
    {"F15", "\x1b[28~", {SH | FN | '5'}, 0},
    {"F16", "\x1b[29~", {SH | FN | '6'}, 0},
    {"F17", "\x1b[31~", {SH | FN | '7'}, 0},
    {"F20", "\x1b[34~", {SH | FN | '0'}, 0},
    // The Linux console's F1 to F5.
    {"console F1", "\x1b[[A", {FN | '1'}, 0},
    {"console F5", "\x1b[[E", {FN | '5'}, 0},
    {"back-tab", "\x1b[Z", {0x2169}, 0},
    {"keypad Enter", "\x1bOM", {0x014D}, 0},
    // xterm's modifier parameter: 2 shift, 3 alt, 5 control, and sums.
    {"control-left", "\x1b[1;5D", {0x0942}, 0},
    {"control-right", "\x1b[1;5C", {0x0946}, 0},
    {"control-page-up", "\x1b[5;5~", {0x095A}, 0},
    {"control-page-down", "\x1b[6;5~", {0x0956}, 0},
    {"control-up", "\x1b[1;5A", {FN | CTL | 'P'}, 0},
    {"control-down", "\x1b[1;5B", {FN | CTL | 'N'}, 0},
    {"shift-up", "\x1b[1;2A", {SH | FN | 'P'}, 0},
    {"alt-left", "\x1b[1;3D", {ALT | FN | 'B'}, 0},
    {"control-shift-right", "\x1b[1;6C", {SH | FN | CTL | 'F'}, 0},
    {"alt-control-home", "\x1b[1;7H", {ALT | FN | CTL | '<'}, 0},
    {"meta-right (as alt)", "\x1b[1;9C", {ALT | FN | 'F'}, 0},
    {"control-delete", "\x1b[3;5~", {FN | CTL | 'D'}, 0},
    {"shift-F1", "\x1b[1;2P", {SH | FN | '1'}, 0},
    {"control-F5", "\x1b[15;5~", {FN | CTL | '5'}, 0},
    {"old xterm control-right", "\x1bO5C", {0x0946}, 0},
    // rxvt's own modifier forms.
    {"rxvt shift-insert", "\x1b[2$", {SH | FN | 'C'}, 0},
    {"rxvt control-page-up", "\x1b[5^", {0x095A}, 0},
    {"rxvt control-shift-delete", "\x1b[3@", {SH | FN | CTL | 'D'}, 0},
    {"rxvt shift-up", "\x1b[a", {SH | FN | 'P'}, 0},
    {"rxvt control-left", "\x1bOd", {0x0942}, 0},
    // Characters with modifiers: the CSI u form and modifyOtherKeys.
    {"alt-s CSI u", "\x1b[115;3u", {0x4053}, 0},
    {"alt-r CSI u", "\x1b[114;3u", {0x4052}, 0},
    {"alt-s modifyOtherKeys", "\x1b[27;3;115~", {0x4053}, 0},
    {"alt-shift-b", "\x1b[66;4u", {SH | ALT | 'B'}, 0},
    {"control-a CSI u", "\x1b[97;5u", {0x0141}, 0},
    {"control-alt-b", "\x1b[98;7u", {ALT | 0x0142}, 0},
    {"shift-tab CSI u", "\x1b[9;2u", {0x2169}, 0},
    {"control-space", "\x1b[32;5u", {0x0120}, 0},
    {"control-@", "\x1b[64;5u", {0x0120}, 0},
    {"control-alt-space", "\x1b[32;7u", {ALT | 0x0120}, 0},
    {"shift-a is the letter", "\x1b[97;2u", {'A'}, 0},
    {"alt-1", "\x1b[49;3u", {ALT | '1'}, 0},
    {"control-backspace", "\x1b[127;5u", {0x013F}, 0},
    // Reports: dropped without a sound.
    {"focus in", "\x1b[I", {}, 0},
    {"focus out", "\x1b[O", {}, 0},
    {"device attributes", "\x1b[?1;2c", {}, 0},
    {"secondary attributes", "\x1b[>41;354;0c", {}, 0},
    {"cursor position", "\x1b[12;40R", {}, 0},
    {"mouse report, reporting off", "\x1b[<0;3;4M", {}, 0},
    {"X10 mouse report, reporting off", "\x1b[M !!", {}, 0},
    {"paste end with no beginning", "\x1b[201~", {}, 0},
    // Keys that give no code: dropped whole with a beep.
    {"unknown VT220 number", "\x1b[16~", {}, 1},
    {"huge VT220 number", "\x1b[123456789~", {}, 1},
    {"unknown final", "\x1b[1;5X", {}, 1},
    {"intermediate byte", "\x1b[1 q", {}, 1},
    {"keypad 5", "\x1b[E", {}, 1},
    {"keypad star", "\x1bOj", {}, 1},
    {"console F6 is no key", "\x1b[[F", {}, 1},
    {"too many parameters", "\x1b[1;2;3;4;5A", {}, 1},
    {"a very long sequence", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1~", {}, 1},
    // A byte after ESC that begins no sequence: the meta prefix.
    {"ESC x", "\x1bx", {ESC, 'x'}, 0},
    {"ESC ESC [ A (meta up)", "\x1b\x1b[A", {ESC, FN | 'P'}, 0},
    {"ESC ]", "\x1b]", {ESC, ']'}, 0},
    {"ESC [ with a control character", "\x1b[\x01", {ESC, '[', 0x01}, 0},
    // A control character inside a sequence: dropped up to it, then a key.
    {"control character inside", "\x1b[1;5\x02", {0x02}, 1},
};

// Every code handed out as one entry is a key a binding can name: its
// text (as describe-key shows it) reads back as the same code.
void expect_key_texts(const std::vector<int> &entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == 0) {   // a coded key: 0, flags, [x, y,] character
            i += entries[i + 1] & (KMOUSE >> 8) ? 4 : 2;
            continue;
        }
        if (entries[i] < 256)
            continue;
        char text[NSTRING];
        cmdstr(entries[i], text);
        EXPECT_EQ(stock(text), entries[i]) << text;
        EXPECT_EQ(entries[i] & (KMETA | KCTLX | KMOUSE), 0) << text;
    }
}

TEST_F(KeyboardTest, TerminalFormsGiveTheirKeysAndNeverText) {
    for (const FormCase &c : formcases) {
        SCOPED_TRACE(c.what);
        headless::rec.beeps = 0;
        std::vector<int> want = c.keys;
        want.push_back('q');
        EXPECT_EQ(play(bytes_of(std::string(c.typed) + "q")), want);
        EXPECT_EQ(headless::rec.beeps, c.beeps);
        expect_key_texts(c.keys);
    }
}

// What tmux (TERM=xterm-256color or screen), screen and the Linux console
// send, under their own entries: a key the entry lists gives the entry's
// code (the xterm entry's F13 is shift-F1), the others are decoded by
// their form; none types a character.
TEST_F(KeyboardTest, KeysUnderRealTerminalEntries) {
    struct Case {
        const char *entry;
        const char *typed;
        int code;
    };
    const Case cases[] = {
        {"xterm-256color", "\x1bOH", FN | '<'},          // its own Home
        {"xterm-256color", "\x1b[1~", FN | '<'},         // tmux's Home
        {"xterm-256color", "\x1b[4~", FN | '>'},         // tmux's End
        {"xterm-256color", "\x1b[1;2P", SH | FN | '3'},  // the entry's F13
        {"xterm-256color", "\x1b[1;5D", 0x0942},
        {"xterm-256color", "\x1b[6;5~", 0x0956},
        {"screen", "\x1bOA", FN | 'P'},
        {"screen", "\x1b[1~", FN | '<'},
        {"screen", "\x1b[4~", FN | '>'},
        {"screen", "\x1b[1;5C", 0x0946},
        {"linux", "\x1b[[A", FN | '1'},
        {"linux", "\x1b[[E", FN | '5'},
        {"linux", "\x1b[1~", FN | '<'},
        {"linux", "\x1b[A", FN | 'P'},
        {"linux", "\x1b[17~", FN | '6'},
        {"rxvt", "\x1b[7~", FN | '<'},
        {"rxvt", "\x1b[8~", FN | '>'},
        {"rxvt", "\x1bOd", 0x0942},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + (c.typed + 1));
        static char area[4096];
        if (tgetent(area, c.entry) != 1) {
            ADD_FAILURE() << "no terminal entry " << c.entry;
            continue;
        }
        tcapfetch();
        EXPECT_EQ(play(bytes_of(std::string(c.typed) + "q")), (std::vector<int>{c.code, 'q'}));
    }
}

// The key layer's view of what the queue hands out: the characters that
// would be typed into the text (printable bytes that are not the key after
// a meta prefix, and not inside a coded key).
std::string typed_text(const std::vector<int> &entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int c = entries[i];
        if (c == 0) {
            i += entries[i + 1] & (KMOUSE >> 8) ? 4 : 2;
            continue;
        }
        const bool meta = i > 0 && entries[i - 1] == ESC;
        if (c < 256 && (c >= 0x20 && c != 0x7F) && !meta)
            text.push_back(static_cast<char>(c));
    }
    return text;
}

// A random complete sequence by the grammar alone: CSI with parameters and
// intermediates, SS3, the console's F-keys, an X10 report. Left out are the
// forms that are characters by design (CSI u, CSI 27 ; m ; c ~) and rxvt's
// "$" ending.
std::string random_sequence(std::mt19937 &rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string s = "\x1b";
    switch (pick(0, 5)) {
    case 0:
        s += 'O';
        if (pick(0, 1))
            s += static_cast<char>(pick('0', '9'));
        s += static_cast<char>(pick(0x40, 0x7E));
        return s;
    case 1:
        s += "[[";
        s += static_cast<char>(pick(0x40, 0x7E));
        return s;
    case 2:
        s += "[M";
        for (int i = 0; i < 3; ++i)
            s += static_cast<char>(pick(0x20, 0xFF));
        return s;
    default:
        break;
    }
    s += '[';
    if (pick(0, 4) == 0)
        s += static_cast<char>(pick(0x3C, 0x3F));
    std::string params;
    const int np = pick(1, 4);
    for (int i = 0; i < np; ++i) {
        if (i > 0)
            params += ';';
        for (int d = pick(0, 3); d > 0; --d)
            params += static_cast<char>(pick('0', '9'));
    }
    s += params;
    if (pick(0, 4) == 0)
        s += static_cast<char>(pick(0x20, 0x23));
    char final;
    do
        final = static_cast<char>(pick(0x40, 0x7E));
    while (final == 'u' || (final == '~' && params.rfind("27;", 0) == 0) ||
           (s.size() == 2 && (final == '[' || final == 'M')));
    return s + final;
}

// With a fixed seed: printable bytes after an ESC type only a run at their
// end (what follows the sequence they begin); any bytes at all type only
// characters among them, in order; after a complete sequence exactly the
// characters after it are typed, and after one cut short by a pause
// exactly what follows the pause.
TEST_F(KeyboardTest, RandomBytesAfterEscTypeOnlyTheirTrailingCharacters) {
    std::mt19937 rng(2027);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string alphabet = "[O;:<=>?$^@~ABCDHFMPQRSZuIOabcdm 0123456789\x1b\x01\x7f\x9b\xff";
    auto junk_of = [&](bool printable) {
        std::string junk;
        for (int i = pick(0, 10); i > 0; --i) {
            char c;
            do
                c = pick(0, 3) == 0 ? static_cast<char>(pick(0, 255))
                                    : alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
            while (printable && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F));
            junk += c;
        }
        return junk;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string tail;
        for (int i = pick(0, 4); i > 0; --i)
            tail += static_cast<char>(pick('a', 'z'));
        for (const bool printable : {true, false}) {
            const std::string junk = junk_of(printable);
            std::vector<int> in = bytes_of("\x1b" + junk);
            in.push_back(PAUSE);
            in.push_back(0x07);
            std::vector<int> got = play(in);
            SCOPED_TRACE(testing::PrintToString(in));
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), 0x07);
            got.pop_back();
            const std::string text = typed_text(got);
            if (printable) {
                EXPECT_TRUE(junk.size() >= text.size() &&
                            junk.compare(junk.size() - text.size(), text.size(), text) == 0)
                    << "typed " << testing::PrintToString(text);
            } else {
                std::size_t at = 0;
                for (const char c : text)
                    at = junk.find(c, at) == std::string::npos ? junk.size() + 1 : junk.find(c, at) + 1;
                EXPECT_LE(at, junk.size()) << "typed " << testing::PrintToString(text);
            }
        }
        // A complete sequence, then characters.
        const std::string seq = random_sequence(rng);
        std::vector<int> in;
        std::vector<int> got = play(bytes_of(seq + tail + "\x07"));
        ASSERT_FALSE(got.empty());
        got.pop_back();
        EXPECT_EQ(typed_text(got), tail) << testing::PrintToString(seq);
        expect_key_texts(got);
        // The same cut short by a pause (at least two bytes after the ESC).
        if (seq.size() > 3) {
            in = bytes_of(seq.substr(0, static_cast<std::size_t>(pick(3, static_cast<int>(seq.size()) - 1))));
            in.push_back(PAUSE);
            const std::vector<int> more = bytes_of(tail + "\x07");
            in.insert(in.end(), more.begin(), more.end());
            got = play(in);
            ASSERT_FALSE(got.empty());
            got.pop_back();
            EXPECT_EQ(typed_text(got), tail) << testing::PrintToString(in);
        }
    }
}

// ---- Through the command loop ----

std::vector<int> loopbytes;
std::size_t loopnext = 0;

int loop_wait() {
    if (loopnext >= loopbytes.size()) {
        reqexit(0);
        return 0x07;   // the abort key, so that a waiting prompt gives up
    }
    return loopbytes[loopnext++];
}

int loop_nowait() { return loopnext < loopbytes.size() ? loopbytes[loopnext++] : -1; }

class LoopKeysTest : public headless::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        static char area[4096];
        ASSERT_EQ(tgetent(area, "xterm"), 1);
        tcapfetch();
        keysource = KeySource{loop_wait, loop_nowait};
        term.readchar = ttgetc;
    }
    void TearDown() override {
        keysource = KeySource{grabwait, grabnowait};
        keyreset();
        EditorTest::TearDown();
    }
    void type(const std::string &bytes) {
        loopbytes = bytes_of(bytes);
        loopnext = 0;
        headless::run_loop();
    }
};

// Keys the xterm entry lists and keys it does not, typed into a buffer:
// each runs its command, unknown ones beep, and none types a character.
TEST_F(LoopKeysTest, KeysRunTheirCommandsAndTypeNothingElse) {
    type("one two"
         "\x1b[1;5D" "X"     // control-left: previous-word
         "\x1b[99~\x1b[I"    // an unknown key (a beep) and a focus report
         "Y"
         "\x1b[1~" "Z"       // Home as tmux sends it: beginning-of-file
         "\x1bOF" "!"        // End from the entry: end-of-file
         "\x1b" "b" "?");    // ESC b: M-B, previous-word (over the "!")
    EXPECT_EQ(headless::text_of(curbp), "Zone ?XYtwo\n!\n");
    EXPECT_EQ(headless::rec.beeps, 1);
}
