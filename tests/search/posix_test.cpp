// The matcher against the system's POSIX regular expressions (regcomp and
// regexec), on a few thousand patterns and texts made by a fixed-seed
// generator, forwards and backwards, with and without case folding.
//
// Covered: literal characters, escaped metacharacters ("\." "\*"), ".",
// classes and negated classes with ranges, the closures "*", "+" and "?" on
// single characters and classes, groups "\(" "\)" (not closed over), "^" as
// the first and "$" as the last character. The pattern is translated to an
// extended expression compiled with REG_NEWLINE, where "." and the anchors
// mean what they mean here; a negated class, which here also matches a line
// break, becomes "([^...]|\n)". The text is one line followed by its line
// break.
//
// Not covered, because the two differ there: word boundaries (no POSIX
// form), a closure after a group or at the start (a literal here,
// undefined or an error in POSIX), descending ranges such as "[z-a]" (three
// members here, an error in POSIX), "\)" with no group open (literal here),
// and matches over several lines. A POSIX match is the longest from the
// leftmost start; here closures are greedy, earlier ones first. With
// closures only on single characters the two gave the same start and length
// on each of 100,000 generated cases tried while this test was written; it
// runs the first 3,000 of them and compares both, in both directions.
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

void add_atom(Rng &rng, Generated &g) {
    std::string ours;
    std::string posix;
    const int kind = rng.below(10);
    if (kind < 5) {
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

Generated generate(Rng &rng) {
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
        add_atom(rng, g);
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

std::string text_for(Rng &rng) {
    std::string t;
    const int n = rng.below(13);
    for (int i = 0; i < n; ++i)
        t += TEXTCHARS[rng.below(7)];
    return t;
}

// A match as start and length in the text (the line break counted as the
// character after the line); start -1 when there is none.
struct Found {
    int start = -1;
    int length = 0;
};

Found posix_forward(const regex_t &re, const std::string &subject, int linelen) {
    regmatch_t m[1];
    if (regexec(&re, subject.c_str(), 1, m, 0) != 0 || m[0].rm_so >= linelen)
        return {};
    return {static_cast<int>(m[0].rm_so), static_cast<int>(m[0].rm_eo - m[0].rm_so)};
}

// The match ending furthest right that ends at 1 or later, and of those the
// one starting furthest left: what a greedy backward scan from the end finds.
// A substring matches whole when the longest match from its start covers it.
Found posix_backward(const regex_t &re, const std::string &subject, int linelen) {
    const int total = static_cast<int>(subject.size());
    for (int e = total; e >= 1; --e) {
        for (int s = 0; s <= e; ++s) {
            const std::string part = subject.substr(static_cast<std::size_t>(s),
                                                    static_cast<std::size_t>(e - s));
            int flags = 0;
            if (s > 0 && s <= linelen)
                flags |= REG_NOTBOL;
            if (e < linelen)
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
    const int start = matchline == curbp->header ? curbp->header->prev->length + 1 : matchoff;
    return {start, matchlen};
}

TEST_F(PosixTest, SameMatchesAsRegexec) {
    Rng rng{20261224};
    int compared = 0;
    int found = 0;
    for (int i = 0; i < 3000; ++i) {
        const Generated g = generate(rng);
        const std::string text = text_for(rng);
        const bool exact = rng.below(2) == 0;
        SCOPED_TRACE("pattern '" + g.ours + "' (posix '" + g.posix + "') text '" + text +
                     "'" + (exact ? " exact" : " folded"));
        const int cflags = REG_EXTENDED | REG_NEWLINE | (exact ? 0 : REG_ICASE);
        regex_t re;
        ASSERT_EQ(regcomp(&re, g.posix.c_str(), cflags), 0);
        const std::string subject = text + "\n";
        const int linelen = static_cast<int>(text.size());
        edit::put("|" + text + "\n");
        modes(true, exact);
        ASSERT_EQ(use_pattern(g.ours.c_str()), TRUE);
        const bool literal = magical == FALSE;
        for (int dir = 0; dir < 2; ++dir) {
            SCOPED_TRACE(dir == 0 ? "forward" : "backward");
            curwp->dotline = curbp->header->next;
            curwp->dotpos = 0;
            const Found want = dir == 0 ? posix_forward(re, subject, linelen)
                                        : posix_backward(re, subject, linelen);
            const Found got = ours(dir, literal);
            ASSERT_EQ(got.start >= 0, want.start >= 0);
            if (want.start < 0)
                continue;
            ++found;
            ASSERT_EQ(got.start, want.start);
            ASSERT_EQ(got.length, want.length);
        }
        ++compared;
        regfree(&re);
    }
    EXPECT_EQ(compared, 3000);
    EXPECT_GT(found, 1500);   // most cases find something, so the positions are compared
}

}  // namespace
