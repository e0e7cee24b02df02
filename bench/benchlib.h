// What the bench programs share: the wall time since a start, the peak
// memory of the process, and the prose they generate (lines of words from
// a fixed list, 20 to 100 characters long, drawn by a fixed-seed generator
// so that every run of a bench writes the same text).
#pragma once
#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <string>

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's peak resident memory so far, in KiB.
inline long peak_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

struct WordLines {
    const char *const *words;
    int nwords;
    unsigned long state;   // the seed, then the generator's state
};

// The next line into line, without its line break; the last word is cut
// where the line's length runs out.
inline void wordline(WordLines &g, std::string &line) {
    auto next = [&g] {
        g.state = g.state * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<unsigned>(g.state >> 33);
    };
    const std::size_t want = 20 + next() % 81;
    line.clear();
    while (line.size() < want) {
        if (!line.empty())
            line += ' ';
        line += g.words[next() % static_cast<unsigned>(g.nwords)];
    }
    line.resize(want);
}
