// Bytes the display sends for the common cases, on the headless 24x80
// terminal with a buffer of 100 lines. Run it before and after a change to
// the display and compare the counts.
#include <cstdio>
#include <string>

#include "display/display.h"
#include "headless.h"
#include "terminal/term.h"
#include "text/line.h"

namespace {

std::size_t sent_by_update() {
    const std::size_t from = headless::rec.output.size();
    update(FALSE);
    return headless::rec.output.size() - from;
}

Line *nth(int n) {
    Line *lp = curbp->header->next;
    while (--n > 0 && lp != curbp->header)
        lp = lp->next;
    return lp;
}

void go(int n, int pos) {
    curwp->dotline = nth(n);
    curwp->dotpos = pos;
    curwp->flags |= WIN_MOVE;
}

}  // namespace

int main() {
    headless::start_editor(24, 80);
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + " of the benchmark text, long enough to matter\n";
    headless::set_text(text);

    const std::size_t first = sent_by_update();

    go(2, 0);
    const std::size_t down = sent_by_update();

    go(10, 20);
    sent_by_update();
    if (linsert(1, 'x') != TRUE)
        return 1;
    sent_by_update();   // the first change also marks the mode line
    if (linsert(1, 'y') != TRUE)
        return 1;
    const std::size_t typed = sent_by_update();

    // One screen further, as paging does: new top line, whole window redrawn.
    curwp->topline = nth(23);
    go(23, 0);
    curwp->flags |= WIN_HARD;
    const std::size_t paged = sent_by_update();

    // The same rows written from a cleared screen, for comparison.
    sgarbf = TRUE;
    upwind();
    const std::size_t redraw = sent_by_update();

    // Walking down 60 lines past the bottom of the window, one line motion at
    // a time (the window recentres each time the point leaves it), without
    // and with a terminal that scrolls a part of itself.
    // Lines of varied words, as real text is, so that rows differ.
    static const char *const words[] = {"alpha", "bravo", "delta", "echo", "golf", "hotel",
                                        "kilo", "lima", "oscar", "papa", "romeo", "zulu"};
    std::string varied;
    unsigned seed = 1;
    for (int i = 1; i <= 100; ++i) {
        std::string line = "line " + std::to_string(i);
        while (line.size() < 64) {
            seed = seed * 1103515245u + 12345u;
            line += std::string(" ") + words[(seed >> 16) % 12];
        }
        varied += line + "\n";
    }
    headless::set_text(varied);
    std::size_t walk[2] = {0, 0};
    for (int scrolling = 0; scrolling < 2; ++scrolling) {
        if (scrolling)
            headless::enable_scroll();
        curwp->topline = nth(1);
        go(1, 0);
        curwp->flags |= WIN_HARD;
        sent_by_update();
        for (int n = 2; n <= 61; ++n) {
            go(n, 0);
            walk[scrolling] += sent_by_update();
        }
    }
    term.scroll = nullptr;

    std::printf("first screen (clear, 22 rows, mode line):  %zu\n", first);
    std::printf("cursor down one line:                      %zu\n", down);
    std::printf("typing one character mid-line:             %zu\n", typed);
    std::printf("paging down one screen:                    %zu\n", paged);
    std::printf("full redraw of the same screen:            %zu\n", redraw);
    std::printf("60 line motions down, rows resent:         %zu\n", walk[0]);
    std::printf("60 line motions down, terminal scrolling:  %zu\n", walk[1]);
    headless::reset_editor();
    return 0;
}
