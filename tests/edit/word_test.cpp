// Words, paragraphs and fill: word motion with the default and a set word
// list, case changes, word deletions through the kill ring, word wrap while
// typing, fill-paragraph with its point and undo, kill-paragraph and the
// word count.
#include <gtest/gtest.h>

#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit.h"
#include "edit/word.h"
#include "headless.h"
#include "text/kill.h"
#include "text/undo.h"

using namespace headless;
using namespace edit;

namespace {

// The limit of 255 leaves one byte of the buffer for the ending NUL. The string stops at the first
// NUL, so a kill that holds NUL bytes would be seen only up to there.
std::string killed() {
    char text[256];
    kcopy(text, 255);
    return text;
}

class WordTest : public EditorTest {
protected:
    // The fill column and the word list are globals that outlive the fixture, so a test that sets
    // them would change how words and lines behave in the next one.
    void TearDown() override {
        fillcol = 72;
        wlflag = 0;
        wordlist.fill(0);
        EditorTest::TearDown();
    }
};

TEST_F(WordTest, Motion) {
    // Forward motion skips the blanks after a word, endword stops before them. A negative count
    // turns the direction round: -2 from "d" lands on "b". When the words run out, the point still
    // goes to the end or start of the buffer and only the status is FALSE; reaching the first word
    // itself, as from "a|b", is TRUE.
    const CallCase calls[] = {
        {"|foo_bar2 x\n", forwword, FALSE, 1, "foo_bar2 |x\n", TRUE},
        {"|foo-bar x\n", forwword, FALSE, 1, "foo-|bar x\n", TRUE},
        {"a|b\n  cd\n", forwword, FALSE, 1, "ab\n  |cd\n", TRUE},    // across a line end
        {"foo |bar\n", forwword, FALSE, 1, "foo bar\n|", FALSE},     // the last word
        {"|a b c d\n", forwword, TRUE, 3, "a b c |d\n", TRUE},
        {"a b c |d\n", forwword, TRUE, -2, "a |b c d\n", TRUE},
        {"foo ba|r\n", backword, FALSE, 1, "foo |bar\n", TRUE},
        {"foo bar|\n", backword, TRUE, 2, "|foo bar\n", TRUE},
        {"ab\n|cd\n", backword, FALSE, 1, "|ab\ncd\n", TRUE},
        {"|ab\n", backword, FALSE, 1, "|ab\n", FALSE},
        {"  a|b\n", backword, TRUE, 2, "|  ab\n", FALSE},            // no second word
        {"a|b\n", backword, FALSE, 1, "|ab\n", TRUE},                // the first word
        {"|  foo bar\n", endword, FALSE, 1, "  foo| bar\n", TRUE},
        {"|foo bar\n", endword, TRUE, 2, "foo bar|\n", TRUE},
        {"foo ba|r\n", endword, TRUE, -1, "foo |bar\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(WordTest, WordListReplacesTheDefault) {
    // The table is indexed by byte value, hence the cast: a plain char may be signed. The list
    // leaves out digits and the underscore and adds the hyphen, so the two motions below stop in
    // just the opposite places from the default.
    for (const char *c = "abcdefghijklmnopqrstuvwxyz-"; *c != '\0'; ++c)
        wordlist[static_cast<unsigned char>(*c)] = 1;
    wlflag = 1;
    EXPECT_EQ(isinword('_'), FALSE);
    EXPECT_EQ(isinword('-'), TRUE);
    EXPECT_EQ(isinword('7'), FALSE);
    const CallCase calls[] = {
        {"|foo_bar x\n", forwword, FALSE, 1, "foo_|bar x\n", TRUE},
        {"|foo-bar x\n", forwword, FALSE, 1, "foo-bar |x\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
    // The table stays filled; clearing the flag alone brings the default rules back.
    wlflag = 0;
    EXPECT_EQ(isinword('_'), TRUE);
    EXPECT_EQ(isinword('-'), FALSE);
    EXPECT_EQ(isinword(0xE9), TRUE);   // a letter of the 8-bit tables
}

TEST_F(WordTest, CaseChanges) {
    // In "123abc" the digit counts as the word's first character, so capword leaves the "a" small.
    // A count beyond the last word keeps the changes already made and returns FALSE. Zero succeeds
    // without a change, a negative count is refused.
    const CallCase calls[] = {
        {"|hello world\n", upperword, TRUE, 2, "HELLO WORLD|\n", TRUE},
        {"a|BC d\n", lowerword, FALSE, 1, "abc| d\n", TRUE},
        {"|hELLO 123abc x\n", capword, TRUE, 2, "Hello 123abc| x\n", TRUE},
        {"  |ab\ncd\n", upperword, TRUE, 2, "  AB\nCD|\n", TRUE},
        {"|ab\n", upperword, TRUE, 3, "AB\n|", FALSE},   // runs out of words
        {"|ab\n", capword, TRUE, -1, "|ab\n", FALSE},
        {"|ab\n", lowerword, TRUE, 0, "|ab\n", TRUE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(WordTest, CaseChangeIsUndoneAndLogsOnlyChangedCharacters) {
    put("|hELLO\n");
    // The counts checked below are absolute, so whatever put recorded must be gone first.
    undo_dump();
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // escape.
    play("\x1b" "c");
    EXPECT_EQ(shown(), "Hello|\n");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(curbp->undocount, 6);   // a boundary and five changed letters
    play("\x1f");
    EXPECT_EQ(text_of(curbp), "hELLO\n");
    put("|Hello\n");
    undo_dump();
    play("\x1b" "c");
    EXPECT_EQ(curbp->undocount, 1);   // nothing changed, only the boundary
}

TEST_F(WordTest, RefusedInView) {
    for (CmdFn fn : {upperword, lowerword, capword, delfword, delbword, fillpara, killpara}) {
        put("ab |cd\n");
        // The mode is set once the text is in place and cleared at the end of the round, so it
        // bears on the command alone.
        curbp->modes |= MODE_VIEW;
        EXPECT_EQ(fn(FALSE, 1), FALSE);
        EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
        EXPECT_EQ(shown(), "ab |cd\n");
        curbp->modes &= ~MODE_VIEW;
    }
}

TEST_F(WordTest, Deletion) {
    struct Kill {
        const char *before;
        const char *keys;
        const char *after;
        const char *kill;
    };
    // A line break shows as \r in the killed text. A count of 0 stops at the word's end and leaves
    // the blank, where a count of 1 takes it. Kills in a row build one entry in text order:
    // killing "two " forward and then "one " backward gives "one two ", the later piece put in
    // front.
    const Kill cases[] = {
        {"he|llo world\n", "\x1b" "d", "he|world\n", "llo "},
        {"he|llo world\n", "\x15" "0\x1b" "d", "he| world\n", "llo"},
        {"|one two three\n", "\x1b" "d\x1b" "d", "|three\n", "one two "},   // one kill
        {"|ab\ncd ef\n", "\x15" "2\x1b" "d", "|ef\n", "ab\rcd "},
        {"hello wor|ld\n", "\x1b" "d", "hello wor|\n", "ld"},   // no line break after the last line
        {"a|b  \n\n  cd\n", "\x1b" "d", "a|cd\n", "b  \r\r  "},
        {"one two  |\n", "\x1b\x08", "one |\n", "two  "},
        {"one two|\n", "\x15" "2\x1b\x08", "|\n", "one two"},
        {"one |two three\n", "\x1b" "d\x1b\x08", "|three\n", "one two "},
        {"ab\n|cd\n", "\x1b\x08", "|cd\n", "ab\r"},
    };
    for (const Kill &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " keys " + c.keys);
        // Each row must start with no earlier kill, or its text could be joined to that of the row
        // before.
        kinit();
        put(c.before);
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(killed(), c.kill);
    }
    // Zero is refused backward, though forward it has the meaning shown above.
    const CallCase calls[] = {
        {"ab|\n", delfword, FALSE, 1, "ab|\n", FALSE},     // no word follows
        {"|ab\n", delbword, FALSE, 1, "|ab\n", FALSE},
        {"ab|\n", delbword, TRUE, 0, "ab|\n", FALSE},
        {"|ab\n", delfword, TRUE, -1, "|ab\n", FALSE},
    };
    run_calls(std::begin(calls), std::end(calls));
}

TEST_F(WordTest, WrapWhileTyping) {
    struct Wrap {
        int fill;
        const char *before;
        const char *keys;
        const char *after;
    };
    // The check comes with the typed blank and looks at the column before it. "hello world" ends
    // at 11, past 10, so the blank before "world" becomes the line break; "world foo" is 9 and
    // stays. With a tab "world" ends at 13. A single long word has no blank to give up, so the
    // break goes before the typed one.
    const Wrap cases[] = {
        {10, "|", "hello world foo ", "hello\nworld foo |\n"},
        {10, "|", "hello\tworld foo ", "hello\nworld foo |\n"},
        {10, "|", "abcdefghijkl ", "abcdefghijkl\n |\n"},   // one word fills the line
        {10, "|x\n", "hello world ", "hello\nworld |x\n"},
        {0, "|", "hello world foo ", "hello world foo |\n"},  // no fill column
    };
    for (const Wrap &c : cases) {
        SCOPED_TRACE(c.keys);
        fillcol = c.fill;
        put(c.before);
        curbp->modes |= MODE_WRAP;
        play(c.keys);
        EXPECT_EQ(shown(), c.after);
    }
    fillcol = 10;
    put("|");
    // The same words as in the first row now stay on one line.
    curbp->modes &= ~MODE_WRAP;
    play("hello world ");
    EXPECT_EQ(shown(), "hello world |\n");
    put("ab\n|cd\n");
    EXPECT_EQ(wrapword(FALSE, 1), FALSE);   // no word before the point
    EXPECT_EQ(shown(), "ab\n|cd\n");
    put("abc defghi|\n");
    // A scrolled window, so that the 0 expected below shows that wrapping scrolls it back. The
    // line is exactly 10 columns wide, not past the fill column: wrapword called directly breaks
    // it all the same.
    curwp->firstcol = 4;
    EXPECT_EQ(wrapword(FALSE, 1), TRUE);
    EXPECT_EQ(shown(), "abc\ndefghi|\n");
    EXPECT_EQ(curwp->firstcol, 0);
}

TEST_F(WordTest, FillParagraph) {
    struct Fill {
        int fill;
        const char *before;
        const char *after;
        int status;
    };
    // In the first row "aaa bbb ccc ddd eee" takes 19 columns and " fff" would make 23, past 20.
    // The point keeps its place between the same two characters even when its line is joined to
    // another. In the tab row "two" would end at column 11, so the tab itself turns into the
    // break.
    const Fill cases[] = {
        {20, "|aaa bbb ccc ddd eee fff\n", "|aaa bbb ccc ddd eee\nfff\n", TRUE},
        {20, "aaa bbb\nc|cc ddd\neee fff\n\nnext one\n",
         "aaa bbb c|cc ddd eee\nfff\n\nnext one\n", TRUE},
        {72, "aaa bbb\nccc|\n", "aaa bbb ccc|\n", TRUE},   // the buffer's last lines
        {8, "|abcdefghijkl x y\n", "|abcdefghijkl\nx y\n", TRUE},   // a long word stays whole
        {10, "one\ttwo three four\n|", "one\ntwo three\nfour\n|", TRUE},
        {72, "first\n\n|second\npara\nthird\n\nlast\n",
         "first\n\n|second para third\n\nlast\n", TRUE},
        // A line that begins with a blank begins a paragraph.
        {72, "  first\n|  second\nthird\n", "  first\n|  second third\n", TRUE},
        // From the end of a paragraph, or the blanks after it, that paragraph.
        {72, "aa\nbb|\n\ncc\ndd\n", "aa bb|\n\ncc\ndd\n", TRUE},
        {72, "aa\nbb  |\n\ncc\ndd\n", "aa bb  |\n\ncc\ndd\n", TRUE},
        {72, "aa\nbb\n|\ncc\ndd\n", "aa\nbb\n\ncc dd\n|", TRUE},   // between: the next one
        {72, "|", "|", TRUE},
        {0, "a|b\n", "a|b\n", FALSE},
    };
    for (const Fill &c : cases) {
        SCOPED_TRACE(c.before);
        fillcol = c.fill;
        put(c.before);
        EXPECT_EQ(fillpara(FALSE, 1), c.status);
        EXPECT_EQ(shown(), c.after);
    }
    // This is the message of the last row, so the row without a fill column must stay last.
    EXPECT_EQ(message(), "No fill column set");
}

TEST_F(WordTest, FillIsUndoneWhole) {
    fillcol = 10;
    put("aaa bbb\nccc ddd eee|\n\nrest\n");
    undo_dump();
    play("\x1b" "q");
    EXPECT_EQ(shown(), "aaa bbb\nccc ddd\neee|\n\nrest\n");
    // A single undo takes back every joined and broken line of the fill. Only the text is
    // compared, not the point.
    play("\x1f");
    EXPECT_EQ(text_of(curbp), "aaa bbb\nccc ddd eee\n\nrest\n");
}

TEST_F(WordTest, FillKeepsNulCharacters) {
    fillcol = 6;
    // The length is given because a plain C string would end at the NUL. Even if the NUL took one
    // column, "ab\0d ef" would need 7 of the 6 allowed. Filling swaps blanks and line breaks one
    // for one, so the result has 14 bytes again.
    set_text(std::string("ab\0d ef\ngh ij\n", 14));
    EXPECT_EQ(fillpara(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), std::string("ab\0d\nef gh\nij\n", 14));
}

TEST_F(WordTest, FillOutOfMemoryChangesNothing) {
    put("aaa bbb\nc|cc\n");
    // Armed after put, so that the failure falls in fillpara and not in the setup.
    alloc_fail_countdown = 1;
    EXPECT_EQ(fillpara(FALSE, 1), FALSE);
    // Switched off before shown() and later tests need memory.
    alloc_fail_countdown = 0;
    EXPECT_EQ(shown(), "aaa bbb\nc|cc\n");
    EXPECT_EQ(message(), "%Out of memory");
}

TEST_F(WordTest, KillParagraph) {
    kinit();
    put("aa\nb|b\n\ncc\n\ndd\n");
    // The point is in the second line, yet the kill starts at the paragraph's first line and takes
    // the blank line after it.
    play("\x1b\x17");
    EXPECT_EQ(shown(), "|cc\n\ndd\n");
    EXPECT_EQ(killed(), "aa\rbb\r\r");
    kinit();
    put("aa\n\nb|b\n\ncc\n");
    play("\x15" "2\x1b\x17");   // two paragraphs, one kill
    EXPECT_EQ(shown(), "aa\n\n|");
    EXPECT_EQ(killed(), "bb\r\rcc\r");   // the empty last line left goes too
    EXPECT_EQ(killpara(TRUE, -1), FALSE);
}

TEST_F(WordTest, CountWords) {
    put("|ab cd\nef\n");
    EXPECT_EQ(wordcount(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No mark set in this window");
    struct Count {
        const char *text;
        int32_t markpos;   // mark on the first line; the point at the end
        const char *shown;
    };
    // The count splits at the underscore, unlike word motion: "foo_bar-9" is three words. A line
    // break is one character, and the average divides all characters by the words, blanks
    // included, cut and not rounded: 8 / 3 gives 2.66. With no words it is 0.00 and nothing is
    // divided.
    const Count cases[] = {
        {"ab cd\nef|\n", 0, "Words 3 Chars 8 Lines 2 Avg chars/word 2.66"},
        {"foo_bar-9|\n", 0, "Words 3 Chars 9 Lines 1 Avg chars/word 3.00"},
        {"  ..  |\n", 0, "Words 0 Chars 6 Lines 1 Avg chars/word 0.00"},
        {"xab cd|\n", 1, "Words 2 Chars 5 Lines 1 Avg chars/word 2.50"},
    };
    for (const Count &c : cases) {
        SCOPED_TRACE(c.text);
        put(c.text);
        // The header comes before the first line, so its next is where the text starts.
        curwp->marklines[0] = curbp->header->next;
        curwp->markpos[0] = c.markpos;
        EXPECT_EQ(wordcount(FALSE, 1), TRUE);
        EXPECT_EQ(message(), c.shown);
    }
}

TEST(Reform, BreaksAtTheFillColumn) {
    struct Case {
        int fill;
        const char *in;
        const char *out;
    };
    // A line may end exactly at the fill column: "ab cd" fits in 5. Only the last blank of a run
    // becomes the break, so "ab  cd" keeps one blank at the line's end. After the tab "bc" ends at
    // column 10: with 11 the break comes before "de", with 9 the tab gives way.
    const Case cases[] = {
        {5, "ab cd ef", "ab cd\ref"},
        {6, "ab  cd", "ab  cd"},      // runs of blanks stay
        {5, "ab  cd", "ab \rcd"},
        {5, "abcdefgh ij", "abcdefgh\rij"},
        {3, "abcdefgh", "abcdefgh"},
        {11, "a\tbc de", "a\tbc\rde"},   // tab stops every 8
        {9, "a\tbc de", "a\rbc de"},
        {2, "a b c", "a\rb\rc"},
    };
    // This test has no fixture to reset the fill column, so it restores it itself.
    const int saved = fillcol;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        fillcol = c.fill;
        std::string s = c.in;
        // The text is changed in place and keeps its length, as each break overwrites a blank or
        // tab.
        reform(s.data(), static_cast<long>(s.size()));
        std::string want = c.out;
        for (char &ch : want)
            if (ch == '\r')
                ch = LINEBREAK;
        EXPECT_EQ(s, want);
    }
    fillcol = saved;
}

}  // namespace
