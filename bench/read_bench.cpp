// Reading and saving a large file: generates a file of 1,000,000 lines of
// words (20 to 100 characters each, about 60 MB) in /tmp, reads it into a
// buffer with readin on the headless terminal, saves it again with
// writeout, and reports the times and the peak resident memory against the
// file's size. The goal is a peak of at most 1.5 times the file size.
//
//   bench_read_bench [lines]
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "files/file.h"
#include "files/fileio.h"
#include "headless.h"
#include "text/buffer.h"
#include "benchlib.h"

namespace {

// Deterministic lines of words, written through a small buffer so that
// making the file costs no memory.
bool generate(const std::string &path, long lines) {
    static const char *words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                  "adipiscing", "elit", "sed", "do", "eiusmod", "tempor",
                                  "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua"};
    constexpr int nwords = sizeof words / sizeof words[0];
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    WordLines g{words, nwords, 12345};
    std::string line;
    for (long i = 0; i < lines; ++i) {
        wordline(g, line);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), fp);
    }
    return std::fclose(fp) == 0;
}

bool same_bytes(const std::string &a, const std::string &b) {
    FILE *fa = std::fopen(a.c_str(), "rb");
    FILE *fb = std::fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    static char ba[1 << 16], bb[1 << 16];
    while (same) {
        const std::size_t na = std::fread(ba, 1, sizeof ba, fa);
        const std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
        if (na != nb || std::memcmp(ba, bb, na) != 0)
            same = false;
        if (na == 0)
            break;
    }
    if (fa != nullptr)
        std::fclose(fa);
    if (fb != nullptr)
        std::fclose(fb);
    return same;
}

}  // namespace

int main(int argc, char **argv) {
    const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const std::string file = "/tmp/velmora-read-bench-" + std::to_string(getpid()) + ".txt";
    const std::string copy = file + ".saved";
    if (!generate(file, lines)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    struct stat st{};
    stat(file.c_str(), &st);
    const double mib = static_cast<double>(st.st_size) / (1024.0 * 1024.0);

    headless::start_editor();
    const long before = peak_kib();
    auto t0 = std::chrono::steady_clock::now();
    const int s = readin(file.c_str(), FALSE);
    const double read_s = seconds_since(t0);
    const long after = peak_kib();
    const std::string summary = lastmesg.data();
    long count = 0;
    for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        ++count;

    t0 = std::chrono::steady_clock::now();
    const int w = writeout(copy.c_str(), "w");
    const double write_s = seconds_since(t0);
    const bool same = w == TRUE && same_bytes(file, copy);

    const double peak_mib = static_cast<double>(after) / 1024.0;
    std::printf("file        %.1f MiB, %ld lines\n", mib, lines);
    std::printf("readin      %.3f s, status %d, %ld lines read, \"%s\"\n", read_s, s, count,
                summary.c_str());
    std::printf("peak RSS    %.1f MiB before reading %.1f MiB: %.2f x the file (goal 1.50)\n", peak_mib,
                static_cast<double>(before) / 1024.0, peak_mib / mib);
    std::printf("writeout    %.3f s, saved file %s\n", write_s, same ? "identical" : "DIFFERENT");
    headless::reset_editor();
    unlink(file.c_str());
    unlink(copy.c_str());
    return s == TRUE && same ? 0 : 1;
}
