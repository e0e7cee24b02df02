// The helpers of macro.h (this directory builds only *_test.cpp files).
#include "macro.h"

#include <cstdlib>

#include "command/input.h"
#include "edit/word.h"
#include "macro/seams.h"
#include "search/search.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"

namespace macrotest {

// Evaluates single expressions and runs whole scripts for the tests, and gives each test the same
// starting settings. The text to evaluate reaches macarg through the global execstr, while a
// script is first laid out as buffer lines and then executed by dobuf.
std::string value(const char *expr) {
    execstr = expr;
    std::array<char, NTOKEN> buf{};
    const int s = macarg(buf.data(), NTOKEN);
    execstr = nullptr;
    return s == TRUE ? std::string(buf.data()) : std::string("<none>");
}

Buffer *script(const char *name, std::string_view text) {
    Buffer *bp = bfind(name, TRUE, 0);
    if (bp == nullptr)
        std::abort();
    // Dropped before bclear, so a buffer modified by an earlier script is emptied as an unchanged
    // one.
    bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    if (bclear(bp) != TRUE)
        std::abort();
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (addline(bp, text.substr(0, nl)) != TRUE)
            std::abort();
        // Text without a final '\n' ends here too; "a\n" gives one line, not a second empty one.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    bp->dotline = bp->header->next;
    bp->dotpos = 0;
    return bp;
}

int run(std::string_view text) { return dobuf(script("test", text)); }

void MacroTest::SetUp() {
    headless::EditorTest::SetUp();
    varinit();
    // Settings the tests change that the editor's reset leaves alone.
    fillcol = 72;
    pat.fill('\0');
    rpat.fill('\0');
    searchtype = 0;
    deskcolor = 0;
    mouse_move = 1;
    palstr.fill('\0');
}

void MacroTest::TearDown() {
    // A step limit set by one test must not reach the next.
    maxsteps = 0;
    headless::EditorTest::TearDown();
}

}  // namespace macrotest
