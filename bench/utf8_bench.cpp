// UTF-8 mode against the C locale on the same bytes: opening a file (read
// it, draw the first screen, go to the end and draw it), scrolling through
// it a page at a time with a redraw per page, and typing through the real
// command loop with a redraw per key, on the headless 24x80 terminal. The
// text is mostly ASCII with accented, Greek and CJK words among it. The
// goal is UTF-8 mode within 10% of the C locale; each figure is the best of
// five runs.
//
//   bench_utf8_bench [lines]
#include <unistd.h>

#include <ctime>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "edit/basic.h"
#include "files/file.h"
#include "headless.h"
#include "text/utf8.h"

namespace {

// Processor time of this process: the machine may be busy with others.
struct Clock {
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

double seconds_since(double t0) { return Clock::now() - t0; }

// Words of the mixed text, a quarter of them not ASCII; the plain text (as
// the bench files of run.py are) has ASCII words in their place.
const char *const mixedwords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "caf\xc3\xa9",
                                  "na\xc3\xafve", "\xce\xb1\xce\xb2\xce\xb3", "elit", "sed",
                                  "\xe4\xb8\xad\xe6\x96\x87", "tempor", "magna", "e\xcc\x81t\xc3\xa9",
                                  "aliqua", "ut", "labore", "\xf0\x9f\x98\x80", "dolore", "et"};
const char *const plainwords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "cafe",
                                  "naive", "abg", "elit", "sed", "zhwen", "tempor", "magna",
                                  "ete", "aliqua", "ut", "labore", "smile", "dolore", "et"};

bool generate(const std::string &path, long lines, const char *const *words) {
    constexpr int nwords = sizeof mixedwords / sizeof mixedwords[0];
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    unsigned long state = 12345;
    std::string line;
    for (long i = 0; i < lines; ++i) {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        const std::size_t want = 20 + (state >> 33) % 61;
        line.clear();
        while (line.size() < want) {
            state = state * 6364136223846793005UL + 1442695040888963407UL;
            line += words[(state >> 33) % nwords];
            line += ' ';
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), fp);
    }
    return std::fclose(fp) == 0;
}

int nokeys() { return 0; }

double open_once(const std::string &file) {
    headless::start_editor(24, 80);
    const double t0 = Clock::now();
    if (readin(file.c_str(), FALSE) != TRUE)
        std::exit(1);
    update(TRUE);
    gotoeob(FALSE, 1);
    update(TRUE);
    const double s = seconds_since(t0);
    headless::reset_editor();
    return s;
}

// Terminal bytes of the last scroll in each mode.
std::size_t scrolled_bytes[2] = {0, 0};

double scroll_once(const std::string &file, int pages) {
    headless::start_editor(24, 80);
    if (readin(file.c_str(), FALSE) != TRUE)
        std::exit(1);
    update(TRUE);
    const std::size_t from = headless::rec.output.size();
    const double t0 = Clock::now();
    for (int pass = 0; pass < 4; ++pass) {
        gotobob(FALSE, 1);
        curwp->topline = curbp->header->next;
        for (int i = 0; i < pages; ++i) {
            forwpage(FALSE, 1);
            update(TRUE);
        }
    }
    const double s = seconds_since(t0);
    scrolled_bytes[utf8mode ? 1 : 0] = headless::rec.output.size() - from;
    headless::reset_editor();
    return s;
}

double type_once(const std::string &keys) {
    headless::start_editor(24, 80);
    headless::feed(keys);
    keywaiting = nokeys;   // draw after every key, as a slow typist sees it
    const double t0 = Clock::now();
    headless::run_loop();
    const double s = seconds_since(t0);
    headless::reset_editor();
    return s;
}

// Set from the environment (VELMORA_BENCH_MODE=0 or 1) to profile one mode.
int only = -1;

// The best of seven runs in each mode, the modes taking turns.
template <typename Fn>
void best(Fn fn, double &c, double &u) {
    c = u = 1e9;
    for (int i = 0; i < 7; ++i)
        for (int turn = 0; turn < 2; ++turn) {
            const int mode = (i + turn) % 2;   // each mode goes first in turn
            if (only >= 0 && mode != only)
                continue;
            utf8mode = mode;
            const double s = fn();
            double &b = mode ? u : c;
            b = s < b ? s : b;
        }
    utf8mode = FALSE;
}

// One table: the three workloads on one text in both modes. True when
// every ratio meets the goal.
bool measure(const char *what, long lines, const char *const *words, const char *typed) {
    const std::string file = "/tmp/velmora-utf8-bench-" + std::to_string(getpid()) + ".txt";
    if (!generate(file, lines, words)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
    std::string keys;
    for (int i = 0; i < 2000; ++i)
        keys += typed;
    const int pages = static_cast<int>(lines / 22);
    double t[2][3] = {{1, 1, 1}, {1, 1, 1}};
    const char *part = std::getenv("VELMORA_BENCH_ONLY");   // one workload, for profiles
    auto wanted = [part](const char *name) { return part == nullptr || std::strcmp(part, name) == 0; };
    if (wanted("open"))
        best([&] { return open_once(file); }, t[0][0], t[1][0]);
    if (wanted("scroll"))
        best([&] { return scroll_once(file, pages); }, t[0][1], t[1][1]);
    if (wanted("type"))
        best([&] { return type_once(keys); }, t[0][2], t[1][2]);
    unlink(file.c_str());
    const char *names[] = {"open", "scroll", "type"};
    bool met = true;
    std::printf("%s text, %ld lines; best of 7 runs\n", what, lines);
    std::printf("workload  C locale s  UTF-8 s  ratio (goal <= 1.10)\n");
    for (int w = 0; w < 3; ++w) {
        const double r = t[1][w] / t[0][w];
        met = met && r <= 1.10;
        std::printf("%-8s  %10.4f  %7.4f  %.3f %s\n", names[w], t[0][w], t[1][w], r,
                    r <= 1.10 ? "met" : "NOT MET");
    }
    if (wanted("scroll"))
        std::printf("scroll sends %zu terminal bytes in the C locale, %zu in UTF-8 mode\n",
                    scrolled_bytes[0], scrolled_bytes[1]);
    return met;
}

}  // namespace

int main(int argc, char **argv) {
    if (const char *m = std::getenv("VELMORA_BENCH_MODE"); m != nullptr)
        only = std::atoi(m);
    const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "no UTF-8 locale\n");
        return 1;
    }
    // VELMORA_BENCH_TEXT=ascii or mixed measures one text only, for profiles.
    const char *text = std::getenv("VELMORA_BENCH_TEXT");
    const bool plain = text != nullptr && std::strcmp(text, "ascii") != 0
                           ? true
                           : measure("ASCII", lines, plainwords, "cafe zhwen typed text\r");
    if (text == nullptr)
        std::printf("\n");
    const bool mixed = text != nullptr && std::strcmp(text, "mixed") != 0
                           ? true
                           : measure("Mixed", lines, mixedwords,
                                     "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 typed text\r");
    return plain && mixed ? 0 : 2;
}
