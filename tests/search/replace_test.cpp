// Replace and query-replace: counts and arguments, the MAGIC replacement
// language, every answer to the question, undo boundaries, the stops for
// empty matches and for a pattern ending in a line break, what a
// replacement does to other windows and marks, and a replacement that runs
// out of memory part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixture.h"
#include "terminal/term.h"
#include "search/replace.h"
#include "text/undo.h"
#include "edit/region.h"
#include "files/file.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/line.h"

using namespace searchtest;
using edit::message;
using edit::play;
using edit::put;
using edit::shown;

namespace {

class ReplaceTest : public SearchTest {};

// M-R and M-^R with their two answers.
// An empty replacement is given with control-K (an empty answer would keep
// the previous one).
std::string replace_keys(const std::string &from, const std::string &to) {
    return "\x1bR" + from + "\x1b" + (to.empty() ? "\x0b" : to + "\x1b");
}
std::string query_keys(const std::string &from, const std::string &to) {
    return "\x1b\x12" + from + "\x1b" + to + "\x1b";
}

struct ReplaceCase {
    bool magic;
    const char *before;
    std::string keys;
    const char *after;
    const char *message;
};

void run(const ReplaceCase *begin, const ReplaceCase *end) {
    for (const ReplaceCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->before) + " keys " + c->keys);
        put(c->before);
        modes(c->magic, false);
        play(c->keys);
        EXPECT_EQ(shown(), c->after);
        EXPECT_EQ(message(), c->message);
        headless::expect_windows_consistent();
    }
}

TEST_F(ReplaceTest, ReplaceString) {
    const ReplaceCase cases[] = {
        {false, "|aaa\n", replace_keys("a", "b"), "bbb|\n", "3 substitutions"},
        {false, "|aaa\n", "\x15" "2" + replace_keys("a", "b"), "bb|a\n", "2 substitutions"},
        {false, "a|aa\n", replace_keys("a", "xy"), "axyxy|\n", "2 substitutions"},   // after the point only
        {false, "|aXa\nA\n", replace_keys("a", ""), "X\n|\n", "3 substitutions"},    // case folded
        {false, "|a&b\n", replace_keys("&", "+&"), "a+&|b\n", "1 substitutions"},     // "&" is itself
        {false, "|ab\ncd\n", replace_keys("b\x11\x0d" "c", "-"), "a-|d\n", "1 substitutions"},
        {false, "|ab\n", replace_keys("b", "1\x11\x0d" "2"), "a1\n2|\n", "1 substitutions"},
        {false, "|abc\n", replace_keys("x", "y"), "|abc\n", "0 substitutions"},
        {true, "|x=1 y=22\n", replace_keys("\\([a-z]+\\)=\\([0-9]+\\)", "\\2=\\1"), "1=x 22=y|\n",
         "2 substitutions"},
        {true, "|ab\n", replace_keys("b", "&&"), "abb|\n", "1 substitutions"},
        {true, "|ab\n", replace_keys("b", "\\&\\n\\0\\"), "a&n0\\|\n", "1 substitutions"},
        {true, "|ab ab\n", replace_keys("a\\(b\\)", "[\\1\\2]"), "[b] [b]|\n", "2 substitutions"},
        {true, "|abc\ncbd\n", replace_keys("b.*", "X"), "aX\ncX|\n", "2 substitutions"},
        {true, "|ab\ncd\n", replace_keys("b[^x]c", "&"), "ab\nc|d\n", "1 substitutions"},   // the break comes back
        {true, "x|ab\ncd\n", replace_keys("^", "> "), "xab\n> |cd\n", "Empty string replaced, stopping."},
        {true, "|a.b\n", replace_keys("a.b", "&"), "a.b|\n", "1 substitutions"},
        // A match that takes the last line's break: the break is kept.
        {true, "|ab\n", replace_keys("b[^x]", "c"), "ac|\n", "1 substitutions"},
    };
    run(std::begin(cases), std::end(cases));
}

TEST_F(ReplaceTest, PatternEndingInALineBreakStopsAtTheLastLine) {
    const ReplaceCase cases[] = {
        {false, "|a\na\na\n", replace_keys("a\x11\x0d", "b"), "bbb|\n", "3 substitutions"},
        {false, "|a\nx\n", replace_keys("\x11\x0d", "-"), "a-x-|\n", "2 substitutions"},
    };
    run(std::begin(cases), std::end(cases));
}

// Cases that end while still asking run out of keys: the abort key that
// ends the script stops the command with the point at the current match.
TEST_F(ReplaceTest, QueryAnswers) {
    const ReplaceCase cases[] = {
        {false, "|a a a\n", query_keys("a", "b") + "nnn", "a a a|\n", "0 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "yn!", "b a b|\n", "2 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "y ", "b b |a\n", "Aborted!"},
        {false, "|a a a\n", query_keys("a", "b") + "yl", "b b| a\n", "2 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "yL", "b b| a\n", "2 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "!", "b b b|\n", "3 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "Yy.", "|b b a\n", "Aborted!"},
        {false, "x|a a a\n", query_keys("a", "b") + "Yy.", "x|b b a\n", "Aborted!"},
        {false, "|a a a\n", query_keys("a", "b") + "y\x07", "b |a a\n", "Aborted!"},
        {false, "|a a a\n", query_keys("a", "b") + "yuyyy", "b b b|\n", "3 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "yun", "a |a a\n", "Aborted!"},
        {false, "|a a a\n", query_keys("a", "b") + "yUnnn", "a a a|\n", "0 substitutions"},
        {false, "|a a a\n", query_keys("a", "b") + "?y", "b |a a\n", "Aborted!"},
        {false, "|a a a\n", "\x15" "2" + query_keys("a", "b") + "ny", "a b| a\n", "1 substitutions"},
        {true, "|ab\n", query_keys("b", "[&]") + "y", "a[b]|\n", "1 substitutions"},
        {true, "|ab ab\n", query_keys("b", "[&]") + "yu", "a|b ab\n", "Aborted!"},
        // An empty match replaced while asking: the search goes on past it
        // instead of asking about the same place again.
        {true, "|ab\ncd\n", query_keys("$", ";") + "yy", "ab;\ncd;|\n", "2 substitutions"},
        {true, "|ab\ncd\n", query_keys("$", ";") + "ny", "ab\ncd;|\n", "1 substitutions"},
        {true, "|ab\ncd\n", query_keys("$", ";") + "yuy", "ab;\ncd|\n", "Aborted!"},
        {true, "|ab\n", query_keys("x*", "-") + "yyy", "-a-b-|\n", "3 substitutions"},
        {true, "|ab\ncd\n", "\x15" "1" + query_keys("$", ";") + "y", "ab;|\ncd\n", "1 substitutions"},
        {true, "|ab\ncd\n", query_keys("^", "> ") + "yy", "> ab\n> |cd\n", "2 substitutions"},
    };
    run(std::begin(cases), std::end(cases));
}

TEST_F(ReplaceTest, QuestionHelpAndBeeps) {
    put("|ab ab\n");
    headless::rec.beeps = 0;
    play(query_keys("b", "c") + "u");   // nothing to undo yet
    EXPECT_EQ(headless::rec.beeps, 1);
    EXPECT_EQ(message(), "Aborted!");
    put("|ab ab\n");
    headless::rec.beeps = 0;
    play(query_keys("b", "c") + "z");
    EXPECT_EQ(headless::rec.beeps, 1);
    put("|ab ab\n");
    play(query_keys("b", "cd") + "?");
    EXPECT_NE(headless::rec.output.find(
                  "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: "),
              std::string::npos);
    put("|xab\n");
    modes(true, false);
    setfield(rpat, "");
    ASSERT_EQ(use_pattern("a\\(b\\)"), TRUE);
    setfield(rpat, "<\\1&>");
    ASSERT_EQ(rmcstr(), TRUE);
    ASSERT_EQ(mcscanner(0, 0, 1), TRUE);
    mlrquery();
    EXPECT_EQ(message(), "Replace 'ab' with '<bab>'? ");
}

// A question longer than the message line is cut with one "$", and nothing
// is written in or past its last column, whatever pieces follow the cut.
TEST_F(ReplaceTest, LongQuestionStaysInsideTheMessageLine) {
    put("|x" + std::string(100, 'a') + "y\n");
    modes(true, false);
    ASSERT_EQ(use_pattern("\\(a+\\)"), TRUE);
    setfield(rpat, "<\\1&>");
    ASSERT_EQ(rmcstr(), TRUE);
    ASSERT_EQ(mcscanner(0, 0, 1), TRUE);
    headless::rec.output.clear();
    mlrquery();
    EXPECT_LE(ttcol, term.cols - 1);
    const std::string &out = headless::rec.output;
    for (int col = term.cols; col <= term.cols + 8; ++col)
        EXPECT_EQ(out.find("\x1b[24;" + std::to_string(col) + "H"), std::string::npos) << col;
    const std::string plain = plain_output();
    EXPECT_EQ(plain.find("$$"), std::string::npos) << plain;
}

TEST_F(ReplaceTest, EachQueriedReplacementIsOneUndoStep) {
    put("|a a a\n");
    play(query_keys("a", "bb") + "yy" + "\x07");
    EXPECT_EQ(shown(), "bb bb |a\n");
    play("\x1f");   // undo: the second replacement only
    EXPECT_EQ(headless::text_of(curbp), "bb a a\n");
    play("\x1f");
    EXPECT_EQ(headless::text_of(curbp), "a a a\n");
    // Unqueried, the whole command is one step.
    put("|a a a\n");
    undo_zot(curbp);
    play(replace_keys("a", "bb"));
    EXPECT_EQ(headless::text_of(curbp), "bb bb bb\n");
    play("\x1f");
    EXPECT_EQ(headless::text_of(curbp), "a a a\n");
}

TEST_F(ReplaceTest, OtherWindowsAndMarksFollowTheText) {
    put("|ab ab c\nab\n");
    Window *other = headless::add_window();
    other->dotline = curbp->header->next;
    other->dotpos = 5;                                 // after the second "ab"
    curwp->marklines[1] = curbp->header->next->next;   // the second line, offset 2
    curwp->markpos[1] = 2;
    curwp->marklines[2] = curbp->header->next;         // before the "c"
    curwp->markpos[2] = 6;
    play(replace_keys("ab", "xyz"));
    EXPECT_EQ(headless::text_of(curbp), "xyz xyz c\nxyz\n");
    headless::expect_windows_consistent();
    EXPECT_EQ(other->dotline, curbp->header->next);
    // A point at the end of a match (or inside it) ends before the new text:
    // the match is deleted first, then the replacement inserted after it.
    EXPECT_EQ(other->dotpos, 4);
    EXPECT_EQ(curwp->marklines[1], curbp->header->next->next);
    EXPECT_EQ(curwp->markpos[1], 0);
    EXPECT_EQ(curwp->markpos[2], 8);   // still before the "c"
}

TEST_F(ReplaceTest, CompiledReplacement) {
    struct CompileCase {
        const char *rpat;
        bool magic;                    // rmagical afterwards
        std::vector<uint16_t> kinds;   // up to the end element
    };
    const CompileCase cases[] = {
        {"plain", false, {}},
        {"a&b", true, {pe_litstring, pe_matchtext, pe_litstring}},
        {"\\1x\\2", true, {pe_grouptext, pe_litstring, pe_grouptext}},
        {"x\\&y\\", true, {pe_litstring, pe_litstring}},   // "x&", then "y" and the backslash
        {"&&", true, {pe_matchtext, pe_matchtext}},
    };
    for (const CompileCase &c : cases) {
        SCOPED_TRACE(c.rpat);
        setfield(rpat, c.rpat);
        ASSERT_EQ(rmcstr(), TRUE);
        EXPECT_EQ(rmagical != FALSE, c.magic);
        std::vector<uint16_t> got;
        for (int i = 0; rmcpat[i].kind != pe_end; ++i)
            got.push_back(rmcpat[i].kind);
        EXPECT_EQ(got, c.kinds);
    }
    // Out of memory: each allocation in turn fails, nothing stays compiled.
    setfield(rpat, "a&b\\1c");
    for (int fail = 1; fail <= 3; ++fail) {
        SCOPED_TRACE(fail);
        alloc_fail_countdown = fail;
        EXPECT_EQ(rmcstr(), FALSE);
        alloc_fail_countdown = 0;
        EXPECT_EQ(rmcpat[0].kind, pe_end);
        EXPECT_EQ(message(), "%Out of memory");
    }
    alloc_fail_countdown = 4;
    EXPECT_EQ(rmcstr(), TRUE);
    alloc_fail_countdown = 0;
}

TEST_F(ReplaceTest, TooLongPatternsAreRefusedWhole) {
    put("|abc\n");
    play("\x1bR" + std::string(130, 'a') + "\x1b");   // the command stops at once
    EXPECT_EQ(message(), "%Pattern too long");
    EXPECT_EQ(shown(), "|abc\n");
    put("|abc\n");
    setfield(rpat, "");
    play(replace_keys("b", std::string(130, 'y')));
    EXPECT_EQ(message(), "%Pattern too long");
    EXPECT_EQ(shown(), "|abc\n");   // not replaced by nothing
    EXPECT_STREQ(rpat.data(), "");
}

TEST_F(ReplaceTest, RefusedInViewModeBeforeAnyPrompt) {
    put("|abc\n");
    curbp->modes |= MODE_VIEW;
    headless::rec.output.clear();
    play(replace_keys("a", "b"));
    EXPECT_EQ(shown(), "|abc\n");
    EXPECT_EQ(headless::rec.output.find("Replace "), std::string::npos);
    EXPECT_EQ(sreplace(TRUE, -1), FALSE);   // a negative count: nothing, no message
}

// Out of memory part way: each allocation in turn fails. The replacements
// made before it stay, the one that failed is not half made, the message
// says so, and undo takes the buffer back to where it started.
TEST_F(ReplaceTest, OutOfMemoryPartWayLeavesWholeReplacements) {
    const std::string line = "a a a a a a a a";
    const std::string grown(40, 'X');
    bool completed = false;
    for (int fail = 1; fail < 200 && !completed; ++fail) {
        SCOPED_TRACE(fail);
        search_reset();
        put("|" + line + "\n");
        undo_zot(curbp);
        setfield(pat, "a");
        setjtable();
        setfield(rpat, grown);
        // The commands read the patterns from the keyboard; here they are
        // already set, so empty answers take them.
        headless::rec.keys.clear();
        headless::rec.next = 0;
        headless::feed("\x1b\x1b");
        alloc_fail_countdown = fail;
        const int status = sreplace(FALSE, 1);
        alloc_fail_countdown = 0;
        const std::string text = headless::text_of(curbp);
        // The text is some number of whole replacements, then the rest.
        int made = 0;
        std::string want = line + "\n";
        for (; made <= 8; ++made) {
            if (text == want)
                break;
            want.replace(want.find('a'), 1, grown);
        }
        ASSERT_LE(made, 8) << text;
        if (status == TRUE) {
            EXPECT_EQ(made, 8);
            EXPECT_EQ(message(), "8 substitutions");
            completed = true;
        } else {
            EXPECT_NE(status, TRUE);
            EXPECT_EQ(message(), "%Out of memory after " + std::to_string(made) + " substitutions");
        }
        headless::expect_windows_consistent();
        while (undo_op() == TRUE) {
        }
        EXPECT_EQ(headless::text_of(curbp), line + "\n");
    }
    EXPECT_TRUE(completed);
}

}  // namespace

namespace {

// A line at the length limit: its length is raised without its text (only
// the part before the match is ever read on the refused path).
TEST_F(ReplaceTest, ReplacementPastTheLineLimitIsRefusedWhole) {
    put("|abc\n");
    undo_zot(curbp);
    Line *lp = curbp->header->next;
    const int32_t real = lp->length;
    lp->length = MAXLINE - 1;
    const int status = delins(1, "xyz", FALSE);
    lp->length = real;
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(message(), "%Line too long");
    EXPECT_EQ(headless::text_of(curbp), "abc\n");
    EXPECT_EQ(curbp->undolist, nullptr);   // nothing was logged: nothing changed
    // The same length without growth is made.
    EXPECT_EQ(delins(1, "x", FALSE), TRUE);
    EXPECT_EQ(shown(), "x|bc\n");
}

}  // namespace

// ---- What a replace logs, and undoing it ----

namespace {

std::vector<int> kinds() {
    std::vector<int> v;
    for (const UndoRec *up = curbp->undolist; up != nullptr; up = up->next)
        v.push_back(up->kind);
    return v;
}

// Every match inside a line makes one entry of one run record: an
// unqueried replace, the rest after "!", and a macro that replaces one
// match at a time in a loop all log the same, and one undo gives back the
// text the command started with, after which the command before it is
// undone as ever.
TEST_F(ReplaceTest, AReplaceIsOneRunRecordWhicheverWayItIsMade) {
    const std::string start = "a b a\nb a a\naaa\n";   // seven "a"
    struct Case {
        const char *what;
        std::string keys;
        std::vector<int> kinds;   // newest first, down to the typing
        long count;               // replacements in the newest record
    };
    const Case cases[] = {
        {"replace-string", replace_keys("a", "xy"), {UNDO_REPL, UNDO_CMND}, 7},
        {"query, then the rest", query_keys("a", "xy") + "yn!",
         {UNDO_REPL, UNDO_CMND, UNDO_REPL, UNDO_CMND}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("|" + start);
        undo_zot(curbp);
        play("-");
        const std::string typed = headless::text_of(curbp);
        play(c.keys);
        std::vector<int> got = kinds();
        got.erase(std::find(got.begin(), got.end(), UNDO_INSC), got.end());   // the typing
        EXPECT_EQ(got, c.kinds);
        EXPECT_EQ(curbp->undolist->count, c.count);
        for (std::size_t step = 0; step < c.kinds.size() / 2; ++step)
            play("\x1f");
        EXPECT_EQ(headless::text_of(curbp), typed);
        play("\x1f");
        EXPECT_EQ(headless::text_of(curbp), start);
    }
    // A macro: one match at a time, nine times (two find nothing).
    put("|" + start);
    undo_zot(curbp);
    Buffer *loop = bfind("[loop]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(loop, nullptr);
    for (const char *line : {"set %n 0", "!while &les %n 9", "1 replace-string \"a\" \"xy\"",
                             "set %n &add %n 1", "!endwhile"})
        ASSERT_EQ(addline(loop, line), TRUE);
    varinit();
    undo_insert(UNDO_CMND, 0);   // the key that runs it
    ASSERT_EQ(dobuf(loop), TRUE) << message();
    EXPECT_EQ(headless::text_of(curbp), "xy b xy\nb xy xy\nxyxyxy\n");
    EXPECT_EQ(kinds(), (std::vector<int>{UNDO_REPL, UNDO_CMND}));
    EXPECT_EQ(curbp->undolist->count, 7);
    EXPECT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(headless::text_of(curbp), start);
}

// Out of memory for the undo log part way: the replacements made stay,
// whole and undoable, and the message says how many there were.
TEST_F(ReplaceTest, NoMemoryForTheUndoLogStopsTheReplace) {
    const std::string line(200, 'a');
    bool completed = false;
    int failures = 0;
    for (long fail = 1; fail <= 10; ++fail) {
        SCOPED_TRACE(fail);
        put("|" + line + "\n");
        undo_zot(curbp);
        undo_fail_countdown = fail;
        play(replace_keys("a", "b"));
        undo_fail_countdown = 0;
        const std::string text = headless::text_of(curbp);
        const std::size_t made = text.find('a') == std::string::npos ? 200 : text.find('a');
        EXPECT_EQ(text, std::string(made, 'b') + std::string(200 - made, 'a') + "\n");
        // (The first failure takes the command's boundary, which is simply
        // not logged.)
        completed = message() == "200 substitutions";
        if (!completed) {
            EXPECT_EQ(message(), "%Out of memory after " + std::to_string(made) + " substitutions");
            ++failures;
        }
        while (undo_op() == TRUE) {
        }
        EXPECT_EQ(headless::text_of(curbp), line + "\n");
    }
    EXPECT_TRUE(completed);   // the last: nothing failed
    EXPECT_GE(failures, 3);   // the record, its first block, later blocks
}

}  // namespace

// ---- Random replaces undone ----

namespace {

// The whole text, the lines narrowing hides included.
std::string whole_text() {
    std::string s;
    auto chain = [&](const Line *lp) {
        for (; lp != nullptr; lp = lp->next)
            s += std::string(lp->text(), static_cast<std::size_t>(lp->length)) + "\n";
    };
    chain(curbp->narrowtop);
    s += headless::text_of(curbp);
    chain(curbp->narrowbottom);
    return s;
}

// A reply as typed: a line break is quoted, an empty reply is control-K.
std::string typed(const std::string &s) {
    if (s.empty())
        return "\x0b";
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += "\x11";
        out += c;
    }
    return out + "\x1b";
}

// The undo steps a command added: every group of records that ends on a
// boundary (the oldest new record's boundary may be the old head).
int steps_since(const UndoRec *oldhead) {
    int n = 0;
    for (const UndoRec *up = curbp->undolist; up != nullptr && up != oldhead; up = up->next)
        if (up->kind != UNDO_CMND && (up->next == nullptr || up->next->kind == UNDO_CMND))
            ++n;
    return n;
}

struct RandomReplaces {
    std::mt19937 rng;
    explicit RandomReplaces(unsigned seed) : rng(seed) {}
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    template <std::size_t N>
    const char *one(const char *const (&v)[N]) { return v[pick(static_cast<int>(N))]; }

    std::string text() {
        std::string s;
        for (int lines = 4 + pick(10); lines > 0; --lines) {
            for (int n = pick(12); n > 0; --n)
                s += "abAB \t"[pick(6)];
            s += '\n';
        }
        return s;
    }
    void anypoint() {
        int lines = 0;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            ++lines;
        Line *lp = curbp->header->next;
        for (int n = pick(lines + 1); n > 0; --n)
            lp = lp->next;
        curwp->dotline = lp;
        curwp->dotpos = lp == curbp->header ? 0 : pick(lp->length + 1);
    }
    // The keys of one command: a replace or query-replace, now and then
    // typing, narrowing or widening.
    std::string command(bool &magic) {
        magic = pick(2) == 0;
        const int what = pick(12);
        if (what == 0)
            return std::string(1, "x\r"[pick(2)]);
        if (what == 1) {
            if (curbp->flags & BUF_NARROWED)
                return "\x18>";
            curwp->marklines[0] = curwp->dotline;
            curwp->markpos[0] = curwp->dotpos;
            anypoint();
            return "\x18<";
        }
        static const char *const literal[] = {"a", "b", "ab", "a\r", "\r", "\rb", "A a", " "};
        static const char *const pattern[] = {"a+", "[ab]b", "b\r", "\\(a\\)\\(b*\\)", "a.", "^a",
                                              "b$", "a*", "[^a]\r", "\\(.\\)\r\\(.\\)"};
        static const char *const plain[] = {"", "X", "ab", "x\ry", "\r", "&"};
        static const char *const magical[] = {"", "X", "&&", "\\2\\1", "<&>", "\\1\r"};
        std::string keys;
        if (pick(4) == 0)
            keys += "\x15" + std::to_string(1 + pick(4));
        const bool query = pick(3) == 0;
        keys += query ? "\x1b\x12" : "\x1bR";
        keys += typed(magic ? one(pattern) : one(literal));
        keys += typed(magic ? one(magical) : one(plain));
        if (query) {
            for (int n = pick(8); n > 0; --n)
                keys += "yyn!ul."[pick(7)];
            keys += '\x07';
        }
        return keys;
    }
};

}  // namespace

// Random replaces, literal and MAGIC, with line breaks in patterns and
// replacements, queried and not, narrowed and not, among typing: undoing
// each command's steps gives back exactly the whole text before it, every
// command back to the first.
TEST_F(ReplaceTest, RandomReplacesUndoneGiveBackEveryEarlierText) {
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        RandomReplaces r(seed);
        search_reset();
        put(r.text());
        undo_zot(curbp);
        const std::string original = whole_text();
        struct Step {
            std::string before;
            int steps;
            std::string keys;
        };
        std::vector<Step> done;
        for (int cmd = 0; cmd < 120; ++cmd) {
            r.anypoint();
            bool magic = false;
            const std::string keys = r.command(magic);
            modes(magic, r.pick(3) == 0);
            const std::string before = whole_text();
            undo_insert(UNDO_CMND, 0);   // as for a bound key: typing too
            const UndoRec *head = curbp->undolist;
            play(keys);
            const int steps = steps_since(head);
            if (steps == 0) {
                ASSERT_EQ(whole_text(), before) << "command " << cmd << " " << keys;
            } else {
                done.push_back({before, steps, keys});
            }
        }
        ASSERT_GT(done.size(), 40u);
        int refused = 0;
        for (std::size_t k = done.size(); k-- > 0;) {
            SCOPED_TRACE(done[k].keys);
            for (int step = 0; step < done[k].steps; ++step) {
                play("\x1f");
                if (message() == "%Cannot undo outside the narrowed lines; widen first") {
                    ++refused;
                    play("\x18>");
                    play("\x1f");
                }
            }
            ASSERT_EQ(whole_text(), done[k].before) << "command " << k;
        }
        EXPECT_EQ(whole_text(), original);
        headless::expect_windows_consistent();
        if (curbp->flags & BUF_NARROWED)
            play("\x18>");
        EXPECT_GT(refused + 1, 0);
    }
}

// Matches and replacements over line breaks are entries of the run too,
// given back exactly, literal carriage returns inside lines included.
TEST_F(ReplaceTest, ReplacementsOverLineBreaksAreOneRunAndComeBack) {
    struct Case {
        bool magic;
        const char *text;
        std::string keys;
        const char *after;
        std::vector<int> kinds;
    };
    const std::vector<int> run{UNDO_REPL, UNDO_CMND};
    const Case cases[] = {
        {false, "ab\ncd\nab\ncd\n", replace_keys("b\x11\x0d" "c", "-"), "a-d\na-d\n", run},
        {false, "a\rb\nc\n", replace_keys("b", "1\x11\x0d" "2"), "a\r1\n2\nc\n", run},
        {true, "ab\ncd\nef\n", replace_keys("\\(.\\)\x11\x0d\\(.\\)", "&&"), "ab\ncb\ncd\ned\nef\n", run},
        {true, "one\n\n\ntwo\n", replace_keys("e\x11\x0d\x11\x0d", ""), "on\ntwo\n", run},
        // The literal carriage returns are matched as line breaks and come
        // back as themselves.
        {true, "a\r\nb\r\nc\n", replace_keys("\r\x11\x0d.", "<&>"), "a<\n\nb><\n\nc>\n", run},
        // The last match takes the line break after the last line, which is
        // not there: the primitives log what that replacement really did.
        {false, "x\ny\nz\n", replace_keys("\x11\x0d", "+\x11\x0d+"), "x+\n+y+\n+z+\n+\n",
         {UNDO_ISTR, UNDO_REPL, UNDO_CMND}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        put(std::string("|") + c.text);
        modes(c.magic, false);
        undo_zot(curbp);
        play(c.keys);
        EXPECT_EQ(headless::text_of(curbp), c.after);
        EXPECT_EQ(kinds(), c.kinds);
        play("\x1f");
        EXPECT_EQ(headless::text_of(curbp), c.text);
        headless::expect_windows_consistent();
    }
}

// The same with a line break in the replacement: each allocation in turn
// fails, for the lines and for the undo log. What was made stays whole, the
// failed replacement leaves nothing, and one undo takes the text back.
TEST_F(ReplaceTest, OutOfMemoryOverLineBreaksLeavesWholeReplacements) {
    const std::string text = "a a\na a\n";
    for (bool in_log : {false, true}) {
        bool completed = false;
        int failures = 0;
        for (long fail = 1; fail < 60 && !completed; ++fail) {
            SCOPED_TRACE(std::to_string(fail) + (in_log ? " in the log" : " in the lines"));
            search_reset();
            put("|" + text);
            undo_zot(curbp);
            undo_insert(UNDO_CMND, 0);
            setfield(pat, "a");
            setjtable();
            setfield(rpat, "<\r>");
            headless::rec.keys.clear();
            headless::rec.next = 0;
            headless::feed("\x1b\x1b");
            (in_log ? undo_fail_countdown : alloc_fail_countdown) = fail;
            const int status = sreplace(FALSE, 1);
            undo_fail_countdown = 0;
            alloc_fail_countdown = 0;
            std::string want = text;
            int made = 0;
            for (; made <= 4 && headless::text_of(curbp) != want; ++made)
                want.replace(want.find('a'), 1, "<\n>");
            ASSERT_LE(made, 4) << headless::text_of(curbp);
            if (status == TRUE) {
                EXPECT_EQ(made, 4);
                completed = true;
            } else {
                EXPECT_EQ(message(), "%Out of memory after " + std::to_string(made) + " substitutions");
                ++failures;
            }
            headless::expect_windows_consistent();
            EXPECT_EQ(undo(FALSE, 1), made > 0 ? TRUE : FALSE);   // nothing made: nothing to undo
            EXPECT_EQ(headless::text_of(curbp), text);
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failures, 2);
    }
}

// A run undone while narrowed: each replacement must lie in the lines shown
// as they are when its turn comes, its inserted line breaks included, and
// giving back an earlier one changes how many lines are shown.
TEST_F(ReplaceTest, ARunOverLineBreaksUndoneWhileNarrowed) {
    struct Case {
        const char *what;
        int upto;        // lines shown from the first, after the run
        bool refused;
    };
    // After the run the text is Z 3 4 X Y 6; giving back "1\r2" for Z
    // makes it 1 2 3 4 X Y 6, and then "X\rY" at line 5 takes lines 5
    // and 6.
    const Case cases[] = {
        {"both shown once the first is given back", 5, false},
        {"the inserted line break reaches a hidden line", 4, true},
    };
    const std::string start = "1\n2\n3\n4\n5\n6\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("|" + start);
        undo_zot(curbp);
        undo_insert(UNDO_CMND, 0);
        Line *five = curbp->header->next;
        for (int i = 1; i < 5; ++i)
            five = five->next;
        curwp->dotline = five;
        curwp->dotpos = 0;
        ASSERT_EQ(delins(1, "X\rY", FALSE), TRUE);
        curwp->dotline = curbp->header->next;
        curwp->dotpos = 0;
        ASSERT_EQ(delins(3, "Z", FALSE), TRUE);
        ASSERT_EQ(headless::text_of(curbp), "Z\n3\n4\nX\nY\n6\n");
        ASSERT_EQ(kinds(), (std::vector<int>{UNDO_REPL, UNDO_CMND}));
        // Narrowed to the first c.upto lines.
        Line *below = curbp->header->next;
        for (int i = 0; i < c.upto; ++i)
            below = below->next;
        curwp->dotline = curbp->header->next;
        curwp->dotpos = 0;
        curwp->marklines[0] = below;
        curwp->markpos[0] = 0;
        ASSERT_EQ(narrow(FALSE, 1), TRUE);
        const int status = undo(FALSE, 1);
        const std::string said = message();
        ASSERT_EQ(widen(FALSE, 1), TRUE);
        if (c.refused) {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(said, "%Cannot undo outside the narrowed lines; widen first");
            EXPECT_EQ(headless::text_of(curbp), "Z\n3\n4\nX\nY\n6\n");
            EXPECT_EQ(undo(FALSE, 1), TRUE);
        } else {
            EXPECT_EQ(status, TRUE);
        }
        EXPECT_EQ(headless::text_of(curbp), start);
    }
}

// What a large replace costs: every line read from a file keeps its
// storage (a line read has no room beyond its text, and the changes are
// made in place), and the undo log grows by a few bytes a replacement, not
// by records for each.
TEST_F(ReplaceTest, ALargeReplaceCostsAFewBytesAReplacement) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "the other these then\n";   // four "the" a line
    char dir[] = "/tmp/velmora-replace-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct Gone {   // the directory goes however the test ends
        const char *dir;
        ~Gone() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } gone{dir};
    const std::string file = std::string(dir) + "/big.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(readin(file.c_str(), FALSE), TRUE);
    undo_zot(curbp);
    std::vector<const Line *> lines;
    for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        lines.push_back(lp);
    play(replace_keys("the", "THE"));
    EXPECT_EQ(message(), "8000 substitutions");
    std::size_t i = 0;
    for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next, ++i)
        ASSERT_EQ(lp, lines[i]) << "line " << i + 1 << " was copied";
    const std::size_t bytes = undo_size(curbp);
    // 7 a replacement, and the room left at the end of the last block.
    EXPECT_LE(bytes, 8000u * 9) << bytes;
    EXPECT_GE(bytes, 8000u * 7) << bytes;
    play("\x1f");
    EXPECT_EQ(headless::text_of(curbp), text);
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
}
