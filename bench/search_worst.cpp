// The worst patterns for a backtracking matcher, each searched for on one
// line of 10,000 characters (and of 20,000, to show how the time grows), in
// MAGIC mode, forwards from the start and backwards from the end. None of
// them matches, so every start position is tried. Without the record of
// positions where a closure is known to fail, k closures over the same run
// cost about n^k steps per line; with it the time grows with n.
#include <chrono>
#include <cstdio>
#include <string>

#include "headless.h"
#include "search/search.h"

namespace {

struct Worst {
    const char *what;
    std::string pattern;   // searched forwards
    std::string back;      // its mirror image, searched backwards
    char fill;             // the line is this character repeated
};

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

double run(const Worst &w, int length, int dir) {
    const std::string &p = dir == 0 ? w.pattern : w.back;
    headless::set_text(std::string(static_cast<std::size_t>(length), w.fill) + "\n");
    curbp->modes |= MODE_MAGIC;
    setfield(pat, p);
    setjtable();
    if (mcstr() != TRUE) {
        std::printf("%s: does not compile\n", w.what);
        return -1;
    }
    if (dir == 0) {
        curwp->dotline = curbp->header->next;
        curwp->dotpos = 0;
    } else {
        curwp->dotline = curbp->header;
        curwp->dotpos = 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int status = mcscanner(dir, 0, 1);
    const auto t1 = std::chrono::steady_clock::now();
    if (status != FALSE)
        std::printf("%s: unexpectedly found\n", w.what);
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main() {
    headless::start_editor();
    // Every pattern fits the 127 characters of the pattern field.
    const Worst cases[] = {
        {"20 x a* then b", repeat("a*", 20) + "b", "b" + repeat("a*", 20), 'a'},
        {"60 x a* then b", repeat("a*", 60) + "b", "b" + repeat("a*", 60), 'a'},
        {"60 x .* then z", repeat(".*", 60) + "z", "z" + repeat(".*", 60), 'a'},
        {"25 x [ab]+ then c", repeat("[ab]+", 25) + "c", "c" + repeat("[ab]+", 25), 'a'},
        {"25 x [^x]* then x", repeat("[^x]*", 25) + "x", "x" + repeat("[^x]*", 25), 'a'},
        {"30 x a?a* then b", repeat("a?a*", 30) + "b", "b" + repeat("a*a?", 30), 'a'},
        {"11 x [a-z][a-z]* then 9", repeat("[a-z][a-z]*", 11) + "9", "9" + repeat("[a-z]*[a-z]", 11), 'q'},
        {"25 classes then d", repeat("[abc]", 25) + "d", "d" + repeat("[abc]", 25), 'a'},
        {"9 groups \\(a*\\) then b", repeat("\\(a*\\)", 9) + "b", "b" + repeat("\\(a*\\)", 9), 'a'},
        {"30 x a*, 30 x a, then b", repeat("a*", 30) + std::string(30, 'a') + "b",
         "b" + std::string(30, 'a') + repeat("a*", 30), 'a'},
    };
    std::printf("%-32s %12s %12s %12s %12s\n", "pattern (no match)", "fwd 10k s", "back 10k s",
                "fwd 20k s", "back 20k s");
    for (const Worst &w : cases) {
        const double f1 = run(w, 10000, 0);
        const double b1 = run(w, 10000, 1);
        const double f2 = run(w, 20000, 0);
        const double b2 = run(w, 20000, 1);
        std::printf("%-32s %12.4f %12.4f %12.4f %12.4f\n", w.what, f1, b1, f2, b2);
    }
    search_reset();
    headless::reset_editor();
    return 0;
}
