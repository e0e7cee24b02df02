// Shared set-up of the search tests: a started editor with the search state
// back at its start, and helpers that run one search directly.
#pragma once
#include <cctype>
#include <string>

#include "edit.h"
#include "headless.h"
#include "search/search.h"

namespace searchtest {

class SearchTest : public headless::EditorTest {
protected:
    void SetUp() override {
        headless::EditorTest::SetUp();
        search_reset();
    }
    void TearDown() override {
        search_reset();
        headless::EditorTest::TearDown();
    }
};

// Sets the modes of the current buffer: MAGIC and EXACT on or off.
inline void modes(bool magic, bool exact) {
    curbp->modes &= ~(MODE_MAGIC | MODE_EXACT);
    if (magic)
        curbp->modes |= MODE_MAGIC;
    if (exact)
        curbp->modes |= MODE_EXACT;
}

// Makes pattern the search pattern as the commands do (tables, and the
// compiled form in MAGIC mode). Returns what compiling returned.
inline int use_pattern(const char *pattern) {
    setfield(pat, pattern);
    setjtable();
    mcclear();
    return (curbp->modes & MODE_MAGIC) ? mcstr() : TRUE;
}

// Puts text (with the point as '|'), hunts forward (dir 0) or backward
// (dir 1) for pattern, and returns the text with the point, or "none" when
// nothing was found.
inline std::string hunt(const char *pattern, const char *text, int dir, bool magic,
                        bool exact = false) {
    edit::put(text);
    modes(magic, exact);
    if (use_pattern(pattern) != TRUE)
        return "bad pattern";
    const int status = dir == 0 ? forwhunt(FALSE, 1) : backhunt(FALSE, 1);
    return status == TRUE ? edit::shown() : "none";
}

// What the terminal was sent, without the escape sequences.
inline std::string plain_output() {
    std::string out;
    const std::string &raw = headless::rec.output;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[i])))
                ++i;
            continue;
        }
        out.push_back(raw[i]);
    }
    return out;
}

}  // namespace searchtest
