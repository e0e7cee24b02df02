// A replace at scale and its undo: reads a file of about 60 MB (the bench's
// prose file when given, else one generated here with the same words),
// replaces every "the" by "THE" with replace-string run as a command line,
// checks the text against the file with each "the" replaced, undoes the
// whole replace with one undo and checks that the text is the file again,
// byte for byte; then the same with a query-replace answered "!" at the
// first match, typed through the command loop. Prints the times, the peak
// resident memory after opening and after replacing, and the undo log's
// share of it.
//
//   bench_replace_bench [file]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "files/file.h"
#include "headless.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"
#include "benchlib.h"

namespace {

// Lines of the bench's words, 20 to 100 characters, written through a small
// buffer so that making the file costs no memory.
bool generate(const std::string &path, long lines) {
    static const char *words[] = {"the",     "other", "these", "alpha", "bravo",
                                  "charlie", "delta", "echo",  "foxtrot", "golf",
                                  "hotel",   "india", "juliet", "kilo", "lima"};
    constexpr int nwords = sizeof words / sizeof words[0];
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    WordLines g{words, nwords, 7};
    std::string line;
    for (long i = 0; i < lines; ++i) {
        wordline(g, line);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), fp);
    }
    return std::fclose(fp) == 0;
}

// Every "the" of s as "THE", left to right, as sed's s/the/THE/g.
void replaced(std::string &s) {
    for (std::size_t at = s.find("the"); at != std::string::npos; at = s.find("the", at + 3))
        s.replace(at, 3, "THE");
}

// Whether the buffer holds the file's lines (with every "the" replaced
// when replace is set), read back one at a time.
bool buffer_is(const std::string &path, bool replace) {
    FILE *fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr)
        return false;
    const Line *lp = curbp->header->next;
    static char buf[1 << 16];
    std::string want;
    bool same = true;
    while (same && std::fgets(buf, sizeof buf, fp) != nullptr) {
        want.assign(buf);
        if (!want.empty() && want.back() == '\n')
            want.pop_back();
        if (replace)
            replaced(want);
        same = lp != curbp->header &&
               want == std::string_view(lp->text(), static_cast<std::size_t>(lp->length));
        lp = lp->next;
    }
    std::fclose(fp);
    return same && lp == curbp->header;
}

}  // namespace

int main(int argc, char **argv) {
    std::string file;
    bool made = false;
    if (argc > 1) {
        file = argv[1];
    } else {
        file = "/tmp/velmora-replace-bench-" + std::to_string(getpid()) + ".txt";
        if (!generate(file, 1000000)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        made = true;
    }
    headless::start_editor();
    auto t0 = std::chrono::steady_clock::now();
    const int r = readin(file.c_str(), FALSE);
    const double read_s = seconds_since(t0);
    const long opened = peak_kib();

    undo_insert(UNDO_CMND, 0);   // the boundary the loop logs before a command
    t0 = std::chrono::steady_clock::now();
    const int s = docmd("replace-string \"the\" \"THE\"");
    const double replace_s = seconds_since(t0);
    const long after = peak_kib();
    const std::string message = lastmesg.data();
    const bool replace_ok = s == TRUE && buffer_is(file, true);

    undo_insert(UNDO_CMND, 0);   // and before the undo key
    t0 = std::chrono::steady_clock::now();
    const int u = undo(FALSE, 1);
    const double undo_s = seconds_since(t0);
    const bool undo_ok = u == TRUE && buffer_is(file, false);
    const long undone = peak_kib();

    // The same as a query-replace answered "!" at the first match, through
    // the command loop's keys.
    const std::size_t before = undo_size(curbp);
    curwp->dotline = curbp->header->next;   // undo left the point after the first "the"
    curwp->dotpos = 0;
    headless::rec.keys.clear();
    headless::rec.next = 0;
    headless::feed("\x1b\x12the\x1bTHE\x1b!");
    t0 = std::chrono::steady_clock::now();
    headless::run_loop();
    const double query_s = seconds_since(t0);
    const std::string qmessage = lastmesg.data();
    const bool query_ok = buffer_is(file, true);
    const double log_mib = static_cast<double>(undo_size(curbp) - before) / (1024.0 * 1024.0);
    undo_insert(UNDO_CMND, 0);
    t0 = std::chrono::steady_clock::now();
    const int qu = undo(FALSE, 1);
    const double qundo_s = seconds_since(t0);
    const bool qundo_ok = qu == TRUE && buffer_is(file, false);

    std::printf("open      %.3f s, status %d, peak RSS %.1f MiB\n", read_s, r, opened / 1024.0);
    std::printf("replace   %.3f s, \"%s\", peak RSS %.1f MiB (+%.1f MiB), text %s\n", replace_s,
                message.c_str(), after / 1024.0, (after - opened) / 1024.0,
                replace_ok ? "right" : "WRONG");
    std::printf("undo      %.3f s, one step, peak RSS %.1f MiB, text %s\n", undo_s, undone / 1024.0,
                undo_ok ? "as read, byte for byte" : "NOT GIVEN BACK");
    std::printf("query !   %.3f s, \"%s\", undo log %.1f MiB, text %s\n", query_s, qmessage.c_str(),
                log_mib, query_ok ? "right" : "WRONG");
    std::printf("undo      %.3f s, one step, text %s\n", qundo_s,
                qundo_ok ? "as read, byte for byte" : "NOT GIVEN BACK");
    headless::reset_editor();
    if (made)
        unlink(file.c_str());
    return r == TRUE && replace_ok && undo_ok && query_ok && qundo_ok ? 0 : 1;
}
