// The matcher against the system's POSIX regular expressions (regcomp and
// regexec), on a few thousand patterns and texts made by a fixed-seed
// generator, forwards and backwards, with and without case folding.
//
// Covered: literal characters, escaped metacharacters ("\." "\*"), ".",
// classes and negated classes with ranges, the closures "*", "+" and "?" on
// single characters and classes, groups "\(" "\)" (not closed over), "^" as
// the first and "$" as the last character, and line breaks (13 here, "\n"
// there). The pattern is translated to an extended expression compiled with
// REG_NEWLINE, where "." and the anchors mean what they mean here; a negated
// class, which here also matches a line break, becomes "([^...]|\n)". The
// text is one to three lines, each followed by its line break.
//
// Not covered, because the two differ there: word boundaries (no POSIX
// form), a closure after a group or at the start (a literal here,
// undefined or an error in POSIX), descending ranges such as "[z-a]" (three
// members here, an error in POSIX), and "\)" with no group open (literal
// here). A POSIX match is the longest from the leftmost start; here
// closures are greedy, earlier ones first. With closures only on single
// characters the two gave the same start and length
// on each of 100,000 generated cases of each kind tried while this test was
// written; it runs the first 3,000 and compares both, in both directions.
#include <gtest/gtest.h>
#include <regex.h>

#include <string>

#include "fixture.h"

using namespace searchtest;

namespace {

class PosixTest : public SearchTest {};

// A small generator with a fixed sequence on every platform.
struct Rng {
    uint32_t state;
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

struct Generated {
    std::string ours;    // this editor's pattern
    std::string posix;   // the extended expression with the same meaning
};

const char *const LITERALS = "abcAB";
const char *const TEXTCHARS = "abcAB.*";

void add_atom(Rng &rng, Generated &g, bool breaks) {
    std::string ours;
    std::string posix;
    const int kind = rng.below(breaks ? 11 : 10);
    if (kind == 10) {
        ours = "\r";   // a line break
        posix = "\n";
    } else if (kind < 5) {
        ours = posix = std::string(1, LITERALS[rng.below(5)]);
    } else if (kind == 5) {
        ours = posix = ".";
    } else if (kind == 6) {
        ours = posix = rng.below(2) ? "\\." : "\\*";
    } else {
        static const char *const members[] = {"a", "b", "c", "A", "B", ".", "*", "a-c", "A-B", "a-b"};
        std::string body;
        const int n = 1 + rng.below(3);
        for (int i = 0; i < n; ++i)
            body += members[rng.below(10)];
        if (rng.below(3) == 0) {
            ours = "[^" + body + "]";
            posix = "([^" + body + "]|\n)";
        } else {
            ours = posix = "[" + body + "]";
        }
    }
    if (rng.below(3) == 0) {
        const char closure = "*+?"[rng.below(3)];
        ours += closure;
        posix += closure;
    }
    g.ours += ours;
    g.posix += posix;
}

Generated generate(Rng &rng, bool breaks) {
    Generated g;
    if (rng.below(6) == 0) {
        g.ours = g.posix = "^";
    }
    const int atoms = 1 + rng.below(5);
    const int groupat = rng.below(3) == 0 ? rng.below(atoms) : -1;
    const int groupend = groupat >= 0 ? groupat + rng.below(atoms - groupat) : -1;
    for (int i = 0; i < atoms; ++i) {
        if (i == groupat) {
            g.ours += "\\(";
            g.posix += "(";
        }
        add_atom(rng, g, breaks);
        if (i == groupend) {
            g.ours += "\\)";
            g.posix += ")";
        }
    }
    if (rng.below(6) == 0) {
        g.ours += "$";
        g.posix += "$";
    }
    return g;
}

// One line, or up to three joined by '\n'.
std::string text_for(Rng &rng, bool breaks) {
    std::string t;
    const int lines = breaks ? 1 + rng.below(3) : 1;
    for (int l = 0; l < lines; ++l) {
        if (l > 0)
            t += '\n';
        const int n = rng.below(breaks ? 7 : 13);
        for (int i = 0; i < n; ++i)
            t += TEXTCHARS[rng.below(7)];
    }
    return t;
}

// A match as start and length in the text (the line break counted as the
// character after the line); start -1 when there is none.
struct Found {
    int start = -1;
    int length = 0;
};

// Here no match starts after the last line break (the end of the buffer is
// the edge of the scan).
Found posix_forward(const regex_t &re, const std::string &subject) {
    const int total = static_cast<int>(subject.size());
    regmatch_t m[1];
    if (regexec(&re, subject.c_str(), 1, m, 0) != 0 || m[0].rm_so >= total)
        return {};
    return {static_cast<int>(m[0].rm_so), static_cast<int>(m[0].rm_eo - m[0].rm_so)};
}

// The match ending furthest right that ends at 1 or later, and of those the
// one starting furthest left: what a greedy backward scan from the end finds.
// A substring matches whole when the longest match from its start covers it.
Found posix_backward(const regex_t &re, const std::string &subject) {
    const int total = static_cast<int>(subject.size());
    for (int e = total; e >= 1; --e) {
        for (int s = 0; s <= e; ++s) {
            const std::string part = subject.substr(static_cast<std::size_t>(s),
                                                    static_cast<std::size_t>(e - s));
            int flags = 0;
            if (s > 0 && subject[static_cast<std::size_t>(s - 1)] != '\n')
                flags |= REG_NOTBOL;
            if (e < total && subject[static_cast<std::size_t>(e)] != '\n')
                flags |= REG_NOTEOL;
            regmatch_t m[1];
            if (regexec(&re, part.c_str(), 1, m, flags) == 0 && m[0].rm_so == 0 &&
                m[0].rm_eo == e - s)
                return {s, e - s};
        }
    }
    return {};
}

Found ours(int dir, bool literal) {
    if (dir == 1) {
        curwp->dotline = curbp->header;
        curwp->dotpos = 0;
    }
    const int status = literal ? scanner(dir, 0, 1) : mcscanner(dir, 0, 1);
    if (status != TRUE)
        return {};
    int start = 0;
    for (const Line *lp = curbp->header->next; lp != matchline; lp = lp->next)
        start += lp->length + 1;
    return {start + (matchline == curbp->header ? 0 : matchoff), matchlen};
}

// Runs count generated cases; returns how many found a match (both
// directions counted).
int compare_cases(uint32_t seed, int count, bool breaks) {
    Rng rng{seed};
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const Generated g = generate(rng, breaks);
        const std::string text = text_for(rng, breaks);
        const bool exact = rng.below(2) == 0;
        std::string shown = g.ours;
        for (char &c : shown)
            if (c == '\r')
                c = '~';
        SCOPED_TRACE("pattern '" + shown + "' (posix '" + g.posix + "') text '" + text + "'" +
                     (exact ? " exact" : " folded"));
        const int cflags = REG_EXTENDED | REG_NEWLINE | (exact ? 0 : REG_ICASE);
        regex_t re;
        EXPECT_EQ(regcomp(&re, g.posix.c_str(), cflags), 0);
        const std::string subject = text + "\n";
        edit::put("|" + text + "\n");
        modes(true, exact);
        EXPECT_EQ(use_pattern(g.ours.c_str()), TRUE);
        const bool literal = magical == FALSE;
        bool same = true;
        for (int dir = 0; dir < 2 && same; ++dir) {
            SCOPED_TRACE(dir == 0 ? "forward" : "backward");
            curwp->dotline = curbp->header->next;
            curwp->dotpos = 0;
            const Found want = dir == 0 ? posix_forward(re, subject) : posix_backward(re, subject);
            const Found got = ours(dir, literal);
            EXPECT_EQ(got.start, want.start);
            EXPECT_EQ(got.length, want.length);
            same = got.start == want.start && got.length == want.length;
            found += want.start >= 0 ? 1 : 0;
        }
        regfree(&re);
        if (!same)
            break;   // one case shown is enough
    }
    return found;
}

TEST_F(PosixTest, SameMatchesAsRegexecOnOneLine) {
    EXPECT_GT(compare_cases(20261224, 3000, false), 1500);
}

// The same with texts of up to three lines and line breaks in patterns: "."
// stops at a line break, a negated class crosses it, "^" and "$" hold at
// every line's edges.
TEST_F(PosixTest, SameMatchesAsRegexecOverLines) {
    EXPECT_GT(compare_cases(1225, 3000, true), 2000);
}

}  // namespace
