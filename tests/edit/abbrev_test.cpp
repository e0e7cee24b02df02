// Abbreviations: the sorted table, expansion while typing in "ABBREV"
// buffers, and the commands that define, list, save and load them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/bind.h"
#include "display/display.h"
#include "edit/random.h"
#include "edit/word.h"
#include "edit.h"
#include "edit/abbrev.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;
using namespace edit;

namespace {

// The table hangs off the global ab_head, and the tests compare its whole contents with an exact
// list, so ab_init() runs on both sides of each test.
class AbbrevTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ab_init();
    }
    void TearDown() override {
        // Reverse order of SetUp(): the abbreviations are reset while the base fixture is still
        // up.
        ab_init();
        EditorTest::TearDown();
    }
};

// Walks the links from ab_head, so the result shows the order of the list as well as its contents.
// The names are copied, so a vector stays valid after entries are deleted.
std::vector<std::string> names() {
    std::vector<std::string> v;
    for (const Abbrev *ap = ab_head; ap != nullptr; ap = ap->next)
        v.emplace_back(ap->name.data());
    return v;
}

// Plays keys for a prompt and runs a command.
int answer(CmdFn fn, std::string_view keys, int f = FALSE, int n = 1) {
    // Keys left over from an earlier prompt must not answer this one, and the new ones have to be
    // queued before fn runs, because it reads them as it prompts.
    rec.keys.clear();
    rec.next = 0;
    feed(keys);
    return fn(f, n);
}

TEST_F(AbbrevTest, TableStaysSortedWithOneEntryPerName) {
    // Inserted out of order on purpose: "ab" has to land between "a" and "b".
    for (const char *name : {"b", "a", "c", "ab"})
        ASSERT_EQ(ab_insert(name, name), TRUE);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "ab", "b", "c"}));
    ASSERT_EQ(ab_insert("b", "bee"), TRUE);   // redefined in place
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "ab", "b", "c"}));
    EXPECT_STREQ(ab_lookup("b"), "bee");
    EXPECT_EQ(ab_lookup("B"), nullptr);       // case counts
    EXPECT_EQ(ab_delete("ab"), TRUE);
    EXPECT_EQ(ab_delete("ab"), FALSE);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ab_insert("", "x"), FALSE);     // an empty word never expands
    const std::string longname(40, 'n');
    // Names are cut to 32 characters: the entry made with 40 is found under the first 32.
    ASSERT_EQ(ab_insert(longname.c_str(), "long"), TRUE);
    EXPECT_STREQ(ab_lookup(std::string(32, 'n').c_str()), "long");
    EXPECT_EQ(ab_clean(), TRUE);
    EXPECT_EQ(ab_head, nullptr);
}

TEST_F(AbbrevTest, OutOfMemoryKeepsTheOthers) {
    ASSERT_EQ(ab_insert("a", "x"), TRUE);
    // A countdown of 1 makes the next allocation fail. The new name would sort after "a", so a
    // half-linked entry would show up in names().
    alloc_fail_countdown = 1;
    EXPECT_EQ(ab_insert("b", "y"), FALSE);
    alloc_fail_countdown = 0;
    EXPECT_EQ(message(), "%Out of memory");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
}

TEST_F(AbbrevTest, ExpandsWhileTyping) {
    ASSERT_EQ(ab_insert("teh", "the"), TRUE);
    ASSERT_EQ(ab_insert("btw", "by the way"), TRUE);
    curbp->modes |= MODE_ABBREV;
    // Each case gives the starting text, the keys and the expected text, with | at the point.
    // "tehx" and "ateh" show that the whole word must match. In the last case the word becomes
    // "the", ^B steps back over the "e", and the space goes in there.
    const Case cases[] = {
        {"|\n", "teh ", "the |\n"},
        {"|\n", "teh.", "the.|\n"},
        {"|\n", "tehx ", "tehx |\n"},
        {"|\n", "ateh ", "ateh |\n"},
        {"|\n", "btw\r", "by the way\n|\n"},
        {"x |y\n", "teh,", "x the,|y\n"},
        {"|\n", "teh\x02 ", "th |e\n"},      // a bound key expands first
    };
    run_cases(std::begin(cases), std::end(cases));
    curbp->modes &= ~MODE_ABBREV;
    // The table still holds "teh"; clearing the mode alone stops the expansion.
    const Case off[] = {{"|\n", "teh ", "teh |\n"}};
    run_cases(std::begin(off), std::end(off));
}

// The columns at which the wrap hook ran.
std::vector<int> wrapcols;
// Records the column and reports success without breaking the line, so later columns still count
// from the start of the same line.
int note_wrap(int, int) {
    wrapcols.push_back(getccol(FALSE));
    return TRUE;
}

TEST_F(AbbrevTest, ExpansionPastTheFillColumnRunsTheWrapHook) {
    ASSERT_EQ(ab_insert("ab", "one two three"), TRUE);
    curbp->modes |= MODE_ABBREV | MODE_WRAP;
    // Both are globals, put back right after play() so that note_wrap is hooked only while the
    // keys run.
    const KeyBinding saved = wraphook;
    const int savedfill = fillcol;
    wraphook.kind = KB_COMMAND;
    wraphook.function = note_wrap;
    fillcol = 8;
    wrapcols.clear();
    put("|\n");
    // The expansion starts at column 3, so "one" ends before column 6 and "two" before column 10.
    // The typed period lands past column 8 too, but does not run the hook.
    play("xx ab.");
    wraphook = saved;
    fillcol = savedfill;
    EXPECT_EQ(shown(), "xx one two three.|\n");
    // Before the spaces at columns 6 and 10 of the line: only the second is
    // past the fill column.
    EXPECT_EQ(wrapcols, std::vector<int>{10});
}

TEST_F(AbbrevTest, QuickExpansionAndBell) {
    ASSERT_EQ(ab_insert("qq", "quick"), TRUE);
    curbp->modes |= MODE_ABBREV;
    // In quick mode the second "q" completes the name and expands it at once, with no separator
    // typed.
    ab_quick = TRUE;
    ab_bell = TRUE;
    const int beeps = rec.beeps;
    put("|\n");
    play("qq");
    EXPECT_EQ(shown(), "quick|\n");
    EXPECT_EQ(rec.beeps, beeps + 1);
}

TEST_F(AbbrevTest, WordKeepsItsLast127Characters) {
    curbp->modes |= MODE_ABBREV;
    // Of 200 characters the first 73 drop out, so the word starts at index 73, a "v", and ends at
    // index 199, an "r". The terminator sits at 127, after the last kept character.
    for (int i = 0; i < 200; ++i)
        ab_save('a' + i % 26);
    ASSERT_EQ(ab_pos, 127);
    EXPECT_EQ(ab_word[0], 'a' + (200 - 127) % 26);
    EXPECT_EQ(ab_word[126], 'a' + 199 % 26);
    EXPECT_EQ(ab_word[127], '\0');
}

TEST_F(AbbrevTest, ViewModeKeepsTheWord) {
    ASSERT_EQ(ab_insert("teh", "the"), TRUE);
    curbp->modes |= MODE_ABBREV;
    put("teh|\n");
    for (char c : std::string("teh"))
        ab_save(c);
    curbp->modes |= MODE_VIEW;
    // The refusal leaves all three characters collected, so the same word expands once VIEW mode
    // is off.
    EXPECT_EQ(ab_expand(), FALSE);
    EXPECT_EQ(ab_pos, 3);
    curbp->modes &= ~MODE_VIEW;
    EXPECT_EQ(ab_expand(), TRUE);
    EXPECT_EQ(shown(), "the|\n");
    // A word collected elsewhere is not what stands before the point here:
    // nothing is deleted.
    put("abc|\n");
    // ab_save() fills the word without touching the buffer, which is how the two come to differ.
    // The mismatch also discards the word, leaving ab_pos at 0.
    for (char c : std::string("teh"))
        ab_save(c);
    EXPECT_EQ(ab_expand(), FALSE);
    EXPECT_EQ(shown(), "abc|\n");
    EXPECT_EQ(ab_pos, 0);
}

TEST_F(AbbrevTest, AddAndDeleteByPrompt) {
    EXPECT_EQ(answer(add_abbrev, "sig\rRegards, Me\r"), TRUE);
    EXPECT_STREQ(ab_lookup("sig"), "Regards, Me");
    // With a numeric argument the second prompt is skipped and the number itself, as text, becomes
    // the expansion.
    EXPECT_EQ(answer(add_abbrev, "n\r", TRUE, -42), TRUE);
    EXPECT_STREQ(ab_lookup("n"), "-42");
    // ^G at the second prompt abandons the definition, although the name was already entered.
    EXPECT_EQ(answer(add_abbrev, "x\r\x07"), ABORT);
    EXPECT_EQ(ab_lookup("x"), nullptr);
    EXPECT_EQ(answer(del_abbrev, "nope\r"), FALSE);
    EXPECT_EQ(answer(del_abbrev, "sig\r"), TRUE);
    EXPECT_EQ(names(), (std::vector<std::string>{"n"}));
    EXPECT_EQ(kill_abbrevs(FALSE, 1), TRUE);
    EXPECT_EQ(ab_head, nullptr);
}

TEST_F(AbbrevTest, DescribeListsNamesPaddedTo20) {
    ASSERT_EQ(ab_insert("b", "bee"), TRUE);
    ASSERT_EQ(ab_insert("a", "ay"), TRUE);
    // A name longer than 20 gets no padding and runs straight into its expansion. The line is cut
    // at 127 characters in all, leaving 127 - 25 = 102 of the 200.
    const std::string longname(25, 'z');
    ASSERT_EQ(ab_insert(longname.c_str(), std::string(200, 'e').c_str()), TRUE);
    ASSERT_EQ(desc_abbrevs(FALSE, 1), TRUE);
    const Buffer *bp = bfind("Abbreviation list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    const std::string expect = "a                   ay\nb                   bee\n" + longname +
                               std::string(127 - 25, 'e') + "\n";
    EXPECT_EQ(text_of(bp), expect);
    EXPECT_EQ(curwp->buffer, curbp);
}

TEST_F(AbbrevTest, InsertedTableReadsBack) {
    // Longer than the 127 characters of a listing line, to show that this path does not cut
    // expansions.
    const std::string long_expansion(300, 'x');
    ASSERT_EQ(ab_insert("c", long_expansion.c_str()), TRUE);
    ASSERT_EQ(ab_insert("a", "one two"), TRUE);
    ASSERT_EQ(ab_insert("b", ""), TRUE);
    put("|");
    ASSERT_EQ(ins_abbrevs(FALSE, 1), TRUE);
    // Two lines per entry, name then expansion, in table order. The empty expansion of "b" keeps
    // its blank line; without it "c" would be read back as the expansion of "b".
    EXPECT_EQ(text_of(curbp), "a\none two\nb\n\nc\n" + long_expansion + "\n");
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    // Emptied first, so whatever is found afterwards came from the buffer.
    ab_clean();
    EXPECT_EQ(answer(def_abbrevs, "main\r"), TRUE);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_STREQ(ab_lookup("a"), "one two");
    EXPECT_STREQ(ab_lookup("b"), "");
    EXPECT_EQ(ab_lookup("c"), long_expansion);
    // A VIEW buffer is not written into.
    set_text("kept\n");
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(ins_abbrevs(FALSE, 1), FALSE);
    EXPECT_EQ(text_of(curbp), "kept\n");
    EXPECT_STREQ(lastmesg.data(), "[Key illegal in VIEW mode]");
    curbp->modes &= ~MODE_VIEW;
}

TEST_F(AbbrevTest, DefineTakesPairsAndIgnoresAnUnpairedLine) {
    // The first two lines form a pair. "afaik" has no line after it, so it defines nothing, yet
    // the command still succeeds.
    put("btw\nby the way\nafaik\n");
    EXPECT_EQ(answer(def_abbrevs, "\r"), TRUE);   // default: main, the only buffer
    EXPECT_EQ(names(), (std::vector<std::string>{"btw"}));
    // An empty buffer is not an error either: the result is TRUE and the table stays empty.
    put("");
    ab_clean();
    EXPECT_EQ(answer(def_abbrevs, "main\r"), TRUE);
    EXPECT_EQ(ab_head, nullptr);
    EXPECT_EQ(answer(def_abbrevs, "\x07"), ABORT);
}

}  // namespace
