// Typing and undoing at two sizes. The keys go through the real command loop
// on the headless terminal: printable characters are self-inserted (one
// growing INSC record per run), and every 64th key is a line break made by a
// bound command, so that each line adds a boundary and a record of its own.
// Then the whole text is undone, one undo key per command, and checked to be
// gone. Two layouts:
//   end  new lines go at the end of the buffer, so the point's line number
//        grows with the text;
//   top  each new line is opened at the top of the buffer, so the line
//        numbers stay small while the log grows just as much.
// Every record stores the line number of the point, found by walking the
// buffer from its first line; "top" shows the cost of the log itself, "end"
// adds that walk. The program prints the times and the ratio of the large
// size to the small one (10 means linear).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "command/bind.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"
#include "benchlib.h"

namespace {

constexpr int LINE_KEY = KFUNC | 'n';
constexpr int UNDO_KEY = KCONTROL | '_';
constexpr int LINE_LENGTH = 64;

bool at_top = false;

// The line-break key: a line break at the point ("end"), or a new empty
// first line with the point on it ("top").
int breakline(int, int) {
    if (at_top) {
        curwp->dotline = curbp->header->next;
        curwp->dotpos = 0;
    }
    if (lnewline() != TRUE)
        return FALSE;
    if (at_top)
        curwp->dotline = curbp->header->next;
    return TRUE;
}

bool bind_linebreak() {
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_EMPTY) {
            kb = KeyBinding{static_cast<int16_t>(LINE_KEY), KB_COMMAND, breakline, nullptr};
            return true;
        }
    return false;
}

struct Times {
    double typing;
    double undoing;
    long records;
    bool ok;
};

Times run(long keys, bool top) {
    at_top = top;
    headless::start_editor();
    Times t{0, 0, 0, bind_linebreak()};
    std::vector<int> script;
    script.reserve(static_cast<std::size_t>(keys));
    long breaks = 0;
    for (long i = 0; i < keys; ++i) {
        if (i % LINE_LENGTH == LINE_LENGTH - 1) {
            script.push_back(LINE_KEY);
            ++breaks;
        } else {
            script.push_back('a' + static_cast<int>(i % 26));
        }
    }
    headless::feed_codes(script);
    auto t0 = std::chrono::steady_clock::now();
    headless::run_loop();
    t.typing = seconds_since(t0);
    t.records = curbp->undocount;
    const bool typed = curbp->header->next != curbp->header;

    // One undo key per command, and one more that finds nothing left.
    headless::rec.keys.assign(static_cast<std::size_t>(breaks + 2), UNDO_KEY);
    headless::rec.next = 0;
    t0 = std::chrono::steady_clock::now();
    headless::run_loop();
    t.undoing = seconds_since(t0);
    t.ok = t.ok && typed && curbp->header->next == curbp->header && curbp->undocount <= 1;
    headless::reset_editor();
    return t;
}

}  // namespace

int main() {
    const long sizes[] = {100000, 1000000};
    bool ok = true;
    for (bool top : {false, true}) {
        const char *name = top ? "top" : "end";
        Times t[2];
        for (int i = 0; i < 2; ++i) {
            t[i] = run(sizes[i], top);
            ok = ok && t[i].ok;
            std::printf("%s %8ld keys: typing %.3f s, undoing %.3f s (%ld records)%s\n", name,
                        sizes[i], t[i].typing, t[i].undoing, t[i].records,
                        t[i].ok ? "" : "  [text not restored]");
        }
        std::printf("%s ratio %ld/%ld keys: typing %.1f, undoing %.1f, total %.1f\n", name,
                    sizes[1], sizes[0], t[1].typing / t[0].typing, t[1].undoing / t[0].undoing,
                    (t[1].typing + t[1].undoing) / (t[0].typing + t[0].undoing));
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
