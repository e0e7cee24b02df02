// Reading keys and replies: key codes, yes/no questions, the editing keys of
// a reply with their echo, completion of command, buffer and file names, and
// the search prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "display/display.h"
#include "display/window.h"
#include "headless.h"
#include "terminal/dirs.h"
#include "terminal/term.h"
#include "text/buffer.h"

using namespace headless;

namespace {

// Scripted key codes take the place of a terminal here. script() resets the shared recorder rec
// and queues codes, the input function under test reads them, and the case then checks its result,
// the message line, the beeps, the output and how far rec.next has moved. Display switches such as
// discmd, disinp and popflag are globals that a case sets before it calls the editor. Completion
// cases go through run_cases() or ask(), which remove the previous "[Completion list]" buffer
// first, so that finding one afterwards says something about the current case alone.
std::string msg() { return lastmesg.data(); }

// The lines of a buffer, or "<none>" when it does not exist.
std::vector<std::string> lines_of(const char *bname) {
    std::vector<std::string> out;
    const Buffer *bp = bfind(bname, FALSE, 0);
    if (bp == nullptr)
        return {"<none>"};
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(lp->text(), static_cast<std::size_t>(lp->length));
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Starts each case with a fresh script.
void script(const std::vector<int> &codes) {
    // The keys and the read position are reset together, or rec.next would point into the old
    // script. The beep count is not reset, which is why cases compare it with a value saved
    // beforehand.
    rec.keys.clear();
    rec.next = 0;
    rec.output.clear();
    feed_codes(codes);
}

void script(std::string_view keys) {
    // Naming the vector type picks the other overload, since a bare {} would fit both. The keys
    // are then appended with feed(), so a test can lengthen the same script with further feed()
    // calls.
    script(std::vector<int>{});
    feed(keys);
}

class InputTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Listings go into a window (no pop-up waiting for a key), where the
        // tests read them.
        popflag = FALSE;
    }
};

// ---- Keys ----

TEST_F(InputTest, GetkeyFoldsControlCharactersAndReadsCodedKeys) {
    struct Case {
        std::vector<int> entries;
        int key;
    };
    // An entry of 0 announces a coded key: the next entry is its high byte and the one after it
    // the low byte. So {0, 1, 32} gives 1 * 256 + 32 = 0x0120. The low byte is folded as a typed
    // key would be: 5 after the shifted function flags becomes KCONTROL | 'E' under those flags.
    const Case cases[] = {
        {{'a'}, 'a'},
        {{1}, KCONTROL | 'A'},
        {{13}, KCONTROL | 'M'},
        {{27}, KCONTROL | '['},
        {{127}, KCONTROL | '?'},
        {{0xE9}, 0xE9},
        {{0, 1, 32}, 0x0120},                      // the coded NUL
        {{0x0831}, KFUNC | '1'},                   // a translated function key
        {{0, KFUNC >> 8, 'x'}, KFUNC | 'x'},
        {{0, (KFUNC | KSHIFT) >> 8, 5}, KFUNC | KSHIFT | KCONTROL | 'E'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        script(c.entries);
        EXPECT_EQ(getkey(), c.key);
        // Every entry must be used up, since one left over from a coded key would be read as a key
        // of its own.
        EXPECT_EQ(rec.next, c.entries.size());
    }
    char text[32];
    EXPECT_STREQ(cmdstr(0x0120, text), "^@");
}

TEST_F(InputTest, MouseCodeCarriesItsPosition) {
    // A mouse code has two more entries than other coded keys: the column and the row come between
    // the high byte and the low one. Here 12 and 7 go to xpos and ypos, 'a' completes the key, and
    // 'b' is the next ordinary key.
    script(std::vector<int>{0, KMOUSE >> 8, 12, 7, 'a', 'b'});
    EXPECT_EQ(getkey(), KMOUSE | 'a');
    EXPECT_EQ(xpos, 12);
    EXPECT_EQ(ypos, 7);
    EXPECT_EQ(getkey(), 'b');
    EXPECT_EQ(lastkey, 'b');
}

TEST_F(InputTest, RawAndExtendedFormsRoundTrip) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const int e = ctoec(c);
        EXPECT_EQ(ectoc(e), c);
        // The control flag belongs to exactly 33 codes, 0 to 31 and 127. NUL is among them, as its
        // form 0x0120 carries the flag too.
        EXPECT_EQ((e & KCONTROL) != 0, c < 32 || c == 127);
    }
    EXPECT_EQ(ctoec(0), 0x0120);
    // Going back to the raw form drops the function flag but keeps the meta flag. A control letter
    // under meta is folded on its own, so 'A' becomes 1 and KMETA stays.
    EXPECT_EQ(ectoc(KFUNC | '1'), '1');
    EXPECT_EQ(ectoc(KMETA | 'x'), KMETA | 'x');
    EXPECT_EQ(ectoc(KMETA | KCONTROL | 'A'), KMETA | 1);
}

TEST_F(InputTest, PushedBackKeyComesFirst) {
    script("a");
    // The pushed-back key needs both variables: charpending holds it and cpending says that it
    // counts. It is handed out once, after which reading goes on with the script, and lastkey
    // follows in both cases.
    cpending = TRUE;
    charpending = 'z';
    EXPECT_EQ(tgetc(), 'z');
    EXPECT_EQ(lastkey, 'z');
    EXPECT_EQ(tgetc(), 'a');
    EXPECT_EQ(lastkey, 'a');
}

TEST_F(InputTest, GetcmdCombinesPrefixes) {
    struct Case {
        const char *keys;
        int key;
    };
    // A letter after a prefix is folded to upper case, while a key without a prefix keeps its
    // case. A control key keeps its own flag beside the prefix. Some literals are split because a
    // hex escape would otherwise swallow a following digit or a letter from a to f.
    const Case cases[] = {
        {"q", 'q'},
        {"\x1bx", KMETA | 'X'},
        {"\x1b" "5", KMETA | '5'},
        {"\x18" "b", KCTLX | 'B'},
        {"\x18\x06", KCTLX | KCONTROL | 'F'},
        {"\x1b\x0e", KMETA | KCONTROL | 'N'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        script(c.keys);
        EXPECT_EQ(getcmd(), c.key);
    }
}

TEST_F(InputTest, YesNoQuestion) {
    struct Case {
        const char *keys;
        int status;
    };
    // Only y and Y mean yes; Return and other keys count as no, and the abort key has a status of
    // its own.
    const Case cases[] = {
        {"y", TRUE}, {"Y", TRUE}, {"n", FALSE}, {"N", FALSE}, {"q", FALSE},
        {"\r", FALSE}, {"\x1by", FALSE},   // a meta key has flags: no
        {"\x07", ABORT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        script(c.keys);
        // Emptying the message first makes sure the text compared below was written by this
        // question and not by the case before.
        lastmesg.fill('\0');
        const int beeps = rec.beeps;
        EXPECT_EQ(mlyesno("Discard changes"), c.status);
        EXPECT_EQ(msg(), "Discard changes [y/n]? ");   // no "[Aborted]"
        EXPECT_EQ(rec.beeps, beeps);
        EXPECT_EQ(rec.next, rec.keys.size());
    }
}

// The answers stay in view: the question is cut to the message field (127
// bytes) and to the terminal's line, whose last column is never written.
TEST_F(InputTest, YesNoQuestionKeepsItsEndOnALongPrompt) {
    struct Case {
        int cols;
        std::string prompt;
        std::size_t shown;
    };
    const std::string lock =
        "File in use by someone@a-rather-long-host-name at Sun Jan  3 08:20:00 2027 "
        "(no longer running), overide";
    // The suffix " [y/n]? " takes 8 of the bytes shown. With 80 columns 79 can be used, leaving 71
    // for the prompt; with 200 the 127-byte field decides and leaves 119. The lock message has 103
    // bytes, so at 132 columns it is shown whole.
    const Case cases[] = {
        {80, std::string(300, 'p'), 79},
        {200, std::string(300, 'p'), 127},
        {80, lock, 79},
        {132, lock, lock.size() + 8},
        {19, "a\x01question", 17},   // ^A takes two columns: 9 bytes fill the 10 left
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns: " + c.prompt.substr(0, 20));
        // The width is fixed when the editor starts, so each case starts it again with its own.
        start_editor(24, c.cols);
        const std::string &prompt = c.prompt;
        script("y");
        EXPECT_EQ(mlyesno(prompt.c_str()), TRUE);
        const std::string shown = msg();
        EXPECT_EQ(shown.size(), c.shown);
        EXPECT_EQ(shown.substr(shown.size() - 8), " [y/n]? ");
        // What remains of the prompt must be its beginning: the cut falls just before the suffix.
        EXPECT_EQ(shown.substr(0, shown.size() - 8), prompt.substr(0, shown.size() - 8));
    }
}

// ---- Replies ----

TEST_F(InputTest, ReplyEditingKeys) {
    // Terminators are given in the folded form that getkey() returns, while the scripts below hold
    // raw codes such as 27 and 13.
    constexpr int ESC = KCONTROL | '[';
    constexpr int RET = KCONTROL | 'M';
    struct Case {
        const char *name;
        std::vector<int> keys;
        int size;
        int terminator;
        std::string text;
        int status;
    };
    // The size includes the closing NUL, so a field of 5 keeps four characters and drops further
    // ones without ending the reply. Code 17 quotes the next key, which is then stored even if it
    // would end, abort or edit the reply. Code 11 ends the reply at once with an empty text but
    // status TRUE, which tells it apart from a bare Return with FALSE.
    const Case cases[] = {
        {"plain", {'a', 'b', 'c', 13}, 64, RET, "abc", TRUE},
        {"empty", {13}, 64, RET, "", FALSE},
        {"kill line", {'a', 'b', 11}, 64, RET, "", TRUE},
        {"delete", {'a', 'b', 127, 'c', 13}, 64, RET, "ac", TRUE},
        {"backspace past the start", {'a', 8, 8, 8, 'x', 13}, 64, RET, "x", TRUE},
        {"rub out all", {'a', 'b', 'c', 21, 'd', 13}, 64, RET, "d", TRUE},
        {"rub out to nothing", {'a', 21, 13}, 64, RET, "", FALSE},
        {"quoted return", {'a', 17, 13, 13}, 64, RET, "a\r", TRUE},
        {"quoted abort", {'a', 17, 7, 13}, 64, RET, "a\x07", TRUE},
        {"quoted quote", {17, 17, 13}, 64, RET, "\x11", TRUE},
        {"quoted delete", {17, 127, 13}, 64, RET, "\x7f", TRUE},
        {"control character", {'a', 1, 13}, 64, RET, "a\x01", TRUE},
        {"escape", {27, 13}, 64, RET, "\x1b", TRUE},
        {"function key ignored", {'a', KFUNC | '1', 13}, 64, RET, "a", TRUE},
        {"quoted function key", {17, KFUNC | '1', 13}, 64, RET, "FN1", TRUE},
        {"quoted coded key", {17, 0, (KFUNC | KSHIFT) >> 8, '2', 13}, 64, RET, "S-FN2", TRUE},
        {"meta code gives its letter", {KMETA | 'x', 13}, 64, RET, "x", TRUE},
        {"escape ends, return kept", {'a', 'b', 13, 'c', 27}, 64, ESC, "ab\rc", TRUE},
        {"cut to the field", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 13}, 5, RET, "abcd", TRUE},
        {"full field takes deletes", {'a', 'b', 'c', 'd', 'e', 127, 'z', 13}, 5, RET, "abcz", TRUE},
        {"function text cut", {'a', 17, KFUNC | '1', 13}, 3, RET, "aF", TRUE},
        {"field of one", {'a', 'b', 13}, 1, RET, "", FALSE},
        {"field of two", {'a', 'b', 13}, 2, RET, "a", TRUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.keys);
        std::array<char, 80> buf;
        // The array is larger than any field tested and filled with a marker, so a write beyond
        // c.size shows up in the loop below.
        buf.fill('Z');
        EXPECT_EQ(getstring(buf.data(), c.size, c.terminator), c.status);
        EXPECT_EQ(std::string(buf.data()), c.text);
        for (std::size_t i = static_cast<std::size_t>(c.size); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 'Z') << "written past the field at " << i;
        EXPECT_EQ(rec.next, rec.keys.size());
    }
}

TEST_F(InputTest, AbortedReply) {
    // Reading stops at the abort key, the third entry, and "cd" stays in the script. Unlike the
    // yes/no question, an aborted reply beeps and replaces the prompt with a message.
    script("ab\x07" "cd");
    char buf[16];
    const int beeps = rec.beeps;
    EXPECT_EQ(mlreply("Name: ", buf, sizeof buf), ABORT);
    EXPECT_EQ(msg(), "[Aborted]");
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_EQ(rec.next, 3u);
}

TEST_F(InputTest, ReplyEchoAndRubOut) {
    script("ab\x11\r\x01");   // a, b, a quoted carriage return, control-A
    char buf[32];
    feed("\x7f");   // rubs out ^A: two columns
    feed("\x7f");   // rubs out <NL>: four columns
    feed("c\r");
    EXPECT_EQ(mlreply("P: ", buf, sizeof buf), TRUE);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(msg(), "P: abc");
    const std::string &out = rec.output;
    const std::size_t typed = out.find("ab<NL>");
    ASSERT_NE(typed, std::string::npos);
    // The three lengths are the parts of the expected output: 8 for the echo "ab<NL>^A", 6 for
    // rubbing out ^A one column at a time, and 12 for <NL>, whose four columns go as two single
    // steps and one double step.
    EXPECT_EQ(out.substr(typed, 8 + 6 + 12),
              std::string("ab<NL>^A") + "\b \b\b \b" + "\b \b\b \b\b\b  \b\b");
    EXPECT_EQ(out.substr(typed + 26, 1), "c");
}

TEST_F(InputTest, NoEchoWithDisinpOff) {
    disinp = FALSE;
    script("xyz\x7fw\r");
    char buf[32];
    EXPECT_EQ(mlreply("P: ", buf, sizeof buf), TRUE);
    EXPECT_STREQ(buf, "xyw");
    // The search starts behind the prompt, which is still drawn because only the echo is switched
    // off. A backspace in the output would mean that the delete key had been echoed.
    const std::string after = rec.output.substr(rec.output.find("P: ") + 3);
    EXPECT_EQ(after.find_first_of("xyzw\b"), std::string::npos) << after;
}

TEST_F(InputTest, ReplyNeverWritesPastTheLastColumn) {
    start_editor(24, 12);
    script("abcdefghijkl");
    feed("\x7f\x7f\x7f\x7f\x7f\r");
    char buf[32];
    EXPECT_EQ(mlreply("P: ", buf, sizeof buf), TRUE);
    // All twelve letters were stored although only eight were drawn; five deletes leave seven.
    EXPECT_STREQ(buf, "abcdefg");
    // Columns 3 to 10 take the first eight letters; column 11, the last, is
    // never written, nor anything beyond. Of the five rubbed out, only the
    // one in column 10 was on the screen.
    const std::string after = rec.output.substr(rec.output.find("abcdefgh"));
    EXPECT_EQ(after.substr(0, 8 + 3), "abcdefgh\b \b");
    EXPECT_EQ(after.substr(11, 1), "\x1b");   // then the message line is erased
}

TEST_F(InputTest, MlreplyWithDiscmdOffShowsNoPrompt) {
    discmd = FALSE;
    script("ok\r");
    char buf[8];
    EXPECT_EQ(mlreply("Hidden: ", buf, sizeof buf), TRUE);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(rec.output.find("Hidden"), std::string::npos);
    // The prompt is missing but the cursor is still placed, so the echo begins in the first
    // column. The positioning sequence takes 7 bytes and "ok" the other 2.
    EXPECT_EQ(rec.output.substr(0, 9), "\x1b[24;1Hok");
}

// ---- Command names ----

using L = std::vector<std::string>;

// One completion dialogue and what it must leave behind. For the list, no value means that the
// buffer was never made, while an empty vector means that it was made and found no candidates.
struct CompCase {
    const char *name;
    const char *keys;
    const char *result;        // nullptr: aborted
    std::size_t used;          // keys read (0: all)
    int beeps;
    std::optional<std::vector<std::string>> list;   // "[Completion list]"; none: not made
};

// Runs each case through complete() with the same type, default and field size. The cases share
// one editor, so the listing of the case before is removed first.
void run_cases(const std::vector<CompCase> &cases, int type, const char *defval, int maxlen) {
    for (const CompCase &c : cases) {
        SCOPED_TRACE(c.name);
        Buffer *old = bfind("[Completion list]", FALSE, 0);
        if (old != nullptr) {
            if (old->windows > 0) {   // the last listing is still in its window
                // The listing must be out of every window before its buffer is deleted, so the
                // other windows are closed first.
                ASSERT_EQ(onlywind(FALSE, 1), TRUE);
            }
            ASSERT_EQ(zotbuf(old), TRUE);
        }
        script(c.keys);
        // A prompt that should have ended by itself reads this key and returns nullptr, so the
        // case fails instead of waiting for input.
        feed("\x07");   // ends a prompt left waiting
        const int beeps = rec.beeps;
        const char *got = complete("Prompt", defval, type, maxlen);
        if (c.result == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.result);
        }
        // The final abort key is not counted: a correct prompt ends before it. Cases with their
        // own count leave typed keys unread as well, which shows that completion ended the prompt
        // without a Return.
        EXPECT_EQ(rec.next, c.used != 0 ? c.used : rec.keys.size() - 1);
        EXPECT_EQ(rec.beeps - beeps, c.beeps);
        if (!c.list) {
            EXPECT_EQ(bfind("[Completion list]", FALSE, 0), nullptr);
        } else {
            EXPECT_EQ(lines_of("[Completion list]"), *c.list);
        }
    }
}

TEST_F(InputTest, CommandNameCompletion) {
    // Space, Tab and Escape extend the reply as far as all candidates agree, and a single
    // candidate ends the prompt at once. If several remain they are listed and the prompt goes on:
    // "sea" becomes "search-" and waits for Return. A question mark lists without ending the
    // prompt. A name that is complete but also begins another, such as "yank", still needs Return.
    const std::vector<CompCase> cases = {
        {"extends and lists", "sea \r", "search-", 0, 0, L{"search-forward", "search-reverse"}},
        {"unique at once", "quick-e\tZZ", "quick-exit", 8, 0, std::nullopt},
        {"escape completes too", "forward-c\x1bZ", "forward-character", 10, 0, std::nullopt},
        {"a name that others extend", "yank \r", "yank", 0, 0, L{"yank", "yank-pop"}},
        {"no candidate beeps", "zzz \r", "zzz", 0, 1, L{}},
        {"listing with ?", "set-?\r", "set-", 0, 0, L{"set-encryption-key", "set-mark"}},
        {"rub out", "sex\x7f" "a\x08" "a\t\r", "search-", 0, 0,
         L{"search-forward", "search-reverse"}},
        {"rub out all", "abc\x15quick-\t", "quick-exit", 0, 0, std::nullopt},
        {"control keys ignored", "qu\x01it\r", "quit", 0, 0, std::nullopt},
        {"empty reply", "\r", "", 0, 0, std::nullopt},
        {"abort", "quick-\x07", nullptr, 7, 1, std::nullopt},
    };
    run_cases(cases, CMP_COMMAND, nullptr, NSTRING);
}

TEST_F(InputTest, CommandPromptShowsTheReplyAgainAfterAListing) {
    script("sea ");
    feed("\r");
    EXPECT_STREQ(complete(": ", nullptr, CMP_COMMAND, NSTRING), "search-");
    // The message line holds the prompt and the extended reply, not the three letters typed.
    EXPECT_EQ(msg(), ": search-");
}

TEST_F(InputTest, CompletionReplyIsCutToItsField) {
    script("abcdefgh\r");
    const int beeps = rec.beeps;
    // A field of 5 holds four letters and the NUL; the surplus letters are dropped without a beep.
    EXPECT_STREQ(complete("Prompt", nullptr, CMP_COMMAND, 5), "abcd");
    EXPECT_EQ(rec.beeps, beeps);
    // Completion stops at the field too: "search-" needs 7 characters.
    script("sea \r");
    EXPECT_STREQ(complete("Prompt", nullptr, CMP_COMMAND, 6), "searc");
}

TEST_F(InputTest, GetnameFindsTheCommand) {
    // Tab makes the name unique and ends the prompt, and getname() returns the command's function.
    // An ambiguous name and an abort both give nullptr, so the caller can't tell them apart by the
    // result.
    script("quick-e\t");
    EXPECT_EQ(getname(": "), quickexit);
    script("search-\r");
    EXPECT_EQ(getname(": "), nullptr);
    script("\x07");
    EXPECT_EQ(getname(": "), nullptr);
}

// ---- Buffer names ----

TEST_F(InputTest, BufferNameCompletion) {
    for (const char *name : {"alpha", "alpine", "beta"})
        ASSERT_NE(bfind(name, TRUE, 0), nullptr);
    // The invisible buffer is there to show that the flag does not keep a name out of completion
    // or out of the list.
    ASSERT_NE(bfind("[hidden]", TRUE, BUF_INVISIBLE), nullptr);
    // Return takes the reply as typed: "be" is not extended to "beta", and only an empty reply is
    // replaced by the default. That is why "?" followed by Return gives "main" after the listing.
    const std::vector<CompCase> cases = {
        {"unique", "b\tZ", "beta", 2, 0, std::nullopt},
        {"ambiguous", "al \r", "alp", 0, 0, L{"alpha", "alpine"}},
        {"exact and unique", "alpha ", "alpha", 0, 0, std::nullopt},
        {"invisible ones count", "[h\t", "[hidden]", 0, 0, std::nullopt},
        // The list buffer is made before it is filled, so it lists itself.
        {"list everything", "?\r", "main", 0, 0,
         L{"[Buffers]", "[Completion list]", "[Screens]", "[Undos]",
           "[hidden]", "alpha", "alpine", "beta", "main"}},
        {"default on return", "\r", "main", 0, 0, std::nullopt},
        {"typed beats default", "be\r", "be", 0, 0, std::nullopt},
        {"no match", "q\t\r", "q", 0, 1, L{}},
    };
    run_cases(cases, CMP_BUFFER, "main", NBUFN);
    script("be\r");
    EXPECT_STREQ(complete("Use buffer", "main", CMP_BUFFER, NBUFN), "be");
    EXPECT_EQ(msg(), "Use buffer[main]: be");
}

TEST_F(InputTest, GetcbufCreatesOrFinds) {
    Buffer *other = bfind("other", TRUE, 0);
    script("oth\t");
    // Completing to an existing name must return that very buffer, not a new one.
    EXPECT_EQ(getcbuf("Use buffer", "main", TRUE), other);
    script("fresh\r");
    // With the last argument FALSE an unknown name gives nullptr; the same reply with TRUE makes
    // the buffer.
    Buffer *bp = getcbuf("Use buffer", "main", FALSE);
    EXPECT_EQ(bp, nullptr);
    script("fresh\r");
    bp = getcbuf("Use buffer", "main", TRUE);
    ASSERT_NE(bp, nullptr);
    EXPECT_STREQ(bp->name.data(), "fresh");
    script("\x07");
    EXPECT_EQ(getcbuf("Use buffer", "main", TRUE), nullptr);
}

// ---- File names ----

// A temporary directory holding the subdirectory src (x.c and y.c), the
// files srv.c and unique.txt, a pipe and a dangling link; HOME and the
// working directory are put back afterwards.
class FileCompletionTest : public InputTest {
protected:
    std::string dir;
    std::string oldhome;
    // Tells a HOME that was not set from one that was empty, so that TearDown() can restore
    // either.
    bool hadhome = false;
    std::array<char, 4096> oldcwd{};

    void SetUp() override {
        InputTest::SetUp();
        // mkdtemp() replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/velmora-input-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(mkdir((dir + "/src").c_str(), 0755), 0);
        for (const char *f : {"/src/x.c", "/src/y.c", "/srv.c", "/unique.txt"})
            touch(dir + f);
        // The three z entries probe the scan: a pipe and a link to nothing must be left out, and a
        // link to a directory must be treated as a directory.
        ASSERT_EQ(mkfifo((dir + "/zpipe").c_str(), 0644), 0);
        ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/zlink").c_str()), 0);
        ASSERT_EQ(symlink((dir + "/src").c_str(), (dir + "/zdir").c_str()), 0);
        if (const char *h = std::getenv("HOME")) {
            oldhome = h;
            hadhome = true;
        }
        ASSERT_NE(getcwd(oldcwd.data(), oldcwd.size()), nullptr);
    }
    void TearDown() override {
        if (hadhome)
            setenv("HOME", oldhome.c_str(), 1);
        else
            unsetenv("HOME");
        // The old working directory is restored before the tree is removed, so the process is not
        // left standing in a deleted directory.
        EXPECT_EQ(chdir(oldcwd.data()), 0);
        // rmdir() only removes empty directories, so their contents go first. unlink() on zdir
        // removes the link and leaves src alone.
        for (const char *f : {"/src/x.c", "/src/y.c", "/srv.c", "/unique.txt", "/zpipe",
                              "/zlink", "/zdir"})
            unlink((dir + f).c_str());
        rmdir((dir + "/src").c_str());
        rmdir(dir.c_str());
        InputTest::TearDown();
    }
    static void touch(const std::string &path) {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        // An ASSERT may only be used in a function returning void. On failure it leaves touch()
        // but not the SetUp() that called it.
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // Completes keys as a file name; the list afterwards, sorted.
    std::string ask(const std::string &keys, std::vector<std::string> *list = nullptr) {
        Buffer *old = bfind("[Completion list]", FALSE, 0);
        // The same removal as in run_cases(), but with EXPECT, because a function that returns a
        // string can't use ASSERT.
        if (old != nullptr) {
            if (old->windows > 0) {   // the last listing is still in its window
                EXPECT_EQ(onlywind(FALSE, 1), TRUE);
            }
            EXPECT_EQ(zotbuf(old), TRUE);
        }
        script(keys);
        feed("\x07");
        const char *got = complete("Find file", nullptr, CMP_FILENAME, NFILEN);
        if (list != nullptr)
            *list = sorted(lines_of("[Completion list]"));
        return got != nullptr ? got : "<aborted>";
    }
};

TEST_F(FileCompletionTest, DirectoryScanListsWhatCanBeOpened) {
    // A set is used because the order of directory entries is not fixed. Directories come back
    // with a closing slash, "." and ".." among them.
    std::set<std::string> seen;
    for (const char *fp = getffile((dir + "/").c_str()); fp != nullptr; fp = getnfile())
        seen.insert(fp);
    const std::set<std::string> want = {dir + "/./", dir + "/../", dir + "/src/", dir + "/srv.c",
                                        dir + "/unique.txt", dir + "/zdir/"};
    EXPECT_EQ(seen, want);   // no pipe, no dangling link
    // A scan may start from the name an earlier scan returned.
    const char *first = getffile((dir + "/src/").c_str());
    ASSERT_NE(first, nullptr);
    const char *again = getffile(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again).rfind(dir + "/src/", 0), 0u) << again;
    EXPECT_EQ(getffile((dir + "/nosuchdir/x").c_str()), nullptr);
    // NFILEN characters leave no room for the closing NUL, and the scan refuses such a name.
    const std::string toolong(NFILEN, 'a');
    EXPECT_EQ(getffile(toolong.c_str()), nullptr);
}

TEST_F(FileCompletionTest, CompletesInTheDirectory) {
    std::vector<std::string> list;
    EXPECT_EQ(ask(dir + "/sr \r", &list), dir + "/sr");
    EXPECT_EQ(list, (std::vector<std::string>{dir + "/src/", dir + "/srv.c"}));
    // A directory as the single match does not end the prompt: the slash is added and the contents
    // are listed, and Return then accepts the directory. In the sorted list "../" comes before
    // "./" because '.' sorts below '/'.
    EXPECT_EQ(ask(dir + "/src \r", &list), dir + "/src/");
    EXPECT_EQ(list, (std::vector<std::string>{dir + "/src/../", dir + "/src/./", dir + "/src/x.c",
                                              dir + "/src/y.c"}));
    EXPECT_EQ(ask(dir + "/un\t", &list), dir + "/unique.txt");
    EXPECT_EQ(ask(dir + "/src/x\t"), dir + "/src/x.c");
    EXPECT_EQ(ask(dir + "/srv.c "), dir + "/srv.c");
    EXPECT_EQ(ask(dir + "/zd\t\r", &list), dir + "/zdir/");
    const int beeps = rec.beeps;
    EXPECT_EQ(ask(dir + "/nope\t\r", &list), dir + "/nope");
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_EQ(list, std::vector<std::string>{});
}

TEST_F(FileCompletionTest, CompletesInTheWorkingDirectory) {
    // With no directory typed, candidates are looked up in the working directory and listed
    // without a path in front.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::vector<std::string> list;
    EXPECT_EQ(ask("sr \r", &list), "sr");
    EXPECT_EQ(list, (std::vector<std::string>{"src/", "srv.c"}));
    EXPECT_EQ(ask("u\t"), "unique.txt");
}

TEST_F(FileCompletionTest, HomeAndVariableExpansion) {
    setenv("HOME", dir.c_str(), 1);
    setenv("VELMORA_TEST_DIR", (dir + "/src/").c_str(), 1);
    unsetenv("VELMORA_NO_SUCH_VAR");
    const passwd *me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    std::string myhome = me->pw_dir;
    // The password entry may or may not end in a slash, while the expanded reply has exactly one
    // there.
    if (myhome.empty() || myhome.back() != '/')
        myhome += '/';
    // An unknown user is looked for beside HOME: the last component of HOME is replaced by the
    // name. With HOME as /tmp/d, the parent is "/tmp/".
    const std::string parent = dir.substr(0, dir.rfind('/') + 1);
    struct Case {
        std::string keys;
        std::string result;
    };
    // The slash after the name triggers the expansion, and the result becomes ordinary reply text.
    // In the last case the three deletes therefore remove the x, the slash and the final character
    // of the directory. A variable that is not set expands to nothing, leaving just the slash.
    const Case cases[] = {
        {"~/\r", dir + "/"},
        {"~/un\t", dir + "/unique.txt"},
        {"$HOME/un\t", dir + "/unique.txt"},
        {"$VELMORA_TEST_DIR/y\t", dir + "/src/y.c"},   // already ends in "/"
        {"$VELMORA_NO_SUCH_VAR/\r", "/"},
        {"~" + std::string(me->pw_name) + "/\r", myhome},
        {"~velmora_no_such_user/\r", parent + "velmora_no_such_user/"},
        {"a~/\r", "a~/"},      // only at the start
        {"$/\r", "$/"},        // a name is needed
        {"~/x\x7f\x7f\x7f\r", dir.substr(0, dir.size() - 1)},   // the expansion rubs out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(ask(c.keys), c.result);
    }
    unsetenv("HOME");
    // Without HOME there is nothing to put in, and the reply stays as typed.
    EXPECT_EQ(ask("~/\r"), "~/");
}

TEST_F(FileCompletionTest, ExpansionThatDoesNotFitIsRefused) {
    setenv("HOME", dir.c_str(), 1);
    script("~/\r");
    const int beeps = rec.beeps;
    // A field of 8 can't hold the directory name. The slash that asked for the expansion is
    // refused with one beep, and "~" remains.
    EXPECT_STREQ(complete("Find file", nullptr, CMP_FILENAME, 8), "~");
    EXPECT_EQ(rec.beeps, beeps + 1);
}

TEST_F(FileCompletionTest, DefaultIsTheCurrentFileName) {
    setfield(curbp->filename, "notes.txt");
    script("\r");
    EXPECT_STREQ(gtfilename("Find file"), "notes.txt");
    EXPECT_EQ(msg(), "Find file[notes.txt]: ");
    // With no file name there is no default: the brackets vanish from the prompt and Return gives
    // an empty string.
    curbp->filename[0] = '\0';
    script("\r");
    EXPECT_STREQ(gtfilename("Find file"), "");
    EXPECT_EQ(msg(), "Find file: ");
}

// ---- Search prompts and echo ----

TEST_F(InputTest, SearchPrompt) {
    struct Case {
        const char *dflt;
        int terminator;
        std::string shown;
    };
    const std::string longdef(100, 'd');
    // The terminator is shown by name after the default, and an empty default is left out just
    // like a null one. The long default is cut to 62 characters and marked with "$".
    const Case cases[] = {
        {"abc", KCONTROL | '[', "P[abc]<META>: "},
        {"", KCONTROL | 'M', "P<NL>: "},
        {nullptr, KCONTROL | 'S', "P<^S>: "},
        {"a\rb", KCONTROL | '[', "P[a<NL>b]<META>: "},
        {longdef.c_str(), KCONTROL | 'M', "P[" + std::string(62, 'd') + "$]<NL>: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        script("");
        const int col = mlprompt("P", c.dflt, c.terminator);
        EXPECT_EQ(msg(), c.shown);
        // The return value is the column after the prompt, where the reply goes on. With discmd
        // off nothing is written and it is 0.
        EXPECT_EQ(col, static_cast<int>(c.shown.size()));
    }
    discmd = FALSE;
    script("");
    EXPECT_EQ(mlprompt("P", "abc", KCONTROL | 'M'), 0);
    EXPECT_EQ(rec.output, "");
}

TEST_F(InputTest, SearchPromptThenReply) {
    script("x\x7fy\x1b");
    mlprompt("Search", "old", KCONTROL | '[');
    char buf[NSTRING];
    // The prompt is already on the screen, so none is passed here. Escape ends this reply, as the
    // prompt announced.
    EXPECT_EQ(nextarg(nullptr, buf, sizeof buf, KCONTROL | '['), TRUE);
    EXPECT_STREQ(buf, "y");
    EXPECT_EQ(msg(), "Search[old]<META>: y");
}

TEST_F(InputTest, OutputFollowsTheDisplaySwitches) {
    struct Case {
        int disinp, discmd;
        const char *out;
    };
    // outstring() obeys disinp and ostring() obeys discmd, each without regard to the other
    // switch.
    const Case cases[] = {{TRUE, TRUE, "ab"}, {FALSE, TRUE, "b"}, {TRUE, FALSE, "a"},
                          {FALSE, FALSE, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        disinp = c.disinp;
        discmd = c.discmd;
        // The cursor is moved before the output is cleared, so that its positioning sequence does
        // not end up in the comparison.
        movecursor(term.rows, 0);
        rec.output.clear();
        outstring("a");
        ostring("b");
        EXPECT_EQ(rec.output, c.out);
    }
}

TEST_F(InputTest, CompletionWithDiscmdOffShowsNoPrompt) {
    discmd = FALSE;
    script("quick-e\t");
    EXPECT_STREQ(complete(": ", nullptr, CMP_COMMAND, NSTRING), "quick-exit");
    EXPECT_EQ(rec.output, "\x1b[24;1Hquick-exit");
}

TEST_F(InputTest, EchoWidths) {
    struct Case {
        int c;
        int width;
        const char *shown;
    };
    // The width counts screen columns, not bytes sent: 0x9B is written as the two digits 9B in
    // reverse video, many bytes but 2 columns.
    const Case cases[] = {{'a', 1, "a"}, {'\r', 4, "<NL>"}, {1, 2, "^A"}, {127, 2, "^?"},
                          {0x1B, 2, "^["}, {0xE9, 1, "\xe9"},
                          {0x9B, 2, "\x1b[7m9B\x1b[27m"}};   // CSI to an 8-bit terminal
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        movecursor(term.rows, 0);
        rec.output.clear();
        EXPECT_EQ(echochar(c.c), c.width);
        EXPECT_EQ(rec.output, c.shown);
    }
    rec.output.clear();
    // The text starts in column 10 and must stay below column 15. a, b, ^A and c fill columns 10
    // to 14, so "$" goes into column 15 in place of the rest, and the result is the next column,
    // 16. The sequences count from 1, hence 11 for column 10.
    EXPECT_EQ(echostring("ab\x01" "cdef", 10, 15), 16);
    EXPECT_EQ(rec.output, "\x1b[24;11Ha\x1b[24;12Hb\x1b[24;13H^A\x1b[24;15Hc\x1b[24;16H$");
}

}  // namespace
