// Shared set-up for the display tests: an editor on the 24x80 headless
// terminal with a model of the screen that the recorded output is applied to.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "command/main.h"
#include "display/display.h"
#include "headless.h"
#include "screenmodel.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"

namespace display_test {

// "line 1\nline 2\n..." up to n.
inline std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// The n-th line of bp counted from 1 (the header when past the end).
inline Line *nth(Buffer *bp, int n) {
    Line *lp = bp->header->next;
    while (--n > 0 && lp != bp->header)
        lp = lp->next;
    return lp;
}

// The escape sequence the headless driver records for a move.
inline std::string moveseq(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

class DisplayTest : public headless::EditorTest {
protected:
    headless::ScreenModel scr{24, 80};
    int saved_revexist = 0;
    int saved_eolexist = 0;

    void SetUp() override {
        EditorTest::SetUp();
        saved_revexist = revexist;
        saved_eolexist = eolexist;
    }
    void TearDown() override {
        revexist = saved_revexist;
        eolexist = saved_eolexist;
        EditorTest::TearDown();
    }
    // Runs an update and applies its output to the model; the bytes sent.
    std::string show(int force = FALSE) {
        const std::size_t from = rec().output.size();
        update(force);
        scr.sync();
        return rec().output.substr(from);
    }
    static headless::Record &rec() { return headless::rec; }
    // Puts the point at line n (from 1), offset pos, as a motion would.
    void go(int n, int pos = 0) {
        curwp->dotline = nth(curbp, n);
        curwp->dotpos = pos;
        curwp->flags |= WIN_MOVE;
    }
    // The first text line shown on row r of the model.
    std::string row(int r) const { return scr.line(r); }
};

}  // namespace display_test
