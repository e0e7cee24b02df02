// A line of a megabyte: killing it and yanking it back three times, then
// cursor motion and typing on the long line that results. The keys go
// through the real command loop on the headless terminal, display update
// included, one command at a time, and each is timed. The goals: at most
// 50 ms a yank, and well under 1 ms a key for motion and typing.
//
//   bench_longline_bench [characters]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "headless.h"
#include "text/line.h"
#include "benchlib.h"

namespace {

constexpr int KILL_KEY = KCONTROL | 'K';
constexpr int YANK_KEY = KCONTROL | 'Y';
constexpr int BACK_KEY = KCONTROL | 'B';
constexpr int FORW_KEY = KCONTROL | 'F';

// Runs the keys through the command loop; the seconds it took.
double run_keys(const std::vector<int> &keys) {
    headless::rec.keys = keys;
    headless::rec.next = 0;
    headless::rec.output.clear();
    const auto t0 = std::chrono::steady_clock::now();
    headless::run_loop();
    return seconds_since(t0);
}

// Words up to n characters, no line break.
std::string words(long n) {
    static const char *w[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    std::string s;
    s.reserve(static_cast<std::size_t>(n) + 8);
    for (int i = 0; static_cast<long>(s.size()) < n; ++i) {
        s += w[i % 6];
        s += ' ';
    }
    s.resize(static_cast<std::size_t>(n));
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    const long size = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1L << 20;
    const std::string line = words(size);
    headless::start_editor();
    headless::set_text(line + "\nthe next line\n");
    bool ok = true;

    const double kill = run_keys({KILL_KEY});
    ok = ok && curbp->header->next->length == 0;
    std::printf("kill a line of %ld characters: %.4f s\n", size, kill);
    double worst = 0;
    for (int i = 1; i <= 3; ++i) {
        const double t = run_keys({YANK_KEY});
        worst = t > worst ? t : worst;
        const Line *lp = curbp->header->next;
        ok = ok && lp->length == i * size && curwp->dotpos == i * size;
        std::printf("yank %d: %.4f s, line of %d characters\n", i, t, lp->length);
    }
    const Line *lp = curbp->header->next;
    const std::string want = line + line + line;
    ok = ok && std::string(lp->text(), static_cast<std::size_t>(lp->length)) == want;

    // Motion and typing in the middle of the long line.
    constexpr int KEYS = 200;
    curwp->dotpos = lp->length / 2;
    curwp->flags |= WIN_MOVE;
    const double back = run_keys(std::vector<int>(KEYS, BACK_KEY));
    const double forw = run_keys(std::vector<int>(KEYS, FORW_KEY));
    const double type = run_keys(std::vector<int>(KEYS, 'x'));
    ok = ok && curbp->header->next->length == 3 * size + KEYS;
    std::printf("per key in the middle of it: backward %.1f us, forward %.1f us, typing %.1f us\n",
                back / KEYS * 1e6, forw / KEYS * 1e6, type / KEYS * 1e6);
    std::printf("slowest yank %.4f s (goal 0.050): %s; text %s\n", worst,
                worst <= 0.050 ? "met" : "NOT met", ok ? "right" : "WRONG");
    headless::reset_editor();
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
