// Mouse reports and bracketed paste of xterm-compatible terminals, decoded
// from a scripted byte source: the coded keys and positions they become,
// the reports that are dropped, and pastes that end, pause or never end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/mouse.h"
#include "headless.h"
#include "terminal/term.h"

namespace {

constexpr int PAUSE = -1;   // nothing within the sequence timeout
constexpr int ESC = 0x1b;

struct Script {
    std::vector<int> bytes;
    std::size_t next = 0;
    bool overrun = false;
};
Script script;

int fake_wait() {
    while (script.next < script.bytes.size() && script.bytes[script.next] == PAUSE)
        ++script.next;
    if (script.next >= script.bytes.size()) {
        script.overrun = true;
        return 'Z';
    }
    return script.bytes[script.next++];
}

int fake_nowait() {
    if (script.next >= script.bytes.size())
        return -1;
    return script.bytes[script.next++];
}

std::vector<int> bytes(std::string_view s) {
    std::vector<int> v;
    for (unsigned char c : s)
        v.push_back(c);
    return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class XtermKeysTest : public headless::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        keyreset();
        keysource = KeySource{fake_wait, fake_nowait};
        xtermkeys = TRUE;
        mousereport = TRUE;
        ttlines = 24;
        term.maxcols = 80;
    }
    void TearDown() override {
        keysource = KeySource{grabwait, grabnowait};
        keyreset();
        xtermkeys = mousereport = FALSE;
        ttlines = 0;
        EditorTest::TearDown();
    }
    // The entries handed out until the script is used up; each piece of
    // paste is noted in pieces.
    std::vector<int> play(const std::vector<int> &in) {
        script = Script{};
        script.bytes = in;
        pieces.clear();
        firsts.clear();
        std::vector<int> got;
        for (;;) {
            bool left = typahead() != 0;   // queued, or bytes to read again
            for (std::size_t i = script.next; i < script.bytes.size(); ++i)
                left = left || script.bytes[i] != PAUSE;
            if (!left)
                break;
            cook();
            if (script.overrun)
                break;
            for (; inbufh < inbuft; ++inbufh) {
                const int c = inbuf[static_cast<std::size_t>(inbufh)];
                got.push_back(c);
                if (c == KPASTE) {
                    pieces.emplace_back(pastebuf.data(), static_cast<std::size_t>(pastelen));
                    firsts.push_back(pastefirst);
                }
            }
            inbufh = inbuft = 0;
        }
        EXPECT_FALSE(script.overrun);
        return got;
    }
    std::vector<std::string> pieces;
    std::vector<int> firsts;
};

// A coded mouse key as the queue holds it: 0, flags, column, row, character.
std::vector<int> coded(int code, int col, int row) {
    return {0, code >> 8, col, row, code & 0xFF};
}

TEST_F(XtermKeysTest, ReportsBecomeMouseKeysWithPositions) {
    struct Case {
        const char *what;
        const char *report;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {"left press", "\x1b[<0;1;1M", coded(0x1061, 0, 0)},
        {"left release", "\x1b[<0;10;5m", coded(0x1062, 9, 4)},
        {"right press", "\x1b[<2;80;24M", coded(0x1065, 79, 23)},
        {"right release", "\x1b[<2;3;4m", coded(0x1066, 2, 3)},
        {"drag", "\x1b[<34;7;2M", coded(0x106D, 6, 1)},
        {"drag with shift", "\x1b[<36;7;2M", coded(0x306D, 6, 1)},
        {"drag with control", "\x1b[<48;7;2M", coded(0x116D, 6, 1)},
        {"a report then a key", "\x1b[<0;2;2Mx", coded(0x1061, 1, 1) + std::vector<int>{'x'}},
        // The wheel is queued though no binding names it.
        {"wheel up", "\x1b[<64;2;3M", coded(KMOUSE | MOUSE_WHEELUP, 1, 2)},
        {"wheel down with control", "\x1b[<81;2;3M", coded(KMOUSE | KCONTROL | MOUSE_WHEELDOWN, 1, 2)},
        {"X10 wheel down with shift", "\x1b[M\x65\x22\x23", coded(KMOUSE | KSHIFT | MOUSE_WHEELDOWN, 1, 2)},
        {"X10 left press", "\x1b[M\x20\x2a\x25", coded(0x1061, 9, 4)},
        {"X10 release", "\x1b[M\x23\x2a\x25", {}},
        {"urxvt right press", "\x1b[34;80;24M", coded(0x1065, 79, 23)},
        // Dropped: no command for the middle button, the sideways wheel,
        // places beyond the terminal, malformed reports.
        {"middle press", "\x1b[<1;2;2M", {}},
        {"wheel sideways", "\x1b[<66;2;2M", {}},
        {"wheel beyond the last row", "\x1b[<64;2;25M", {}},
        {"column 0", "\x1b[<0;0;2M", {}},
        {"beyond the last column", "\x1b[<0;81;2M", {}},
        {"beyond the last row", "\x1b[<0;2;25M", {}},
        {"huge number", "\x1b[<0;99999999999;2M", {}},
        {"missing field", "\x1b[<0;2M", {}},
        {"wrong final byte", "\x1b[<0;2;2Xy", {'y'}},
        {"control character inside", "\x1b[<0;2\x01", {0x01}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(bytes(c.report)), c.entries);
    }
    // Cut short by a pause: what came is dropped, what follows is a key.
    EXPECT_EQ(play(bytes("\x1b[<0;5") + std::vector<int>{PAUSE, 'q'}), std::vector<int>{'q'});
}

// With reporting off a report is dropped whole and quietly: none of its
// bytes is typed.
TEST_F(XtermKeysTest, ReportsAreDroppedWhenReportingIsOff) {
    mousereport = FALSE;
    EXPECT_EQ(play(bytes("\x1b[<0;1;1Mq\x1b[<64;1;1M\x1b[M !!r")), bytes("qr"));
    xtermkeys = FALSE;
    EXPECT_EQ(play(bytes("\x1b[200~ab")), bytes("ab"));
    EXPECT_EQ(headless::rec.beeps, 0);
}

TEST_F(XtermKeysTest, UnknownSequencesAreDroppedWhole) {
    addkey("\x1b[2~", 0x0843);
    addkey("\x1b[A", 0x0850);
    EXPECT_EQ(play(bytes("\x1b[2~\x1b[A\x1b[20xy")), (std::vector<int>{0x0843, 0x0850, 'y'}));
    EXPECT_EQ(headless::rec.beeps, 1);
}

TEST_F(XtermKeysTest, PasteArrivesWholeAndLiteral) {
    const std::string text = "a\x18\x03 \x1b[A\rb\tc\nd";
    EXPECT_EQ(play(bytes("\x1b[200~" + text + "\x1b[201~x")), (std::vector<int>{KPASTE, 'x'}));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], text);
    EXPECT_EQ(firsts[0], TRUE);
    EXPECT_EQ(inpaste, FALSE);
    // Something like the closing bracket, cut short by the real one.
    for (const char *inside : {"a\x1b[2", "\x1b", "x\x1b[20\x1b[2"}) {
        SCOPED_TRACE(inside);
        EXPECT_EQ(play(bytes(std::string("\x1b[200~") + inside + "\x1b[201~q")),
                  (std::vector<int>{KPASTE, 'q'}));
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0], inside);
        EXPECT_EQ(inpaste, FALSE);
    }
    // An end with no beginning is dropped; an empty paste gives nothing.
    EXPECT_EQ(play(bytes("\x1b[201~y\x1b[200~\x1b[201~z")), (std::vector<int>{'y', 'z'}));
}

TEST_F(XtermKeysTest, LongPasteComesInPiecesOfOnePaste) {
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < 3 * NPASTE; ++i)
        text += "line " + std::to_string(i) + "\r";
    const std::vector<int> got = play(bytes("\x1b[200~" + text + "\x1b[201~"));
    ASSERT_GE(got.size(), 4u);
    std::string joined;
    for (const std::string &p : pieces)
        joined += p;
    EXPECT_EQ(joined, text);
    EXPECT_EQ(firsts.front(), TRUE);
    for (std::size_t i = 1; i < firsts.size(); ++i)
        EXPECT_EQ(firsts[i], FALSE);
    EXPECT_EQ(got, std::vector<int>(pieces.size(), KPASTE));
}

TEST_F(XtermKeysTest, PasteWithoutItsEndEndsAtTheNextKeyAfterAPause) {
    // Text after the pause still belongs to the paste; the control key
    // ends it and is read as a key; the paste's text is all there.
    const std::vector<int> got =
        play(bytes("\x1b[200~abc") + std::vector<int>{PAUSE} + bytes("de\x18" "f"));
    EXPECT_EQ(got, (std::vector<int>{KPASTE, KPASTE, KPASTE, 0x18, 'f'}));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], "abcde");
    EXPECT_EQ(inpaste, FALSE);
    // The closing bracket split by a pause still closes it.
    EXPECT_EQ(play(bytes("\x1b[200~ab\x1b") + std::vector<int>{PAUSE} + bytes("[201~c")),
              (std::vector<int>{KPASTE, 'c'}));
    EXPECT_EQ(pieces[0], "ab");
    EXPECT_EQ(inpaste, FALSE);
    // A key sequence after the pause ends it too, and arrives whole.
    addkey("\x1b[A", 0x0850);
    EXPECT_EQ(play(bytes("\x1b[200~x") + std::vector<int>{PAUSE} + bytes("\x1b[Ay")),
              (std::vector<int>{KPASTE, 0x0850, 'y'}));
    EXPECT_EQ(pieces[0], "x");
}

}  // namespace
