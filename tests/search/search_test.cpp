// The search commands through the command loop: prompts with the default
// pattern, the skip tables, case folding, line breaks in patterns, empty
// answers, hunting in both directions with counts and "$searchpnt", the
// MAGIC and literal scans chosen by the mode, and the "-s" start-up option.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "command/main.h"
#include "display/display.h"
#include "fixture.h"
#include "macro/exec.h"
#include "text/undo.h"

using namespace searchtest;
using edit::message;
using edit::play;
using edit::put;
using edit::shown;

namespace {

class SearchCommandTest : public SearchTest {};

const std::string ALT_S("\0@S", 3);   // hunt-forward
const std::string ALT_R("\0@R", 3);   // hunt-backward

TEST_F(SearchCommandTest, SkipTables) {
    struct TableCase {
        const char *lit;
        int lastpos, jump;
        std::vector<std::pair<int, int>> deltas;   // byte, distance
        int others;
    };
    const TableCase cases[] = {
        {"abc", 2, 5, {{'a', 2}, {'A', 2}, {'b', 1}, {'B', 1}, {'c', 0}, {'C', 0}}, 3},
        {"abca", 3, 6, {{'a', 0}, {'A', 0}, {'b', 2}, {'B', 2}, {'c', 1}, {'C', 1}}, 4},
        {"x", 0, 1, {{'x', 0}, {'X', 0}}, 1},
        {"\xe9t\xe9", 2, 4, {{0xE9, 0}, {0xC9, 0}, {'t', 1}, {'T', 1}}, 3},   // 8-bit letters fold too
    };
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.lit);
        JumpTable t{};
        make_delta(c.lit, &t);
        EXPECT_EQ(t.lastpos, c.lastpos);
        EXPECT_EQ(t.jump, c.jump);
        EXPECT_STREQ(t.lit.data(), c.lit);
        for (int b = 0; b < 256; ++b) {
            int want = c.others;
            for (const auto &[byte, d] : c.deltas)
                if (byte == b)
                    want = d;
            EXPECT_EQ(t.delta[static_cast<std::size_t>(b)], want) << "byte " << b;
        }
    }
}

TEST_F(SearchCommandTest, SearchForwardAndBackward) {
    const edit::Case cases[] = {
        {"|xabcx\n", "\x13" "abc\x1b", "xabc|x\n"},
        {"xabcx|\n", "\x12" "abc\x1b", "x|abcx\n"},
        {"|xaBcx\n", "\x13" "ABC\x1b", "xaBc|x\n"},          // case does not matter
        {"|ab\ncd\n", "\x13" "b\x11\x0d" "c\x1b", "ab\nc|d\n"},  // a quoted Return is a line break
        {"ab\ncd|\n", "\x12" "b\x11\x0d" "c\x1b", "a|b\ncd\n"},
        {"|a\xe9z\n", "\x13\xc9z\x1b", "a\xe9z|\n"},          // 8-bit letters
        {"|abab\n", "\x15" "2\x13" "ab\x1b", "abab|\n"},      // the second match
        {"abab|\n", "\x1b-2\x13" "ab\x1b", "|abab\n"},         // negative: backwards
        {"|abc\n", "\x13" "x\x1b", "|abc\n"},                  // not found: the point stays
        {"|xyz\n", "\x1c" "y\x1b", "xy|z\n"},                  // ^\ searches too
    };
    edit::run_cases(std::begin(cases), std::end(cases));
    put("|abc\n");
    play("\x13zz\x1b");
    EXPECT_EQ(message(), "Not found ");
}

TEST_F(SearchCommandTest, ExactMode) {
    put("|aBc abc ABC\n");
    curbp->modes |= MODE_EXACT;
    play("\x13" "ABC\x1b");
    EXPECT_EQ(shown(), "aBc abc ABC|\n");
    put("|aBc\n");
    play("\x13" "abc\x1b");
    EXPECT_EQ(shown(), "|aBc\n");
}

TEST_F(SearchCommandTest, PromptShowsTheDefaultAndAnEmptyAnswerReusesIt) {
    put("|one two one two\n");
    play("\x13" "two\x1b");
    EXPECT_EQ(shown(), "one two| one two\n");
    play("\x13\x1b");   // empty: the previous pattern again
    EXPECT_EQ(shown(), "one two one two|\n");
    // The prompt shows it, then the terminator's name.
    headless::rec.output.clear();
    play("\x13");
    EXPECT_NE(plain_output().find("Search [two]<META>: "), std::string::npos);
}

TEST_F(SearchCommandTest, EmptyAnswerWithoutPatternAndHuntWithoutPattern) {
    put("|abc\n");
    lastmesg.fill('\0');
    EXPECT_EQ(forwhunt(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No pattern set");
    EXPECT_EQ(backhunt(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No pattern set");
    play("\x13\x1b");
    EXPECT_EQ(shown(), "|abc\n");
    EXPECT_EQ(message(), "Search <META>: ");   // only the prompt: nothing was said
}

// An empty search pattern from a command line means what an empty answer
// means: the previous pattern again. It must not wipe the pattern, or the
// replace commands go on with nothing to find.
TEST_F(SearchCommandTest, EmptyPatternFromACommandLineReusesThePrevious) {
    put("|one two one two\n");
    ASSERT_EQ(docmd("search-forward \"two\""), TRUE);
    EXPECT_EQ(docmd("search-forward \"\""), TRUE);
    EXPECT_EQ(shown(), "one two one two|\n");
    EXPECT_STREQ(pat.data(), "two");
    put("|one two one two\n");
    EXPECT_EQ(docmd("replace-string \"\" \"2\""), TRUE);
    EXPECT_EQ(shown(), "one 2 one 2|\n");
    // An empty replacement still deletes.
    put("|one two one two\n");
    EXPECT_EQ(docmd("replace-string \"one \" \"\""), TRUE);
    EXPECT_EQ(shown(), "two |two\n");
    // With no pattern at all the command fails as with an empty answer.
    search_reset();
    EXPECT_EQ(docmd("search-forward \"\""), FALSE);
}

TEST_F(SearchCommandTest, TooLongPatternIsRefused) {
    put("|abc\n");
    play("\x13" "abc\x1b");
    play("\x13" + std::string(200, 'q') + "\x1b");
    EXPECT_EQ(message(), "%Pattern too long");
    EXPECT_STREQ(pat.data(), "abc");   // the old pattern stays
    // 127 characters fit.
    put("|x" + std::string(127, 'q') + "y\n");
    play("\x13" + std::string(127, 'q') + "\x1b");
    EXPECT_EQ(shown(), "x" + std::string(127, 'q') + "|y\n");
}

TEST_F(SearchCommandTest, HuntsRepeatAndSearchpntChoosesTheEnd) {
    struct HuntCase {
        int searchtype;
        const char *text;
        std::string keys;
        const char *after;
    };
    const HuntCase cases[] = {
        {0, "|ab ab ab\n", "\x13" "ab\x1b" + ALT_S, "ab ab| ab\n"},
        {0, "ab ab ab|\n", "\x12" "ab\x1b" + ALT_R, "ab |ab ab\n"},
        {1, "|ab ab ab\n", "\x13" "ab\x1b" + ALT_S + ALT_S, "ab ab |ab\n"},   // starts, not stuck
        {2, "ab ab ab|\n", "\x12" "ab\x1b" + ALT_R + ALT_R, "ab| ab ab\n"},
        {1, "ab ab ab|\n", "\x12" "ab\x1b" + ALT_R, "ab |ab ab\n"},
        {2, "|ab ab ab\n", "\x13" "ab\x1b" + ALT_S, "ab ab| ab\n"},
        {0, "|ab ab ab\n", "\x13" "ab\x1b\x15" "2" + ALT_S, "ab ab ab|\n"},
        {0, "ab ab ab|\n", "\x13" "ab\x1b\x1b-1" + ALT_S, "ab ab |ab\n"},
    };
    for (const HuntCase &c : cases) {
        SCOPED_TRACE(c.text + std::string(" type ") + std::to_string(c.searchtype));
        searchtype = c.searchtype;
        put(c.text);
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
    }
}

// The literal scan tries sixteen starts of a line at once on two of the
// literal's bytes: every match is found wherever it stands in lines of every
// length (shorter and longer than sixteen starts, at the first and the last
// start), near-misses that have only those two bytes right are passed over,
// and case folds outside EXACT mode only. The reference is a plain
// comparison at every start of the text the test wrote.
TEST_F(SearchCommandTest, LiteralScanFindsWhatAPlainComparisonFinds) {
    struct ScanCase {
        const char *lit;
        const char *filler;   // the bytes the lines are made of around it
        bool exact;
    };
    const ScanCase cases[] = {
        {"zanzibar", "zanibr ZA", false},
        {"zanzibar", "zanibr ZA", true},
        {"q", "qQ xy", false},
        {"ab", "abAB b", false},
        {"aaaa", "aA", false},           // overlapping starts: on beyond each match
        {"x-y.z", "x-y.zX -", false},    // no letters to fold but x, y and z
        {"Hello, wOrld", "hel, wor", false},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(std::string(c.lit) + (c.exact ? " exact" : ""));
        const std::string lit = c.lit;
        const std::string filler = c.filler;
        unsigned seed = 7;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        std::vector<std::string> lines;
        for (std::size_t len = 0; len <= 40; ++len) {
            for (std::size_t at = 0; at <= len; ++at) {
                std::string line;
                for (std::size_t i = 0; i < len; ++i)
                    line += filler[next() % filler.size()];
                if (at + lit.size() <= len) {
                    std::string planted = lit;
                    for (char &ch : planted)   // in a mixed case now and then
                        if (next() % 3 == 0 && std::isalpha(static_cast<unsigned char>(ch)))
                            ch = static_cast<char>(ch ^ 0x20);
                    // A near-miss every other line: one byte of it changed.
                    if (next() % 2 == 0)
                        planted[next() % planted.size()] = '#';
                    line.replace(at, lit.size(), planted);
                }
                lines.push_back(line);
            }
        }
        std::string text = "|";
        std::vector<std::pair<int, int>> want;   // line, offset of each match's end
        for (std::size_t l = 0; l < lines.size(); ++l) {
            text += lines[l] + "\n";
            const std::string &t = lines[l];
            for (std::size_t s = 0; s + lit.size() <= t.size();) {
                bool same = true;
                for (std::size_t k = 0; k < lit.size() && same; ++k) {
                    const int a = static_cast<unsigned char>(t[s + k]);
                    const int b = static_cast<unsigned char>(lit[k]);
                    same = c.exact ? a == b : std::tolower(a) == std::tolower(b);
                }
                if (same) {
                    want.emplace_back(static_cast<int>(l), static_cast<int>(s + lit.size()));
                    s += lit.size();
                } else {
                    ++s;
                }
            }
        }
        put(text);
        modes(false, c.exact);
        ASSERT_EQ(use_pattern(c.lit), TRUE);
        std::vector<std::pair<int, int>> got;
        while (forwhunt(FALSE, 1) == TRUE && got.size() <= want.size()) {
            int l = 0;
            for (const Line *lp = curbp->header->next; lp != curwp->dotline; lp = lp->next)
                ++l;
            got.emplace_back(l, curwp->dotpos);
        }
        EXPECT_GE(want.size(), 10u);   // the text holds matches to find
        EXPECT_EQ(got, want);
    }
}

TEST_F(SearchCommandTest, MagicModeChoosesTheScanner) {
    put("|a.c abc\n");
    curbp->modes |= MODE_MAGIC;
    play("\x13" "b.\x1b");
    EXPECT_EQ(shown(), "a.c abc|\n");   // "." is any character: "bc"
    EXPECT_TRUE(magical);
    put("|abc a.c\n");
    curbp->modes &= ~MODE_MAGIC;
    play("\x13" "a.\x1b");
    EXPECT_EQ(shown(), "abc a.|c\n");   // outside MAGIC mode "." is itself
    EXPECT_EQ(mcpat[0].kind, pe_end);
    // A MAGIC pattern that fails to compile is reported and nothing moves.
    put("|ab\n");
    curbp->modes |= MODE_MAGIC;
    play("\x13[ab\x1b");
    EXPECT_EQ(message(), "%Character class not ended");
    EXPECT_EQ(shown(), "|ab\n");
}

TEST_F(SearchCommandTest, MatchTextSurvivesAFailedHuntButNotANewPattern) {
    put("|abc abd\n");
    play("\x13" "ab\x1b");
    ASSERT_NE(patmatch, nullptr);
    EXPECT_STREQ(patmatch, "ab");
    play("\x13" "zz\x1b");
    EXPECT_EQ(patmatch, nullptr);   // reading a new pattern released it
    put("|abc\n");
    play("\x13" "bc\x1b");
    play(ALT_S);   // fails
    ASSERT_NE(patmatch, nullptr);
    EXPECT_STREQ(patmatch, "bc");
}

TEST_F(SearchCommandTest, SavingTheMatchOutOfMemoryIsAnAbort) {
    put("|xabc\n");
    setfield(pat, "abc");
    setjtable();
    alloc_fail_countdown = 1;
    EXPECT_EQ(forwhunt(FALSE, 1), ABORT);
    alloc_fail_countdown = 0;
    EXPECT_EQ(message(), "%Out of memory");
    // Compiling out of memory: nothing stays compiled.
    curbp->modes |= MODE_MAGIC;
    for (int fail = 1; fail <= 6; ++fail) {
        SCOPED_TRACE(fail);
        setfield(pat, "\\(ab\\)[cd]x*yz");
        alloc_fail_countdown = fail;
        const int status = mcstr();
        alloc_fail_countdown = 0;
        if (status == TRUE) {
            EXPECT_GE(fail, 4);
            break;
        }
        EXPECT_EQ(mcpat[0].kind, pe_end);
        EXPECT_EQ(tapcm[0].kind, pe_end);
    }
}

TEST_F(SearchCommandTest, StartupOptionSearches) {
    char name[] = "/tmp/velmora-search-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "one\ntwo target three\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    std::vector<std::string> args = {"velmora", "-starget", name};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    dcline(static_cast<int>(argv.size()), argv.data(), TRUE);
    unlink(name);
    EXPECT_STREQ(pat.data(), "target");
    EXPECT_EQ(shown(), "one\ntwo target| three\n");
}

}  // namespace
