// Searching and replacing in a 60 MB file inside the editor, without a
// terminal: the file (1,000,000 lines of words, about a fifth of them holding
// "the", and a last line "zanzibar is here at the end") is read with readin,
// then timed: a literal search from the top to the word on the last line,
// the same with a MAGIC pattern that needs the matcher (a class and a
// closure), and replacing every "the" by "THE" with the undo log on,
// followed by the save, whose file is compared with the text made by
// replacing the same way in memory (what sed 's/the/THE/g' gives).
//
//   bench_search_file [lines]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "files/file.h"
#include "headless.h"
#include "search/replace.h"
#include "search/search.h"
#include "benchlib.h"

namespace {

std::string generate(long lines) {
    static const char *words[] = {"the", "other", "these", "alpha", "bravo", "charlie",
                                  "delta", "echo", "foxtrot", "golf", "hotel", "india",
                                  "juliet", "kilo", "lima"};
    constexpr int nwords = sizeof words / sizeof words[0];
    WordLines g{words, nwords, 4242};
    std::string text;
    std::string line;
    for (long i = 0; i < lines; ++i) {
        wordline(g, line);
        text += line;
        text += '\n';
    }
    text += "zanzibar is here at the end\n";
    return text;
}

bool write_file(const std::string &path, const std::string &text) {
    FILE *fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    return std::fclose(fp) == 0 && ok;
}

std::string read_file(const std::string &path) {
    std::string out;
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return out;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    std::fclose(fp);
    return out;
}

double timed_search(const char *pattern, bool magic, int &status) {
    curwp->dotline = curbp->header->next;
    curwp->dotpos = 0;
    curbp->modes = magic ? MODE_MAGIC : 0;
    setfield(pat, pattern);
    setjtable();
    mcclear();
    const auto t0 = std::chrono::steady_clock::now();
    status = forwhunt(FALSE, 1);
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char **argv) {
    const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const std::string file = "/tmp/velmora-search-bench-" + std::to_string(getpid()) + ".txt";
    const std::string text = generate(lines);
    if (!write_file(file, text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::string want = text;
    long count = 0;
    for (std::size_t at = want.find("the"); at != std::string::npos; at = want.find("the", at + 3)) {
        want.replace(at, 3, "THE");
        ++count;
    }
    headless::start_editor();
    if (readin(file.c_str(), FALSE) != TRUE) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    int ls = 0, rs = 0;
    const double literal = timed_search("zanzibar", false, ls);
    const bool literal_ok = ls == TRUE && curwp->dotline == curbp->header->prev;
    const double regex = timed_search("[xz]anzi[a-z]*r is", true, rs);
    const bool regex_ok = rs == TRUE && magical && curwp->dotline == curbp->header->prev;

    curbp->modes = 0;
    curwp->dotline = curbp->header->next;
    curwp->dotpos = 0;
    setfield(pat, "the");
    setjtable();
    setfield(rpat, "THE");
    // The command reads both patterns; empty answers keep the ones set.
    headless::rec.keys.clear();
    headless::rec.next = 0;
    headless::feed("\x1b\x1b");
    auto t0 = std::chrono::steady_clock::now();
    const int replaced = sreplace(FALSE, 1);
    const double replace_s = seconds_since(t0);
    const std::string message = lastmesg.data();
    t0 = std::chrono::steady_clock::now();
    const int saved = writeout(file.c_str(), "w");
    const double save_s = seconds_since(t0);
    const bool same = saved == TRUE && read_file(file) == want;

    std::printf("file            %.1f MB, %ld lines, %ld occurrences of \"the\"\n",
                static_cast<double>(text.size()) / 1e6, lines + 1, count);
    std::printf("literal search  %.4f s  %s\n", literal, literal_ok ? "found on the last line" : "WRONG");
    std::printf("regex search    %.4f s  %s\n", regex, regex_ok ? "found on the last line" : "WRONG");
    std::printf("replace         %.3f s  status %d, \"%s\"\n", replace_s, replaced, message.c_str());
    std::printf("save            %.3f s  saved file %s\n", save_s, same ? "identical to the in-memory replacement" : "DIFFERENT");
    std::printf("replace + save  %.3f s\n", replace_s + save_s);
    headless::reset_editor();
    unlink(file.c_str());
    return literal_ok && regex_ok && same ? 0 : 1;
}
