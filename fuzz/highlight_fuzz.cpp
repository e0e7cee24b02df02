// The highlighter over arbitrary languages and texts: never a crash, a hang
// or a read out of bounds, and the states it keeps are the ones a scan from
// the top gives. The input is a count of language fields (low 3 bits of the
// first byte), each a byte choosing the field and its value up to a line
// feed; then a byte seeding the edits; then the text (at most 3,000 bytes).
// The fields go to a language "fz" through define-language's own setter, and
// the text to a buffer in that language. Checked:
//   - every line's classes are classes, and the scan that wants only the
//     end state ends in the same state as the one that gives classes;
//   - after the first display and after random edits (delimiters of the
//     language, line breaks, deletions and joins) with displays now and
//     then, every state kept and every state asked for is the one a scan of
//     the buffer from its first line gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "headless.h"
#include "hlstates.h"
#include "highlight/highlight.h"
#include "text/line.h"

namespace {

bool started = false;

void check(bool ok) {
    if (!ok)
        std::abort();
}

constexpr const char *fieldnames[] = {
    "block-comment", "block-string", "escape", "files", "first-lines", "keywords",
    "line-comment", "line-comment-2", "more-keywords", "more-types", "nested", "numbers",
    "quotes", "raw-quotes", "rule", "sigils", "string-lines", "types", "word-chars",
};
constexpr std::size_t NFIELDS = sizeof fieldnames / sizeof fieldnames[0];

void check_states(Buffer *bp, const Language &lg) {
    hlsync(bp);
    const std::vector<int> want = hlscanned(bp, lg);
    std::size_t i = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++i) {
        const int k = hlkeptstate(lp);
        check(k < 0 || k == want[i]);
    }
    i = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++i)
        check(hlstartstate(bp, lp) == want[i]);
}

// Texts an edit inserts: the language's own delimiters and a few more.
std::vector<std::string> pieces(const Language &lg) {
    std::vector<std::string> v = {"x", " ", "\\", "\r", "0x1f"};
    auto add = [&v](const char *s) {
        if (s[0] != '\0')
            v.emplace_back(s);
    };
    add(lg.linecomment.data());
    add(lg.linecomment2.data());
    for (int b = 0; b < 2; ++b) {
        add(lg.blockopen[static_cast<std::size_t>(b)].data());
        add(lg.blockclose[static_cast<std::size_t>(b)].data());
    }
    for (const char *q = lg.quotes.data(); *q != '\0'; ++q)
        v.emplace_back(1, *q);
    if (lg.escape != '\0')
        v.emplace_back(1, lg.escape);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (!started) {
        headless::start_editor();
        started = true;
    }
    if (size < 2)
        return 0;
    (void)hlinit();
    std::size_t at = 0;
    const int fields = data[at++] & 7;
    (void)hlsetfield("fz", "files", "*.fz");
    for (int f = 0; f < fields && at < size; ++f) {
        const char *name = fieldnames[data[at++] % NFIELDS];
        std::string value;
        while (at < size && data[at] != '\n' && value.size() < 300)
            value += static_cast<char>(data[at++]);
        if (at < size && data[at] == '\n')
            ++at;
        (void)hlsetfield("fz", name, value);
    }
    const unsigned seed = at < size ? data[at++] : 0;
    std::string text(reinterpret_cast<const char *>(data + at), size - at);
    if (text.size() > 3000)
        text.resize(3000);
    const Language *lg = hlfind("fz");
    check(lg != nullptr);
    // One line at a time: classes are classes; both scans end alike.
    {
        std::vector<uint8_t> cls(text.size() + 1);
        int state = 0;
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t to = text.find('\n', from);
            if (to == std::string::npos)
                to = text.size();
            const int n = static_cast<int>(to - from);
            const int fast = hlscan(*lg, text.data() + from, n, state, nullptr);
            const int full = hlscan(*lg, text.data() + from, n, state, cls.data());
            check(fast == full && full >= 0 && full < 256);
            for (int i = 0; i < n; ++i)
                check(cls[static_cast<std::size_t>(i)] < NHLCLASS);
            state = full;
            from = to + 1;
        }
    }
    headless::set_text(text);
    setfield(curbp->filename, "x.fz");
    hlredecide(curbp);
    curwp->flags |= WIN_HARD;
    update(TRUE);
    if (hlbuflang(curbp) < 0)
        return 0;   // the fields took its file pattern away
    check_states(curbp, *lg);
    std::mt19937 rng(seed);
    const std::vector<std::string> ins = pieces(*lg);
    int lines = 0;
    for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        ++lines;
    for (int step = 0; step < 40; ++step) {
        Line *lp = curbp->header->next;
        for (int i = static_cast<int>(rng() % static_cast<unsigned>(lines + 1)); i > 0 && lp != curbp->header; --i)
            lp = lp->next;
        curwp->dotline = lp;
        curwp->dotpos = lp == curbp->header ? 0 : static_cast<int>(rng() % static_cast<unsigned>(lp->length + 1));
        curwp->flags |= WIN_MOVE;
        switch (rng() % 4) {
        case 0:
        case 1:
            (void)linstr(ins[rng() % ins.size()].c_str());
            break;
        case 2:
            (void)ldelete(static_cast<long>(rng() % 9) - 4, FALSE);
            break;
        default:
            if (rng() % 2 == 0) {
                lchange(WIN_HARD);
                (void)ldelnewline();
            } else {
                (void)lnewline();
            }
        }
        if (rng() % 3 == 0)
            update(TRUE);
    }
    update(TRUE);
    check_states(curbp, *lg);
    return 0;
}
