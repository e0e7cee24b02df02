// The value convention, token cutting and evaluation, and the built-in
// functions.
#include <gtest/gtest.h>

#include <string>

#include "command/input.h"
#include "macro.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/line.h"

using namespace macrotest;

namespace {

// Checks the macro language from the bottom up: number and truth conversions, token cutting and
// token kinds, then built-in functions evaluated as expressions. The Values tests call the
// conversion and token routines directly, while the FunctionTest ones work in the editor set up by
// MacroTest, mainly through value() and run(). Tables of cases are walked with SCOPED_TRACE, so a
// failure names its row. Within a test the order of checks can matter, because the seed, the
// message line, a buffer's point and the user variables carry over from one check to the next.
struct Case {
    const char *expr;
    const char *want;
};

TEST(Values, NumberAndTruthConventions) {
    // Conversion skips leading blanks, takes a run of signs and stops at the first character that
    // is no digit. Too large values wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    const struct { const char *s; int n; } nums[] = {
        {"abc", 0}, {"12ab", 12}, {"-+7", -7}, {"  \t42", 42}, {"", 0}, {"+5", 5},
        {"2147483647", 2147483647}, {"2147483648", -2147483647 - 1}, {"4294967297", 1},
    };
    for (const auto &c : nums) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(asc_int(c.s), c.n);
    }
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    EXPECT_STREQ(int_asc(-2147483647 - 1), "-2147483648");
    EXPECT_STREQ(int_asc(0), "0");
    EXPECT_STREQ(int_asc(-45), "-45");
    // A leading capital T or F decides alone, whatever follows. Other text counts as a number,
    // true when not zero, so "true" in small letters converts to 0 and is false.
    const struct { const char *s; int b; } truths[] = {
        {"TRUE", 1}, {"FALSE", 0}, {"true", 0}, {"Tx", 1}, {"Fx", 0}, {"0", 0}, {"", 0}, {"5", 1}, {"-1", 1},
    };
    for (const auto &c : truths) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(stol(c.s), c.b);
    }
    // Blanks around the number, one sign and one point are accepted, and no digit is required: "."
    // and "" pass. A second point, an exponent or text after a blank fails.
    const struct { const char *s; int ok; } numeric[] = {
        {"12", 1}, {" -3.5 ", 1}, {".", 1}, {"", 1}, {"-", 1}, {"+", 1},
        {"1.2.3", 0}, {"1e5", 0}, {"12 x", 0},
    };
    for (const auto &c : numeric) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(is_num(c.s), c.ok);
    }
}

TEST(Values, RandomNumbersFollowTheMinimalStandardGenerator) {
    // Each state is the last one times 16807 modulo 2^31 - 1, so from 1 the second value is 16807
    // * 16807 = 282475249.
    seed = 1;
    EXPECT_EQ(ernd(), 16807);
    EXPECT_EQ(ernd(), 282475249);
    EXPECT_EQ(ernd(), 1622650073);
    seed = 2147483646;   // the largest state stays in range
    const int r = ernd();
    EXPECT_GT(r, 0);
}

TEST(Values, TokensAreCutWithQuotesAndEscapes) {
    // A leading quote stays in the token as the mark of a string, while the closing one is dropped
    // and ends the token, even with text right behind it. After '~' a letter without special
    // meaning stands for itself, so "~s" gives "s", and "~n" gives a carriage return. A '~' at the
    // very end disappears.
    const struct { const char *line; std::vector<std::string> tokens; } cases[] = {
        {"insert-string Hello~sworld~n", {"insert-string", "Hellosworld\r"}},
        {"  a\tb  ", {"a", "b"}},
        {"\"ab\"cd", {"\"ab", "cd"}},
        {"\"two words\" x", {"\"two words", "x"}},
        {"~\"quoted~\"", {"\"quoted\""}},
        {"a~ b c", {"a b", "c"}},
        {"~t~l~b~f~e~~", {"\t\n\b\f\x1b~"}},
        {"end~", {"end"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> got;
        const char *p = c.line;
        for (;;) {
            char tok[NTOKEN];
            p = token(p, tok, NTOKEN);
            // Only the end of the line gives an empty token here; a quoted empty string would
            // still hold its opening quote.
            if (tok[0] == '\0')
                break;
            got.emplace_back(tok);
        }
        EXPECT_EQ(got, c.tokens);
    }
}

TEST(Values, TokenKinds) {
    // The first character decides the kind. A minus sign is no digit, so "-5" is a word, which
    // still evaluates to its own text.
    const struct { const char *tok; TokenKind kind; } cases[] = {
        {"", tok_empty}, {"@p", tok_prompt}, {"#b", tok_bufline}, {"%v", tok_uservar},
        {"$v", tok_envvar}, {"&f", tok_func}, {"!if", tok_directive}, {"*l", tok_label},
        {"7", tok_number}, {"\"s", tok_string}, {"-5", tok_word}, {"TRUE", tok_word},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tok);
        EXPECT_EQ(gettyp(c.tok), c.kind);
    }
}

class FunctionTest : public MacroTest {};

TEST_F(FunctionTest, EveryFunctionGivesItsValue) {
    // Names are folded to lower case and cut to three letters, so &ADDITION is &add. Division
    // truncates toward zero (-7 / 2 is -3) and products wrap: 65536 * 65536 is 2^32, giving 0.
    // Positions count from 1, and 0 means not found. &mid moves a start outside the string to its
    // last character, so both 9 and -4 give "c". &xla maps by position and keeps characters
    // without a partner: "abc" to "X" changes only the a. &chr uses the low byte, 321 - 256 = 65.
    // Missing arguments count as empty, so a bare &add gives 0.
    const Case cases[] = {
        {"&add 2 3", "5"}, {"&sub 2 5", "-3"}, {"&div -7 2", "-3"}, {"&mod -7 2", "-1"},
        {"&tim 65536 65536", "0"}, {"&tim 3 -4", "-12"}, {"&neg 5", "-5"}, {"&abs -9", "9"},
        {"&ADDITION 1 1", "2"}, {"&add &add 1 2 &sub 10 4", "9"},
        {"&and TRUE FALSE", "FALSE"}, {"&or FALSE 1", "TRUE"}, {"&not 0", "TRUE"},
        {"&equ 3 03", "TRUE"}, {"&gre 4 3", "TRUE"}, {"&les 4 3", "FALSE"},
        {"&ban 12 10", "8"}, {"&bor 12 10", "14"}, {"&bxo 12 10", "6"}, {"&bno 0", "-1"},
        {"&seq abc ABC", "FALSE"}, {"&seq abc abc", "TRUE"}, {"&sgr b a", "TRUE"}, {"&sle a b", "TRUE"},
        {"&sin Hello LL", "3"}, {"&sin Hello z", "0"}, {"&sin \"\" a", "0"}, {"&sin abc \"\"", "1"},
        {"&lef abc 0", ""}, {"&lef abc 2", "ab"}, {"&lef abc 9", "abc"},
        {"&rig abc 5", "abc"}, {"&rig abc 2", "bc"}, {"&rig abc 0", ""}, {"&rig abc -1", "abc"},
        {"&mid abcdef 3 2", "cd"}, {"&mid abc 9 2", "c"}, {"&mid abc -4 2", "c"}, {"&mid \"\" 1 1", ""},
        {"&rev ab", "ba"}, {"&rev \"\"", ""}, {"&len hello", "5"}, {"&cat ab cd", "abcd"},
        {"&upp aBc", "ABC"}, {"&low aBc", "abc"}, {"&tri \"ab  \"", "ab"},
        {"&tru 42", "TRUE"}, {"&tru 41", "FALSE"}, {"&cal x", "result"},
        {"&xla hello lo LO", "heLLO"}, {"&xla abc abc X", "Xbc"},
        {"&isn \"\"", "TRUE"}, {"&isn 1.2.3", "FALSE"}, {"&asc A", "65"}, {"&asc \"\"", "0"},
        {"&chr 321", "A"}, {"&ind %nothing", "ERROR"}, {"&gro 10", "ERROR"}, {"&gro -1", "ERROR"},
        {"&gro 3", ""}, {"&abb xyz", ""}, {"&env VELMORA_NO_SUCH_VARIABLE", ""},
        {"&bin ^F", "forward-character"}, {"&bin FN9", "ERROR"}, {"&exi /nonexistent/x", "FALSE"},
        {"&fin /nonexistent/x", ""}, {"&add", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value(c.expr), c.want);
    }
}

TEST_F(FunctionTest, FailuresGiveErrorWithTheirMessage) {
    const struct { const char *expr; const char *message; } cases[] = {
        {"&div 1 0", "%Division by Zero is illegal"},
        {"&mod 1 0", "%Division by Zero is illegal"},
        {"&rnd 0", "%Division by Zero is illegal"},
        {"&ad 1 1", "%No such function as 'ad'"},
        {"&QQQQ", "%No such function as 'qqq'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        // Clears the line first, or the division message of one row would satisfy the next row
        // without being written again.
        mlwrite("");
        EXPECT_EQ(value(c.expr), "ERROR");
        EXPECT_EQ(msg(), c.message);
    }
    // An argument without a value fails the function silently.
    mlwrite("");
    // A directive token and a line from an unknown buffer are both tokens without a value.
    EXPECT_EQ(value("&add !x 1"), "ERROR");
    EXPECT_EQ(value("&len #nosuchbuffer"), "ERROR");
    EXPECT_EQ(msg(), "");
    // The most negative number divided by -1 wraps instead of trapping.
    EXPECT_EQ(value("&div -2147483648 -1"), "-2147483648");
    EXPECT_EQ(value("&mod -2147483648 -1"), "0");
}

TEST_F(FunctionTest, RandomAndIndirection) {
    seed = 1;
    // The result is the next random number modulo the size of the argument, plus 1: 16807 gives 7
    // + 1 = 8, then 282475249 gives 49 + 1 = 50. The sign of the argument is ignored.
    EXPECT_EQ(value("&rnd 100"), "8");
    EXPECT_EQ(value("&rnd -100"), "50");
    EXPECT_EQ(value("&rnd 100"), "74");
    // The second line stores the value of %y, not its name, so %x holds "hello" and &ind evaluates
    // that plain word to itself. Below, &cat builds the name "%y", which &ind then reads as a
    // variable.
    ASSERT_EQ(run("set %y hello\nset %x %y"), TRUE);
    EXPECT_EQ(value("&ind %x"), "hello");
    EXPECT_EQ(value("&ind &cat \"%\" y"), "hello");
}

TEST_F(FunctionTest, SubstringSearchFollowsExactMode) {
    curbp->modes |= MODE_EXACT;
    EXPECT_EQ(value("&sin Hello LL"), "0");
    EXPECT_EQ(value("&sin Hello ll"), "3");
}

TEST_F(FunctionTest, CaseTablesAreTaughtThroughTheLanguage) {
    // upcase[x] = y makes x an upper-case letter whose lower case is y,
    // lowcase[x] = y a lower-case one whose upper case is y.
    EXPECT_EQ(value("&sup ~e ~f"), "");
    // "~e" is code 27 and "~f" code 12, the indexes used here.
    EXPECT_EQ(upcase[27], 12);
    EXPECT_EQ(value("&slo ~f ~e"), "");
    EXPECT_EQ(lowcase[12], 27);
    // Upper-casing looks up lowcase, so the form feed becomes 27. The literal is split because
    // "\x1bB" would take the B as another hex digit.
    EXPECT_EQ(value("&upp a~fb"), "A\x1b" "B");
}

TEST_F(FunctionTest, BufferLineTokensReadLineByLine) {
    Buffer *bp = script("data", "first line\nsecond\n");
    (void)bp;
    // Each evaluation returns the line at the buffer's point and steps to the next one, so equal
    // expressions give different values. At the end the point stays put and "<END>" repeats.
    EXPECT_EQ(value("#data"), "first line");
    EXPECT_EQ(value("#data"), "second");
    EXPECT_EQ(value("#data"), "<END>");
    EXPECT_EQ(value("#data"), "<END>");
    EXPECT_EQ(value("#nosuch"), "<none>");
    // On the current buffer the window's point is read and moved.
    headless::set_text("abc def\nxyz\n");
    // Reading starts at the point, not at the line's start: offset 4 skips "abc ".
    curwp->dotpos = 4;
    EXPECT_EQ(value("#main"), "def");
    EXPECT_EQ(curwp->dotline, curbp->header->next->next);
    EXPECT_EQ(curwp->dotpos, 0);
}

// A buffer shown only on another screen is read from that screen's window,
// whose point follows every change; its saved point is stale while it is
// shown and may name a line that is gone.
TEST_F(FunctionTest, BufferLineTokensFollowAWindowOnAnotherScreen) {
    headless::set_text("alpha\nbeta\ngamma\ndelta\n");
    ASSERT_EQ(docmd("goto-line 3"), TRUE);
    ASSERT_EQ(docmd("find-screen S2"), TRUE);   // saves the point on "gamma"
    script("other", "x\n");
    ASSERT_EQ(docmd("select-buffer other"), TRUE);
    ASSERT_EQ(docmd("find-screen MAIN"), TRUE);
    // Removes "beta" to "delta", and with them the line the saved point names.
    ASSERT_EQ(run("goto-line 2\nset-mark\nend-of-file\nkill-region\nbeginning-of-file"), TRUE);
    ASSERT_EQ(headless::text_of(bfind("main", FALSE, 0)), "alpha\n");
    ASSERT_EQ(docmd("find-screen S2"), TRUE);
    EXPECT_EQ(value("#main"), "alpha");
    EXPECT_EQ(value("#main"), "<END>");
    ASSERT_EQ(docmd("find-screen MAIN"), TRUE);
    EXPECT_EQ(curwp->dotline, curbp->header);   // the read moved that window's point
    headless::expect_windows_consistent();
}

TEST_F(FunctionTest, KeyboardFunctionsAndPromptTokens) {
    // Keys are queued before the evaluation, which would otherwise find no input to read.
    headless::feed("q");
    EXPECT_EQ(value("&gtk"), "q");
    headless::feed("\x18" "f");   // ^X f
    EXPECT_EQ(value("&gtc"), "^XF");
    headless::feed("typed\r");
    EXPECT_EQ(value("@\"Your name: "), "typed");
    EXPECT_EQ(msg(), "Your name: typed");
    headless::feed("\x07");
    EXPECT_EQ(value("@prompt"), "<none>");   // aborted: no value
}

TEST_F(FunctionTest, ExpressionsNestedTooDeepFailInsteadOfOverflowing) {
    std::string line;
    for (int i = 0; i < 5000; ++i)
        line += "&neg ";
    line += "1";
    mlwrite("");
    value(line.c_str());   // the innermost levels fail; no stack overflow
    EXPECT_EQ(msg(), "%Expression too deep");
    std::string ok;
    // An even count of negations gives back the 1, and 50 levels stay within the depth limit.
    for (int i = 0; i < 50; ++i)
        ok += "&neg ";
    ok += "1";
    EXPECT_EQ(value(ok.c_str()), "1");
}

TEST_F(FunctionTest, DescribeFunctionsListsTheTable) {
    ASSERT_EQ(desfunc(FALSE, 1), TRUE);
    Buffer *bp = bfind("Function list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    const std::string text = headless::text_of(bp);
    // Three entries of five characters each, counting the line ends, make up the 15.
    EXPECT_EQ(text.substr(0, 15), "&abb\n&abs\n&add\n");
    EXPECT_NE(text.find("&xla\n\n"), std::string::npos);
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    // The count includes the blank line after the last entry.
    EXPECT_EQ(lines, 49);
}

TEST_F(FunctionTest, ResultsAndArgumentsAreCutToTheirFields) {
    // Arguments hold 127 characters, results 255.
    const std::string a127(127, 'a');
    const std::string a200(200, 'b');
    // Lengths just below, at and just above the limit, and one ten times as long, show where the
    // cut falls.
    for (std::size_t n : {126u, 127u, 128u, 1270u}) {
        SCOPED_TRACE(n);
        const std::string arg(n, 'x');
        const std::string expr = "&len " + arg;
        EXPECT_EQ(value(expr.c_str()), std::to_string(n < 127 ? n : 127));
    }
    const std::string cat = "&cat " + a127 + " " + a127;
    EXPECT_EQ(value(cat.c_str()).size(), 127u);   // the reply field holds 127
    ASSERT_EQ(run("set %a " + a127 + "\nset %b &cat %a %a\nset %c &len &cat %a %a"), TRUE);
    EXPECT_EQ(uvar("c"), "127");   // the argument of &len holds 127
    EXPECT_EQ(uvar("b").size(), 127u);
    // The result itself holds 255 characters.
    execstr = "%a %a";
    // gtfun reads its arguments from execstr and returns the result before any reply field cuts
    // it: 127 + 127 = 254, which fits in 255.
    EXPECT_EQ(std::string(gtfun("cat")).size(), 254u);
    const std::string longer = a200 + " " + a200;
    execstr = longer.c_str();
    EXPECT_EQ(std::string(gtfun("cat")).size(), 254u);   // each argument 127
    // execstr points into a local string that is destroyed when the test ends, so it must not keep
    // that address.
    execstr = nullptr;
}

}  // namespace
