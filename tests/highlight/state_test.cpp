// The states kept at line starts, followed through edits: after any run of
// changes made through the line primitives and the commands, every kept
// state, and every state the display asks for, is the one a scan of the
// whole buffer from its first line gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command/main.h"
#include "display/display.h"
#include "headless.h"
#include "hlstates.h"
#include "highlight/highlight.h"
#include "text/line.h"
#include "text/undo.h"

namespace {

// The state at the start of each line of bp, scanned from its first line.
std::vector<int> truth(const Buffer *bp, const Language &lg) { return hlscanned(bp, lg); }

// Every kept state of bp agrees with the scan from the top; the number of
// lines whose state was kept.
int expect_kept_right(Buffer *bp, const Language &lg) {
    hlsync(bp);
    const std::vector<int> want = truth(bp, lg);
    int n = 0, i = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++i) {
        const int k = hlkeptstate(lp);
        if (k >= 0) {
            ++n;
            EXPECT_EQ(k, want[static_cast<std::size_t>(i)]) << "kept state of line " << i + 1;
        }
    }
    return n;
}

class HighlightState : public headless::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        setfield(curbp->filename, "x.c");
    }
    const Language &c() { return *hlfind("c"); }
    // Puts the point on line n (from 1), offset off (clipped).
    void at(int n, int off) {
        Line *lp = curbp->header->next;
        while (--n > 0 && lp->next != curbp->header)
            lp = lp->next;
        curwp->dotline = lp;
        curwp->dotpos = off < lp->length ? off : lp->length;
        curwp->flags |= WIN_MOVE;
    }
    int lines() {
        int n = 0;
        for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            ++n;
        return n;
    }
};

// Text of a C file with comments and strings that open and close often.
std::string ctext(std::mt19937 &rng, int n) {
    static const char *const pieces[] = {
        "int x = 1;", "/* open", "close */", "\"a /* b\"", "// line */", "x = '\"';",
        "#define A 1", "\"goes on \\", "plain words", "/* one */ int y;", "", "*/ /*",
    };
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        s += '\n';
    }
    return s;
}

TEST_F(HighlightState, KeptStatesMatchAScanFromTheTopAfterRandomEdits) {
    static const char *const inserts[] = {"/*", "*/", "\"", "'", "\\", "x", "// ", "\r", "\r/*\r"};
    // 40 seeds: with fewer, more than eight changes between two displays
    // (which checks the listed lines at once) were not met at a split.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        headless::set_text(ctext(rng, 300));
        hlredecide(curbp);
        update(TRUE);
        for (int step = 0; step < 300; ++step) {
            at(static_cast<int>(rng() % static_cast<unsigned>(lines() + 1)) + 1,
               static_cast<int>(rng() % 12));
            switch (rng() % 4) {
            case 0:
            case 1:
                ASSERT_EQ(linstr(inserts[rng() % (sizeof inserts / sizeof inserts[0])]), TRUE);
                break;
            case 2:
                (void)ldelete(static_cast<long>(rng() % 40) - 20, FALSE);
                break;
            default:
                if (rng() % 3 == 0)
                    (void)ldelnewline();
                else
                    ASSERT_EQ(lnewline(), TRUE);
            }
            // The display now and then, from a window that moves about.
            if (rng() % 4 == 0)
                update(TRUE);
            if (step % 25 == 0)
                expect_kept_right(curbp, c());
        }
        update(TRUE);
        EXPECT_GT(expect_kept_right(curbp, c()), 0);
        // What the display asks for at any line is right too.
        const std::vector<int> want = truth(curbp, c());
        int i = 0;
        for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next, ++i)
            ASSERT_EQ(hlstartstate(curbp, lp), want[static_cast<std::size_t>(i)]) << "line " << i + 1;
        expect_kept_right(curbp, c());
    }
}

TEST_F(HighlightState, UndoAndCaseChangesKeepTheStatesRight) {
    std::mt19937 rng(5);
    headless::set_text(ctext(rng, 200));
    hlredecide(curbp);
    update(TRUE);
    // Typed through the command loop: a comment opened near the top, lines
    // broken and joined, a region upper-cased, and all of it undone.
    at(3, 0);
    headless::feed("/* \r");
    headless::feed("\x1b<");           // top
    headless::feed("\x00");            // set mark
    headless::feed("\x1b>");           // end
    headless::feed("\x18\x15");        // C-x C-u: upper-case the region
    headless::run_loop();
    expect_kept_right(curbp, c());
    for (int i = 0; i < 6; ++i)
        (void)undo_op();
    update(TRUE);
    expect_kept_right(curbp, c());
}

TEST_F(HighlightState, OpeningAFileKeepsNothingBelowTheRowsShown) {
    std::string s;
    for (int i = 0; i < 20000; ++i)
        s += "int x" + std::to_string(i) + " = 1; /* c */\n";
    headless::set_text(s);
    hlredecide(curbp);
    const long before = hlstatelines + hlclasslines;
    update(TRUE);
    // The first screen: its rows and nothing more.
    EXPECT_LE(hlstatelines + hlclasslines - before, 24);
    EXPECT_LE(hlkept(), 24);
}

TEST_F(HighlightState, ACommentOpenedAtTheTopCostsTheLinesItRecolours) {
    // Lines 1..100 plain, a comment closing on line 60; the window at the
    // end of a long file whose states are all known.
    std::string s;
    for (int i = 1; i <= 100000; ++i)
        s += i == 60 ? "end */\n" : "int x;\n";
    headless::set_text(s);
    hlredecide(curbp);
    headless::feed("\x1b>");
    headless::run_loop();
    update(TRUE);
    at(1, 0);
    update(TRUE);
    const long before = hlstatelines;
    ASSERT_EQ(linstr("/*"), TRUE);
    update(TRUE);
    // Lines 1..60 change state and the walk ends below line 60: the rows
    // shown are kept, the lines below them scanned twice at most (their old
    // states followed beside the new ones). The rows shown are scanned for
    // their classes, not counted here.
    EXPECT_LE(hlstatelines - before, 2 * 60 + 2);
    expect_kept_right(curbp, c());
    // The rows shown changed colour at once: row 1 is in a comment now.
    const uint8_t *cc = cellcolours(vscreen[1]);
    EXPECT_EQ(cc[0], hlcolors[HL_COMMENT] + 1);
}

}  // namespace

namespace {

// The window on the last rows of the buffer, drawn at once.
void show_end() {
    Line *lp = curbp->header->prev;
    curwp->dotline = lp;
    curwp->dotpos = 0;
    curwp->force = -1;
    curwp->flags |= WIN_FORCE | WIN_HARD;
    update(TRUE);
}

// Runs the idle steps until no window waits for them; how many there were
// and whether one of them asked for a redraw.
int idle_all(bool &redraw) {
    int steps = 0;
    redraw = false;
    while (hlbehind()) {
        redraw = hlidle() || redraw;
        ++steps;
        if (steps > 1000)
            break;
    }
    return steps;
}

// text in the buffer, shown once at its top and once at its end, with the
// whole of it then scanned while idle (every HLKEEPSTEP-th line kept).
void scanned_in_passing(const std::string &text) {
    headless::set_text(text);
    hlredecide(curbp);
    update(TRUE);
    show_end();
    bool redraw = false;
    idle_all(redraw);
}

// The window drawn with line n (from 1) on its top row.
void top_at(int n) {
    Line *lp = curbp->header->next;
    while (--n > 0 && lp->next != curbp->header)
        lp = lp->next;
    curwp->dotline = lp;
    curwp->dotpos = 0;
    curwp->force = 1;
    curwp->flags |= WIN_FORCE;
}

}  // namespace

TEST_F(HighlightState, TheEndOfALongFileIsDrawnAtOnceAndCorrectedWhenIdle) {
    struct Case {
        const char *what;
        bool open_at_top;   // an unclosed comment on line 1: the guess is wrong
    };
    for (const Case &k : {Case{"right guess", false}, Case{"wrong guess", true}}) {
        SCOPED_TRACE(k.what);
        std::string s = k.open_at_top ? "/* never closed\n" : "int top;\n";
        for (int i = 0; i < 50000; ++i)
            s += "int x" + std::to_string(i) + " = 1;\n";
        headless::set_text(s);
        hlredecide(curbp);
        update(TRUE);
        const long before = hlstatelines + hlclasslines;
        show_end();
        // Drawn from a guess: a few hundred lines scanned, not 50,000.
        EXPECT_LE(hlstatelines + hlclasslines - before, 1024);
        ASSERT_TRUE(hlbehind());
        const uint8_t comment = static_cast<uint8_t>(hlcolors[HL_COMMENT] + 1);
        const uint8_t type = static_cast<uint8_t>(hlcolors[HL_TYPE] + 1);
        EXPECT_EQ(cellcolours(vscreen[2])[0], type);
        bool redraw = false;
        EXPECT_GT(idle_all(redraw), 1);   // in steps, not all at once
        EXPECT_EQ(redraw, k.open_at_top);
        EXPECT_FALSE(hlbehind());
        update(TRUE);
        EXPECT_EQ(cellcolours(vscreen[2])[0], k.open_at_top ? comment : type);
        // Everything kept on the way is exact, and the rows agree with a
        // scan from the top.
        expect_kept_right(curbp, c());
        const std::vector<int> want = truth(curbp, c());
        EXPECT_EQ(vscreen[2]->hlstate, want[want.size() - static_cast<std::size_t>(curwp->rows) + 2]);
        // Asked for outside the display, a state is never a guess.
        headless::set_text(s);
        hlredecide(curbp);
        update(TRUE);
        EXPECT_EQ(hlstartstate(curbp, curbp->header->prev), want.back());
    }
}

TEST_F(HighlightState, EditsInAWindowDrawnFromAGuessKeepItsRowsConsistent) {
    std::string s = "/* never closed\n";
    for (int i = 0; i < 30000; ++i)
        s += "int x" + std::to_string(i) + " = 1;\n";
    headless::set_text(s);
    hlredecide(curbp);
    update(TRUE);
    show_end();
    ASSERT_TRUE(hlbehind());
    // Typing on a row of the guessed window draws it from the state that
    // row was drawn from, and the rows keep agreeing with each other.
    Line *lp = curwp->topline->next->next;
    curwp->dotline = lp;
    curwp->dotpos = 0;
    ASSERT_EQ(linstr("/* "), TRUE);
    update(TRUE);
    const int row = curwp->toprow + 2;
    const uint8_t comment = static_cast<uint8_t>(hlcolors[HL_COMMENT] + 1);
    EXPECT_EQ(cellcolours(vscreen[row])[0], comment);
    EXPECT_EQ(cellcolours(vscreen[row + 1])[0], comment);   // the comment goes on below
    bool redraw = false;
    idle_all(redraw);
    update(TRUE);
    expect_kept_right(curbp, c());
    const std::vector<int> want = truth(curbp, c());
    int i = 0;
    for (const Line *p = curbp->header->next; p != curwp->topline; p = p->next)
        ++i;
    for (int r = 0; r < curwp->rows; ++r)
        EXPECT_EQ(vscreen[curwp->toprow + r]->hlstate, want[static_cast<std::size_t>(i + r)]) << "row " << r;
}

TEST_F(HighlightState, AChangeScansOnlyTheLinesWhoseStateItChanged) {
    // A file scanned once to its end (every 16th line kept), then shown
    // part-way down; edits on a row of the window open or close comments
    // that end inside or below it. The lines scanned for their states are
    // the changed line and those whose state changed (twice at most each:
    // below the window the states they had are followed beside the new
    // ones), never the lines past the change down to the next kept state.
    std::mt19937 rng(11);
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += (rng() % 40 == 0) ? "x */ y;\n" : "int a;\n";
    scanned_in_passing(s);
    static const char *const edits[] = {"/*", "*/", "\"", "// ", "x"};
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        top_at(1000 + static_cast<int>(rng() % 800));
        update(TRUE);
        // An edit on one of the rows shown.
        Line *lp = curwp->topline;
        for (unsigned r = rng() % 10; r > 0; --r)
            lp = lp->next;
        curwp->dotline = lp;
        curwp->dotpos = static_cast<int>(rng() % 6);
        const std::vector<int> was = truth(curbp, c());
        ASSERT_EQ(linstr(edits[rng() % (sizeof edits / sizeof edits[0])]), TRUE);
        const std::vector<int> now = truth(curbp, c());
        int changed = 0;
        for (std::size_t i = 0; i < now.size(); ++i)
            changed += now[i] != was[i];
        const long before = hlstatelines;
        update(TRUE);
        EXPECT_LE(hlstatelines - before, 2 * changed + 2) << changed << " lines changed state";
        expect_kept_right(curbp, c());
    }
}

TEST_F(HighlightState, AWindowMovedIntoAPartScannedInPassingScansLittleAboveIt) {
    // The whole file scanned once while idle (every HLKEEPSTEP-th line
    // kept); windows then shown part-way down and paged through: each scans
    // the rows it shows and fewer than HLKEEPSTEP lines above them.
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += i % 9 == 0 ? "/* a\n" : i % 9 == 4 ? "b */ int x;\n" : "int y = 2;\n";
    scanned_in_passing(s);
    for (const int line : {1000, 2345, 3001, 4111}) {
        SCOPED_TRACE("line " + std::to_string(line));
        top_at(line);
        long before = hlstatelines + hlclasslines;
        update(TRUE);
        EXPECT_LE(hlstatelines + hlclasslines - before, curwp->rows + HLKEEPSTEP);
        EXPECT_FALSE(hlbehind());
        before = hlstatelines + hlclasslines;
        headless::feed("\x16");   // a page down
        headless::run_loop();
        EXPECT_LE(hlstatelines + hlclasslines - before, curwp->rows + HLKEEPSTEP);
        expect_kept_right(curbp, c());
    }
}
