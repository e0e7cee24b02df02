// The pattern compiler and matcher over arbitrary patterns and texts: never
// a crash, a hang or a read out of bounds, and every match reported is a
// real one. The input is one byte of settings (bit 0 EXACT, bit 1 backward,
// bit 2 the point in the middle), the pattern up to the first NUL, and the
// text after it (lines split at '\n', at most 600 bytes). Checked after
// each search:
//   - a pattern that does not compile leaves nothing compiled;
//   - a match lies inside the buffer, its saved text is the text there, and
//     the point stands at its start;
//   - matching forwards at the match's start succeeds (with the same length
//     when the search went forwards), and no earlier start after the point
//     matches (forwards);
//   - a pattern without metacharacters gives the same match through the
//     literal scan as through the matcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/region.h"
#include "headless.h"
#include "search/search.h"

namespace {

bool started = false;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The text of the buffer from (lp, off), n characters, line breaks as 13.
std::string text_at(Line *lp, int off, int n) {
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    const Region r{lp, off, n};
    regtostr(s.data(), &r);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// Characters from the start of the buffer to (lp, off).
long position(const Line *lp, int off) {
    long n = 0;
    for (const Line *l = curbp->header->next; l != lp; l = l->next) {
        if (l == curbp->header)
            std::abort();
        n += l->length + 1;
    }
    return n + off;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (!started) {
        headless::start_editor();
        started = true;
    }
    if (size < 1)
        return 0;
    const int settings = data[0];
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const std::size_t restlen = size - 1;
    const std::size_t patlen = strnlen(rest, restlen);
    std::string pattern(rest, patlen);
    std::string text = patlen < restlen ? std::string(rest + patlen + 1, restlen - patlen - 1) : "";
    if (text.size() > 600)
        text.resize(600);
    search_reset();
    headless::set_text(text);
    curbp->modes = MODE_MAGIC | ((settings & 1) ? MODE_EXACT : 0);
    const int dir = (settings & 2) ? 1 : 0;
    if (settings & 4) {
        Line *lp = curbp->header->next;
        for (int i = 0; i < static_cast<int>(text.size()) / 80 && lp != curbp->header; ++i)
            lp = lp->next;
        curwp->dotline = lp;
        curwp->dotpos = lp->length / 2;
    } else if (dir == 1) {
        curwp->dotline = curbp->header;
        curwp->dotpos = 0;
    }
    Line *const homeline = curwp->dotline;
    const int homepos = curwp->dotpos;
    setfield(pat, pattern);
    setjtable();
    if (mcstr() != TRUE) {
        check(mcpat[0].kind == pe_end && tapcm[0].kind == pe_end && magical == FALSE);
        return 0;
    }
    const int status = mcscanner(dir, 0, 1);
    check(status == TRUE || status == FALSE);
    if (status == FALSE) {
        check(curwp->dotline == homeline && curwp->dotpos == homepos);
        return 0;
    }
    Line *const mline = matchline;
    const int moff = matchoff;
    const int mlen = matchlen;
    check(mlen >= 0 && moff >= 0 && moff <= mline->length);
    check(curwp->dotline == mline && curwp->dotpos == moff);
    // The saved text holds exactly the matched bytes (a NUL among them too).
    check(patmatch != nullptr &&
          std::memcmp(patmatch, text_at(mline, moff, mlen).data(), static_cast<std::size_t>(mlen)) == 0 &&
          patmatch[mlen] == '\0');
    const long start = position(mline, moff);
    const long home = position(homeline, homepos);
    check(dir == 0 ? start >= home : start + mlen <= home + 1);
    // Forwards from the match's start a match exists.
    {
        Line *lp = mline;
        int off = moff;
        matchlen = 0;
        check(amatch(mcpat.data(), 0, lp, off) == TRUE);
        if (dir == 0)
            check(matchlen == mlen);
    }
    // No earlier start after the point matches.
    if (dir == 0) {
        Line *lp = homeline;
        int off = homepos;
        while (!(lp == mline && off == moff)) {
            Line *l = lp;
            int o = off;
            matchlen = 0;
            check(amatch(mcpat.data(), 0, l, o) == FALSE);
            check(nextch(lp, off, 0) >= 0);
        }
    }
    // A literal pattern: the skip-table scan agrees.
    if (!magical && pat[0] != '\0') {
        curwp->dotline = homeline;
        curwp->dotpos = homepos;
        check(scanner(dir, 0, 1) == TRUE);
        check(matchline == mline && matchoff == moff && matchlen == mlen);
    }
    return 0;
}
