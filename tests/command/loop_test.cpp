// The command loop: numeric arguments, self-insertion with its modes, the
// exit path, and the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "files/crypt.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "search/search.h"

using namespace headless;

namespace {

// A command bound to a spare key that records how it was called.
struct Call {
    int f, n;
};
std::vector<Call> calls;
int probe(int f, int n) {
    calls.push_back({f, n});
    return TRUE;
}
constexpr int PROBE = KFUNC | 'q';

void bind_probe() {
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_EMPTY) {
            kb = KeyBinding{static_cast<int16_t>(PROBE), KB_COMMAND, probe, nullptr};
            return;
        }
    FAIL() << "no free slot";
}

std::string msg() { return lastmesg.data(); }

class LoopTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        calls.clear();
        bind_probe();
    }
};

// Each script is typed and then the probe key; the probe sees the argument.
TEST_F(LoopTest, NumericArguments) {
    struct Case {
        const char *keys;
        int f, n;
    };
    const Case cases[] = {
        {"", FALSE, 1},
        {"\x15", TRUE, 4},
        {"\x15\x15", TRUE, 16},
        {"\x15" "3\x15", TRUE, 12},
        {"\x15" "12", TRUE, 12},
        {"\x15-", TRUE, -1},
        {"\x15-5", TRUE, -5},
        {"\x15" "0", TRUE, 0},
        {"\x1b" "50", TRUE, 50},
        {"\x1b-7", TRUE, -7},
        {"\x1b" "99999999999999", TRUE, 2147483647},
        {"\x15" "99999999999999", TRUE, 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        calls.clear();
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        feed_codes({PROBE});
        run_loop();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].f, c.f);
        EXPECT_EQ(calls[0].n, c.n);
    }
}

TEST_F(LoopTest, RepeatKeyOverflowFallsBackToOne) {
    // 4^16 passes the largest int: the 16th press gives 1.
    std::string keys(16, '\x15');
    feed(keys);
    feed_codes({PROBE});
    run_loop();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].n, 1);
}

TEST_F(LoopTest, MetaDigitsThenPlainDigitMoveFiftyLines) {
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "line\n";
    set_text(text);
    feed("\x1b" "50\x0e");
    run_loop();
    EXPECT_EQ(point_line(curwp), 51);
}

TEST_F(LoopTest, SelfInsertArguments) {
    struct Case {
        const char *keys;
        const char *after;
    };
    const Case cases[] = {
        {"\x15" "3x", "xxx\n"},
        {"\x15" "0x", ""},
        {"\x15--", ""},          // the second "-" is typed with argument -1
        {"\xe9\xff", "\xe9\xff\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        set_text("");
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        run_loop();
        EXPECT_EQ(text_of(curbp), c.after);
    }
    set_text("");
    EXPECT_EQ(execute('-', TRUE, -1), FALSE);
    EXPECT_EQ(execute('-', TRUE, 0), TRUE);
    EXPECT_EQ(text_of(curbp), "");
}

TEST_F(LoopTest, UnboundControlKeyBeepsAndChangesNothing) {
    set_text("abc\n");
    const int beeps = rec.beeps;
    EXPECT_EQ(execute(KCTLX | KCONTROL | 'Q' | KALT, FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "[Key not bound]");
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_EQ(text_of(curbp), "abc\n");
}

TEST_F(LoopTest, OverwriteKeepsTabUntilItsLastColumn) {
    struct Case {
        int mode;
        const char *before, *typed, *after;
    };
    const Case cases[] = {
        {MODE_OVER, "\tX", "abcdefgh", "abcdefghX\n"},
        {MODE_OVER, "\tX", "abc", "abc\tX\n"},
        {MODE_REP, "\tX", "a", "aX\n"},
        {MODE_OVER, "ab", "xyz", "xyz\n"},
        {MODE_REP, "abcd", "xy", "xycd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        set_text(c.before);
        curbp->modes = c.mode;
        rec.keys.clear();
        rec.next = 0;
        feed(c.typed);
        run_loop();
        EXPECT_EQ(text_of(curbp), c.after);
    }
}

TEST_F(LoopTest, PrefixesCombineAndUpperCaseTheLetter) {
    // Prefix flags accumulate and are added to the next key read.
    EXPECT_EQ(meta(FALSE, 1), TRUE);
    EXPECT_EQ(cex(FALSE, 1), TRUE);
    EXPECT_EQ(prefix, KMETA | KCTLX);
    prefix = 0;
    // C-x then a lower-case letter runs the binding of the upper-case one.
    const int code = KCTLX | 'Q';
    ASSERT_EQ(getbind(code), nullptr);
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_COMMAND && kb.function == probe)
            kb.code = static_cast<int16_t>(code);
    feed("\x18q");
    run_loop();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(text_of(curbp), "");
}

TEST_F(LoopTest, QuitAsksOnlyWhenBuffersChanged) {
    // Unchanged: C-x C-c leaves at once with value 0.
    feed("\x18\x03");
    EXPECT_EQ(editloop(), 0);
    EXPECT_TRUE(eexitflag);
    eexitflag = FALSE;
    gflags &= ~0x4;

    // Changed: "n" keeps the editor running; "y" leaves.
    curbp->flags |= BUF_CHANGED;
    rec.keys.clear();
    rec.next = 0;
    feed("\x18\x03nz");
    editloop();
    EXPECT_EQ(text_of(curbp), "z\n");   // still editing after "n"
    eexitflag = FALSE;
    gflags &= ~0x4;
    rec.keys.clear();
    rec.next = 0;
    feed("\x18\x03y");
    int status = editloop();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(eexitflag);
    eexitflag = FALSE;

    // With an argument no question is asked and the value is the argument.
    rec.keys.clear();
    rec.next = 0;
    feed("\x1b" "3\x18\x03");
    EXPECT_EQ(editloop(), 3);
}

// ---- the command line ----

class CommandLineTest : public EditorTest {
protected:
    void run(std::vector<std::string> args) {
        args.insert(args.begin(), "velmora");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        dcline(static_cast<int>(argv.size()), argv.data(), TRUE);
    }
};

TEST_F(CommandLineTest, ViewAppliesToFollowingFilesOnly) {
    run({"-v", "a", "-c", "b"});
    Buffer *a = bfind("a", FALSE, 0);
    Buffer *b = bfind("b", FALSE, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->modes & MODE_VIEW);
    EXPECT_FALSE(b->modes & MODE_VIEW);
    EXPECT_STREQ(a->filename.data(), "a");
}

TEST_F(CommandLineTest, OversizedArgumentsAreCutOrRefused) {
    run({std::string(10000, 'f'), "-k" + std::string(1000, 'k'), "-i" + std::string(200, 'v'),
         "value", "g"});
    // The long name made no buffer; the key was cut to its field.
    int count = 0;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        ++count;
    EXPECT_EQ(count, 5);   // the three list buffers, "value" and "g" ("main" gave way)
    Buffer *g = bfind("g", FALSE, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->modes & MODE_CRYPT);
    // The key is kept enciphered, as set-encryption-key keeps it.
    std::array<char, NKEY> stored{};
    crypt_storekey(stored, std::string(127, 'k').c_str());
    EXPECT_STREQ(g->cryptkey.data(), stored.data());
    EXPECT_EQ(std::strlen(g->cryptkey.data()), 127u);
    EXPECT_NE(std::string(g->cryptkey.data()), std::string(127, 'k'));
    // An unknown variable does not consume the next argument.
    EXPECT_NE(bfind("value", FALSE, 0), nullptr);
}

TEST_F(CommandLineTest, LongPatternIsCutAndVariableOptionLastIsSafe) {
    run({"-s" + std::string(1000, 's'), "-ifoo"});
    EXPECT_EQ(std::string(pat.data()), std::string(127, 's'));
}

TEST_F(CommandLineTest, GotoAndSearchTogetherDoNeither) {
    run({"-g2", "-sabc", "x"});
    EXPECT_EQ(msg(), "[Can not search and goto at the same time!]");
}

TEST_F(CommandLineTest, PositionWithoutLineGoesToLineOne) {
    // No file is named, so "main" stays current and gets the goto.
    set_text("abcdef\nsecond\n");
    run({"-p3"});
    EXPECT_EQ(point_line(curwp), 1);
    EXPECT_EQ(curwp->dotpos, 2);
}

TEST_F(CommandLineTest, BogusGoto) {
    set_text("one\n");
    run({"-g0"});
    EXPECT_EQ(msg(), "[Bogus goto argument]");
}

}  // namespace
