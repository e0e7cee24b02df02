// Keyboard macros through the real command loop: recording, playing with
// counts, refusals while recording or playing, a macro that calls itself or
// fails part way, the abort key, and a recording that fills up.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "headless.h"
#include "macro/exec.h"
#include "terminal/term.h"

using namespace headless;

namespace {

std::string text() { return text_of(curbp); }

void play(const std::string &keys) {
    rec.keys.clear();
    rec.next = 0;
    feed(keys);
    run_loop();
}

class KbdMacroTest : public EditorTest {
protected:
    void TearDown() override {
        kbdmode = 0;
        kbdptr = kbdend = kbdrep = 0;
        EditorTest::TearDown();
    }
};

TEST_F(KbdMacroTest, RecordAndPlay) {
    struct Case {
        const char *keys;
        const char *text;
    };
    const Case cases[] = {
        {"\x18(abc\x18)\x15" "3\x18" "e", "abcabcabcabc\n"},
        {"\x18(ab\x18)\x18" "e", "abab\n"},
        {"\x18(ab\x18)\x15" "0\x18" "e", "ab\n"},           // 0 plays nothing
        {"\x18(ab\x18)\x1b-2\x18" "e", "ab\n"},             // nor a negative count
        {"\x18(\x15" "3z\x18)\x15" "2\x18" "e", "zzzzzzzzz\n"},   // the argument keys too
        {"\x18(\x18)\x15" "5\x18" "e" "q", "q\n"},          // only its own end keys
        // A failing command (backward-character at the start) does not
        // stop the playback.
        {"\x18(\x01\x02x\x18)\x15" "2\x18" "e", "xxx\n"},
        // The macro calls itself: refused while recording and while playing.
        {"\x18(a\x18" "e\x18)\x15" "2\x18" "e", "aaa\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        set_text("");
        play(c.keys);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(kbdmode, 0);
    }
}

// An incremental search ended by a command key gives that key back to the
// loop. Recorded, the key must be stored once; played, it must run once, in
// its place, and not again once the macro has ended.
TEST_F(KbdMacroTest, IncrementalSearchEndedByACommandKey) {
    struct Case {
        const char *start;
        const char *keys;
        const char *text;
    };
    const Case cases[] = {
        // Search, next-line, insert X; played twice more; then Y typed.
        {"ab1\nq\nab2\nr\nab3\ns\nt\n", "\x18(\x18sab\x0eX\x18)\x15" "2\x18" "eY",
         "ab1\nqX\nab2\nrX\nab3\nsXY\nt\n"},
        // The ending key a prefixed one (^X^O, delete the blank lines below).
        {"ab1\n\n\nab2\n\nab3\n\nz\n", "\x18(\x18sab\x18\x0fX\x18)\x18" "eY",
         "ab1\nXab2\nXYab3\n\nz\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        set_text(c.start);
        play(c.keys);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(kbdmode, 0);
    }
}

TEST_F(KbdMacroTest, RefusalsAndMessages) {
    EXPECT_EQ(ctlxrp(FALSE, 1), FALSE);
    EXPECT_EQ(std::string(lastmesg.data()), "%Macro not active");
    EXPECT_EQ(ctlxlp(FALSE, 1), TRUE);
    EXPECT_EQ(std::string(lastmesg.data()), "[Start macro]");
    EXPECT_EQ(kbdmode, 2);
    EXPECT_EQ(ctlxlp(FALSE, 1), FALSE);
    EXPECT_EQ(std::string(lastmesg.data()), "%Macro already active");
    EXPECT_EQ(ctlxe(FALSE, 1), FALSE);
    EXPECT_EQ(ctlxrp(FALSE, 1), TRUE);
    EXPECT_EQ(std::string(lastmesg.data()), "[End macro]");
    EXPECT_EQ(kbdmode, 0);
    // Playing: begin and execute refuse, end does nothing.
    EXPECT_EQ(ctlxe(TRUE, 2), TRUE);
    EXPECT_EQ(kbdmode, 1);
    EXPECT_EQ(kbdrep, 2);
    EXPECT_EQ(ctlxlp(FALSE, 1), FALSE);
    EXPECT_EQ(ctlxe(FALSE, 1), FALSE);
    EXPECT_EQ(ctlxrp(FALSE, 1), TRUE);
    EXPECT_EQ(kbdmode, 1);
    // An empty recording: the next read comes from the terminal.
    kbdend = 0;
    feed("k");
    EXPECT_EQ(tgetc(), 'k');
    EXPECT_EQ(kbdmode, 0);
}

TEST_F(KbdMacroTest, AbortEndsRecordingAndPlayback) {
    set_text("");
    // The abort key ends the recording and is its last key: a playback of
    // three passes stops at the end of the first.
    play("\x18(ab\x07");
    EXPECT_EQ(kbdmode, 0);
    EXPECT_EQ(kbdend, 3);
    play("\x15" "3\x18" "e" "c");
    EXPECT_EQ(text(), "ababc\n");
    EXPECT_EQ(std::string(lastmesg.data()), "[Aborted]");
}

// A key that a pop-up reads and gives back is the macro's: recorded once,
// played once in its place, and never run again after the playback (where
// it started the macro again, for ever: the repro of the runaway macro).
// Should the playback restart itself all the same, the look before each
// command ends it and says so, rather than the test hanging.
int looks = 0;
int counting() {
    if (++looks > 20000) {
        kbdmode = 0;
        kbdend = 0;
    }
    return FALSE;
}

TEST_F(KbdMacroTest, AKeyGivenBackByAPopUpStaysInTheMacro) {
    set_text("");
    ASSERT_EQ(docmd("bind-to-key end-macro ^\\"), TRUE);
    // C-x ( C-x C-b C-\ : the listing waits for a key, C-\ ends it and is
    // given back, and ends the recording.
    play("\x18(\x18\x02\x1c");
    EXPECT_EQ(kbdmode, 0);
    EXPECT_EQ(kbdend, 3);
    ASSERT_EQ(docmd("bind-to-key execute-macro ^\\"), TRUE);
    looks = 0;
    int (*const was)() = keywaiting;
    keywaiting = counting;
    play("\x1cz");
    keywaiting = was;
    EXPECT_LE(looks, 20000) << "the macro replayed itself";
    EXPECT_EQ(kbdmode, 0);
    EXPECT_EQ(text(), "z\n");   // the key after it is read, once
}

TEST_F(KbdMacroTest, TheAbortKeyTypedDuringAPlaybackStopsIt) {
    set_text("");
    play("\x18(ab\x18)");
    ASSERT_EQ(text(), "ab\n");
    int (*const was)() = keywaiting;
    keywaiting = [] { return TRUE; };
    // The abort key waits on the terminal while a million passes play:
    // the playback stops at the next look (every 64 keys) and the key runs.
    play("\x15" "1000000\x18" "e\x07");
    keywaiting = was;
    EXPECT_EQ(kbdmode, 0);
    EXPECT_LT(text().size(), 200u);
    EXPECT_EQ(std::string(lastmesg.data()), "[Aborted]");
}

TEST_F(KbdMacroTest, FullRecordingStopsWithABeep) {
    set_text("");
    const int beeps = rec.beeps;
    play("\x18(" + std::string(5000, 'x'));
    EXPECT_EQ(kbdmode, 0);
    EXPECT_EQ(kbdend, NKBDM - 1);
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_EQ(text(), std::string(5000, 'x') + "\n");   // the later keys still act
    play("\x18" "e");
    EXPECT_EQ(text(), std::string(5000 + NKBDM - 1, 'x') + "\n");
}

TEST_F(KbdMacroTest, PlaybackDrawsOnlyWhenItEnds) {
    set_text("");
    update(TRUE);
    kbdm[0] = 'a';
    kbdm[1] = 'b';
    kbdm[2] = 'c';
    kbdend = 3;
    ASSERT_EQ(ctlxe(TRUE, 3), TRUE);
    feed("q");
    const std::size_t before = rec.output.size();
    int played = 0;
    for (int c = tgetc(); c != 'q'; c = tgetc()) {
        execute(c, FALSE, 1);
        update(FALSE);
        ++played;
        EXPECT_EQ(rec.output.size(), before);
    }
    EXPECT_EQ(played, 9);
    EXPECT_EQ(kbdmode, 0);
    EXPECT_NE(rec.output.find("abcabcabc"), std::string::npos);
}

}  // namespace

namespace {

// Pasted pieces handed out in order, each as the key KPASTE with its text
// in pastebuf (what the terminal driver does with a bracketed paste);
// between pieces pastebuf is filled with junk, so that a macro played later
// can only insert what it recorded itself.
struct Pastes {
    std::vector<std::pair<std::string, bool>> pieces;   // text, first piece of its paste
    std::size_t next = 0;
};
Pastes pastes;

std::vector<int> keys_of(std::string_view s) { return std::vector<int>(s.begin(), s.end()); }

void play_with_pastes(const std::vector<int> &codes) {
    rec.keys.clear();
    rec.next = 0;
    feed_codes(codes);
    rec.onkey = [] {
        const char junk[] = "JUNK";
        std::memcpy(pastebuf.data(), junk, 4);
        pastelen = 4;
        pastefirst = TRUE;
        if (rec.next < rec.keys.size() && rec.keys[rec.next] == KPASTE &&
            pastes.next < pastes.pieces.size()) {
            const auto &[text, first] = pastes.pieces[pastes.next++];
            std::memcpy(pastebuf.data(), text.data(), text.size());
            pastelen = static_cast<int>(text.size());
            pastefirst = first ? TRUE : FALSE;
        }
    };
    run_loop();
    rec.onkey = nullptr;
}

std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST_F(KbdMacroTest, PastedTextIsRecordedAndPlayedBack) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, bool>> pieces;
        std::vector<int> codes;
        const char *text;
    };
    const std::vector<int> start = keys_of("\x18(");
    const std::vector<int> end = keys_of("\x18)");
    const Case cases[] = {
        {"a paste between typed keys, control characters literal",
         {{"one\x18\x03\ttwo\r", true}},
         cat({start, keys_of("a"), {KPASTE}, keys_of("b"), end, keys_of("\x18" "e")}),
         "aone\x18\x03\ttwo\nbaone\x18\x03\ttwo\nb\n"},
        {"a paste in two pieces, played twice",
         {{"x-", true}, {"y", false}},
         cat({start, {KPASTE, KPASTE}, end, keys_of("\x15" "2\x18" "e")}),
         "x-yx-yx-y\n"},
        {"a paste into a search prompt",
         {{"ne", true}},
         cat({keys_of("one two one\x01"), start, keys_of("\x13"), {KPASTE}, keys_of("\x1bX"), end,
              keys_of("\x18" "e")}),
         "oneX two oneX\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("");
        pastes = Pastes{c.pieces, 0};
        play_with_pastes(c.codes);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(kbdmode, 0);
    }
}

// A paste that does not fit in what is left of the recording ends it, with
// a beep, before the paste; the paste itself still goes in.
TEST_F(KbdMacroTest, APasteTooLongForTheRecordingEndsIt) {
    set_text("");
    const int beeps = rec.beeps;
    pastes = Pastes{{{std::string(NKBDM, 'p'), true}}, 0};
    play_with_pastes(cat({keys_of("\x18(ab"), {KPASTE}, keys_of("c\x18" "e")}));
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_EQ(text(), "ab" + std::string(NKBDM, 'p') + "cab\n");
}
