// The MAGIC pattern language and the matcher: what each construct matches,
// closures taking the longest run first, groups, word boundaries, line
// breaks, case folding outside EXACT mode, matching backwards with the
// mirrored list, and the compiler's refusals.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "fixture.h"

using namespace searchtest;

namespace {

// Checks the MAGIC pattern compiler and matcher at three depths, on the freshly reset search state
// of the base fixture. Tables of cases go through the whole path of hunt: text placed, modes set,
// pattern compiled, search run, point read back. The compiler tests stop after use_pattern and
// inspect the forward list mcpat, its mirror tapcm and the flags. The count tests compile a
// pattern and then call mcscanner directly. The pattern, both lists and the saved match text are
// globals, so each case has to compile its own pattern before it reads any of them.
class MatchTest : public SearchTest {};

// One search and its expected outcome. A line break appears as \n in text and after, but as \r in
// pattern and match.
struct FindCase {
    const char *pattern;
    const char *text;    // with the point as '|'
    int dir;             // 0 forward (point after the match), 1 backward (on it)
    const char *after;   // the text with the point, or "none"
    const char *match;   // the saved match text ("" when none)
};

// Runs the cases from begin up to, but not including, end, with MAGIC on throughout; exact alone
// decides whether case is folded.
void run(const FindCase *begin, const FindCase *end, bool exact) {
    for (const FindCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->pattern) + " in " + c->text);
        EXPECT_EQ(hunt(c->pattern, c->text, c->dir, true, exact), c->after);
        if (std::string(c->after) != "none") {
            // The ASSERT leaves run when no text was saved, since building a std::string from a
            // null pointer is undefined. The cases after it are then skipped.
            ASSERT_NE(patmatch, nullptr);
            EXPECT_EQ(std::string(patmatch), c->match);
            // A matched line break counts as one character: "a\rb" has a matchlen of 3.
            EXPECT_EQ(matchlen, static_cast<int>(std::string(c->match).size()));
        }
    }
}

TEST_F(MatchTest, Constructs) {
    // In "[a-c-e]" the c that ends the first range also begins a second, c-e. That is why d
    // belongs to the class and "edcba" matches whole. In "a**" the first star repeats the a and
    // takes "aaa", leaving the literal star to match "*".
    const FindCase cases[] = {
        {"a.c", "|xabcx\n", 0, "xabc|x\n", "abc"},
        {"a.c", "|a\nc\n", 0, "none", ""},                     // "." is no line break
        {"a[^x]b", "|a\nb\n", 0, "a\nb|\n", "a\rb"},           // a negated class is
        {"[bc]+", "|abcbd\n", 0, "abcb|d\n", "bcb"},
        {"[a-c-e]*", "|edcbaf\n", 0, "edcba|f\n", "edcba"},
        {"[z-a]+", "|yz-a\n", 0, "yz-a|\n", "z-a"},            // descending: three members
        {"[a-a]+", "|bab\n", 0, "ba|b\n", "a"},
        {"[-a]+", "|x-a-\n", 0, "x-a-|\n", "-a-"},
        {"[a-]+", "|x-a-\n", 0, "x-a-|\n", "-a-"},
        {"[\\]]", "|a]b\n", 0, "a]|b\n", "]"},
        {"a.*b", "|xa1b2by\n", 0, "xa1b2b|y\n", "a1b2b"},        // longest first
        {"ab?c", "|xacx\n", 0, "xac|x\n", "ac"},
        {"ab+c", "|acabbc\n", 0, "acabbc|\n", "abbc"},
        {"a**", "|aaa*\n", 0, "aaa*|\n", "aaa*"},              // the second star is literal
        {"^*", "|a\n*b\n", 0, "a\n*|b\n", "*"},
        {"*a", "|b*a\n", 0, "b*a|\n", "*a"},
        {"x$y", "|ax$yb\n", 0, "ax$y|b\n", "x$y"},
        {"a^b", "|ca^bd\n", 0, "ca^b|d\n", "a^b"},
        {"ab\\", "|xab\\y\n", 0, "xab\\|y\n", "ab\\"},
        {"a\\.*b", "|a..b\n", 0, "a..b|\n", "a..b"},
        {"a\\.*b", "|axb ab\n", 0, "axb ab|\n", "ab"},
        {"a\\)", "|a)\n", 0, "a)|\n", "a)"},
        {"^ab", "|xab\nab\n", 0, "xab\nab|\n", "ab"},
        {"ab$", "|abx\nab\n", 0, "abx\nab|\n", "ab"},
        {"\\<the\\>", "|other these the\n", 0, "other these the|\n", "the"},
        {"\\<ab", "|ab\n", 0, "ab|\n", "ab"},
        {"b\\>", "|abc ab\n", 0, "abc ab|\n", "b"},
        {"\\(foo\\)bar", "|xfoobar\n", 0, "xfoobar|\n", "foobar"},
        {"[^x]*y", "|abc\ndef\n", 0, "none", ""},             // stops at the buffer's end
        {"c\r", "|abc\nd\n", 0, "abc\n|d\n", "c\r"},
        // Backwards: the point goes to the match's start.
        {"a.c", "xabcx abc|\n", 1, "xabcx |abc\n", "abc"},
        {"[bc]+", "abcbd|\n", 1, "a|bcbd\n", "bcb"},
        {"a.*b", "a1b2by|\n", 1, "|a1b2by\n", "a1b2b"},
        {"^ab", "ab\nxab|\n", 1, "|ab\nxab\n", "ab"},
        {"ab$", "ab\nabx|\n", 1, "|ab\nabx\n", "ab"},
        {"a[^x]b", "a\nb|\n", 1, "|a\nb\n", "a\rb"},
        {"\\<the\\>", "the other|\n", 1, "|the other\n", "the"},
    };
    run(std::begin(cases), std::end(cases), false);
}

TEST_F(MatchTest, CaseFoldingOutsideExactMode) {
    // Folding reaches classes and negated classes too. With "[^a]" on "Ab", the A counts as an a
    // and is refused, so the match is "b".
    const FindCase folded[] = {
        {"[a-c]", "|xB\n", 0, "xB|\n", "B"},
        {"ABC", "|xabc\n", 0, "xabc|\n", "abc"},
        {"a.C", "|aBc\n", 0, "aBc|\n", "aBc"},
        {"[^a]", "|Ab\n", 0, "Ab|\n", "b"},
        {"x[A-C]+", "|xabcd\n", 0, "xabc|d\n", "xabc"},
    };
    run(std::begin(folded), std::end(folded), false);
    // Three of the patterns above on the same texts, now with case significant: "[^a]" accepts the
    // A and the point stops after it.
    const FindCase exact[] = {
        {"[a-c]", "|xB\n", 0, "none", ""},
        {"ABC", "|xabc\n", 0, "none", ""},
        {"[^a]", "|Ab\n", 0, "A|b\n", "A"},
    };
    run(std::begin(exact), std::end(exact), true);
}

// Groups are numbered by their opening mark, so in "\(a\(b*\)\)c" the outer one is 1 ("abb") and
// the inner one 2 ("bb"). Numbers and text must come out the same when the match was made
// backwards. A group that matched nothing holds an empty string, not a null pointer.
TEST_F(MatchTest, GroupsKeepTheirText) {
    struct GroupCase {
        const char *pattern;
        const char *text;
        int dir;
        std::vector<std::string> groups;   // entry 0: the whole match
    };
    const GroupCase cases[] = {
        {"\\(foo\\)bar", "|xfoobar\n", 0, {"foobar", "foo"}},
        {"\\(foo\\)bar", "xfoobar|\n", 1, {"foobar", "foo"}},
        {"\\([a-z]+\\)=\\([0-9]+\\)", "|x=12;\n", 0, {"x=12", "x", "12"}},
        {"\\([a-z]+\\)=\\([0-9]+\\)", "x=12;|\n", 1, {"x=12", "x", "12"}},
        {"\\(a\\(b*\\)\\)c", "|abbc\n", 0, {"abbc", "abb", "bb"}},
        {"\\(a\\(b*\\)\\)c", "abbc|\n", 1, {"abbc", "abb", "bb"}},
        {"\\(x*\\)y", "|y\n", 0, {"y", ""}},
        {"a\\(.\\)\r\\(.\\)", "|ab\ncd\n", 0, {"ab\rc", "b", "c"}},
    };
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        ASSERT_NE(hunt(c.pattern, c.text, c.dir, true), "none");
        // group_count leaves out the whole match in entry 0, hence the one added.
        ASSERT_EQ(group_count + 1, static_cast<int>(c.groups.size()));
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            ASSERT_NE(grpmatch[g], nullptr);
            EXPECT_EQ(std::string(grpmatch[g]), c.groups[g]) << "group " << g;
        }
        // This compares addresses, not text: patmatch and entry 0 must be the same string.
        EXPECT_EQ(patmatch, grpmatch[0]);
    }
}

TEST_F(MatchTest, CompilerRefusals) {
    struct BadCase {
        const char *pattern;
        const char *message;
    };
    // A "]" straight after "[" or "[^" closes the class, which is then empty; as a member it has
    // to be written "\]". In "\(\(a\)" the inner group is closed and the outer one is still open.
    // The last pattern is refused for its tenth group.
    const BadCase cases[] = {
        {"[]", "%No characters in character class"},
        {"[^]", "%No characters in character class"},
        {"[abc", "%Character class not ended"},
        {"[ab\\", "%Character class not ended"},
        {"\\(a", "Group not ended"},
        {"\\(\\(a\\)", "Group not ended"},
        {"\\(1\\)\\(2\\)\\(3\\)\\(4\\)\\(5\\)\\(6\\)\\(7\\)\\(8\\)\\(9\\)\\(10\\)", "Too many groups"},
    };
    // Without MAGIC, use_pattern would return TRUE without calling the compiler.
    modes(true, false);
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(use_pattern(c.pattern), FALSE);
        EXPECT_EQ(edit::message(), c.message);
        // A refused pattern must leave nothing half built: both lists begin with their end element
        // and magical is off.
        EXPECT_EQ(mcpat[0].kind, pe_end);
        EXPECT_EQ(tapcm[0].kind, pe_end);
        EXPECT_EQ(magical, FALSE);
    }
    // Nine groups are fine.
    EXPECT_EQ(use_pattern("\\(1\\)\\(2\\)\\(3\\)\\(4\\)\\(5\\)\\(6\\)\\(7\\)\\(8\\)\\(9\\)"), TRUE);
    EXPECT_EQ(group_count, 9);
}

TEST_F(MatchTest, CompiledShapes) {
    struct ShapeCase {
        const char *pattern;
        std::vector<uint16_t> kinds;    // mcpat, up to the end element
        std::vector<uint16_t> mirror;   // tapcm
        bool magic;
    };
    // A first element of two or more literal characters is a pe_jumplit, and later ones are
    // pe_litstring. In "abc+d" the plus applies to c alone, giving "ab", c+, d; mirrored, d comes
    // first and "ab" becomes a plain string. Closure bits stay with their element, and group marks
    // keep their kinds but change places.
    const ShapeCase cases[] = {
        {"abc", {pe_jumplit}, {pe_jumplit}, false},
        {"\\(foo\\)bar", {pe_groupbeg, pe_litstring, pe_groupend, pe_litstring},
         {pe_jumplit, pe_groupend, pe_litstring, pe_groupbeg}, true},
        {"ab*", {pe_litchar, uint16_t(pe_litchar | pe_star)}, {uint16_t(pe_litchar | pe_star), pe_litchar}, true},
        {"abc+d", {pe_jumplit, uint16_t(pe_litchar | pe_plus), pe_litchar},
         {pe_litchar, uint16_t(pe_litchar | pe_plus), pe_litstring}, true},
        {"a**", {uint16_t(pe_litchar | pe_star), pe_litchar}, {pe_litchar, uint16_t(pe_litchar | pe_star)}, true},
        {"^*", {pe_bol, pe_litchar}, {pe_litchar, pe_bol}, true},
        {"x$y", {pe_litchar, pe_litstring}, {pe_jumplit, pe_litchar}, false},
        {"[a]?.\\<\\>$", {uint16_t(pe_class | pe_optional), pe_any, pe_bow, pe_eow, pe_eol},
         {pe_eol, pe_eow, pe_bow, pe_any, uint16_t(pe_class | pe_optional)}, true},
    };
    modes(true, false);
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(use_pattern(c.pattern), TRUE);
        EXPECT_EQ(magical != FALSE, c.magic);
        std::vector<uint16_t> got, back;
        // Both lists have to finish with pe_end, the sole bound of these loops.
        for (int i = 0; mcpat[i].kind != pe_end; ++i)
            got.push_back(mcpat[i].kind);
        for (int i = 0; tapcm[i].kind != pe_end; ++i)
            back.push_back(tapcm[i].kind);
        EXPECT_EQ(got, c.kinds);
        EXPECT_EQ(back, c.mirror);
    }
    // The mirrored literal is reversed; its skip table holds it.
    ASSERT_EQ(use_pattern("\\(foo\\)bar"), TRUE);
    EXPECT_STREQ(mcpat[1].value.lstring, "foo");
    // The member of value to read depends on the kind: element 0 of the mirror is a pe_jumplit and
    // uses jmptable, while element 2 is a pe_litstring and uses lstring. Element 1 is the group
    // end.
    EXPECT_STREQ(tapcm[0].value.jmptable->lit.data(), "rab");
    EXPECT_STREQ(tapcm[2].value.lstring, "oof");
}

TEST_F(MatchTest, CountsOfMatches) {
    struct CountCase {
        const char *pattern;
        const char *text;
        int dir, n;
        const char *after;
    };
    // Backwards from the end, the first match of "a.c" is "ayc" and the second "axc", so a count
    // of 2 leaves the point before "axc".
    const CountCase cases[] = {
        {"a.c", "|abc axc ayc\n", 0, 2, "abc axc| ayc\n"},
        {"a.c", "abc axc ayc|\n", 1, 2, "abc |axc ayc\n"},
        {"ab+", "|ab abb abbb\n", 0, 3, "ab abb abbb|\n"},
        {"ab+", "|ab abb abbb\n", 0, 4, "|ab abb abbb\n"},   // no fourth: the point stays
        {"xy[0-9]", "|xy1\nxy2\nxy3\n", 0, 3, "xy1\nxy2\nxy3|\n"},
        {"xy[0-9]", "xy1\nxy2\nxy3|\n", 1, 3, "|xy1\nxy2\nxy3\n"},
    };
    modes(true, false);
    for (const CountCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        edit::put(c.text);
        ASSERT_EQ(use_pattern(c.pattern), TRUE);
        // With 1 the point ends up after the match, with 0 at its start, as the expected texts of
        // the two directions show.
        const int pointend = c.dir == 0 ? 1 : 0;
        mcscanner(c.dir, pointend, c.n);
        EXPECT_EQ(edit::shown(), c.after);
    }
}

TEST_F(MatchTest, AnEmptyMatchAtTheEndOfTheBufferDoesNotRunOn) {
    // "x*" matches the empty string everywhere; a count of matches moves on
    // one character after each empty one and stops at the buffer's edge.
    edit::put("|ab\n");
    modes(true, false);
    ASSERT_EQ(use_pattern("x*"), TRUE);
    // The first empty match is at the start; one step on, the second lies between a and b, where
    // the point stays.
    EXPECT_EQ(mcscanner(0, 1, 2), TRUE);
    EXPECT_EQ(edit::shown(), "a|b\n");
    edit::put("|ab\n");
    // The text is put back because the call before moved the point, while the compiled pattern is
    // used again. Three characters offer far fewer than 50 places to match, so the count fails.
    EXPECT_EQ(mcscanner(0, 1, 50), FALSE);
    EXPECT_EQ(edit::shown(), "|ab\n");   // the point does not move
}

}  // namespace
