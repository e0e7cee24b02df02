// Regions and narrowing: computing the region, the region commands through
// the kill ring, case changes, indenting, and narrowing and widening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "edit/region.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "windows.h"

using namespace headless;
using namespace windows;

namespace {

// Checks the commands that work on the text between the point and mark 0, and the narrowing that
// hides the lines around such a region. Tests load a text, set point and mark by line and offset,
// call the command directly, and compare the text, the point, the flags and the message. Kill
// tests go through a helper that carries the command flags from one call to the next, because
// consecutive kills share a ring slot. Narrowing tests also follow the line pointers held by
// windows, since hiding lines must not leave a window pointing at one of them.
std::string msg() { return lastmesg.data(); }

// Line number (from 1) of lp in the current buffer; 0 for the header.
int lineno(const Line *lp) {
    // A line that is not in the buffer also gives 0, because the walk stops at the header.
    // point_line differs here: it numbers the end of the buffer one past the last line.
    int n = 1;
    for (const Line *p = curbp->header->next; p != curbp->header; p = p->next, ++n)
        if (p == lp)
            return n;
    return 0;
}

std::string eight_lines() {
    std::string s;
    for (int i = 1; i <= 8; ++i)
        s += "line" + std::to_string(i) + "\n";
    return s;
}

// Runs a region command as the command loop would, keeping lastflag.
int run_cmd(int (*fn)(int, int), int f = FALSE, int n = 1) {
    // A command reports what it was through thisflag, and the next one reads it as lastflag.
    // Clearing it first and copying it afterwards lets a kill see whether the call before it was a
    // kill too. Tests set lastflag to 0 by hand to break such a run.
    thisflag = 0;
    const int status = fn(f, n);
    lastflag = thisflag;
    return status;
}

using RegionTest = EditorTest;

TEST_F(RegionTest, GetRegion) {
    struct Case {
        const char *name;
        const char *text;
        int dotline, dotpos, markline, markpos;
        int startline, startpos;
        long size;
    };
    // The region starts at whichever of point and mark comes first, and its size counts one for
    // each line break. From offset 1 of "ab" to offset 1 of "ef" that is "b" and a break, "cd" and
    // a break, and "e": 2 + 3 + 1 = 6. A line number one past the last, such as 2 for "abc\n",
    // stands for the end of the buffer.
    const Case cases[] = {
        {"same line, point first", "hello world\n", 1, 2, 1, 7, 1, 2, 5},
        {"same line, mark first", "hello world\n", 1, 7, 1, 2, 1, 2, 5},
        {"point and mark together", "hello\n", 1, 3, 1, 3, 1, 3, 0},
        {"mark lines below", "ab\ncd\nef\n", 1, 1, 3, 1, 1, 1, 6},
        {"mark lines above", "ab\ncd\nef\n", 3, 1, 1, 1, 1, 1, 6},
        {"mark at the end of the buffer", "abc\n", 1, 0, 2, 0, 1, 0, 4},
        {"point at the end of the buffer", "abc\n", 2, 0, 1, 1, 1, 1, 3},
        {"far apart", "a\nb\nc\nd\ne\nf\ng\nh\n", 8, 1, 1, 0, 1, 0, 15},
        {"empty lines", "\n\n\n", 3, 0, 1, 0, 1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.text);
        set_point(c.dotline, c.dotpos);
        set_mark(c.markline, c.markpos);
        Region r{};
        ASSERT_EQ(getregion(&r), TRUE);
        EXPECT_EQ(lineno(r.startline), c.startline);
        EXPECT_EQ(r.startpos, c.startpos);
        EXPECT_EQ(r.size, c.size);
    }
    // Relies on set_text leaving mark 0 unset.
    set_text("abc\n");
    Region r{};
    EXPECT_EQ(getregion(&r), FALSE);
    EXPECT_EQ(msg(), "No mark set in this window");
    // A mark on a line that is not in the buffer.
    Line *stray = lalloc(3);
    ASSERT_NE(stray, nullptr);
    curwp->marklines[0] = stray;
    curwp->markpos[0] = 0;
    EXPECT_EQ(getregion(&r), FALSE);
    EXPECT_EQ(msg(), "Bug: lost mark");
    // The window must let go of the line before it is released, or its mark would point at freed
    // memory.
    curwp->marklines[0] = nullptr;
    lrelease(stray);
}

TEST_F(RegionTest, RegionLinesAndText) {
    struct Case {
        const char *name;
        int dotline, dotpos, markline, markpos;
        int lines;
        const char *text;
    };
    // "one", "two", "three"
    const Case cases[] = {
        {"middle of one line to the middle of the next", 1, 1, 2, 1, 2, "ne\rt"},
        {"ending at the start of a line", 1, 1, 2, 0, 1, "ne\r"},
        {"empty at the start of a line", 2, 0, 2, 0, 0, ""},
        {"empty inside a line", 2, 1, 2, 1, 1, ""},
        {"the whole buffer", 1, 0, 4, 0, 3, "one\rtwo\rthree\r"},
        {"within a line", 3, 4, 3, 1, 1, "hre"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text("one\ntwo\nthree\n");
        set_point(c.dotline, c.dotpos);
        set_mark(c.markline, c.markpos);
        std::array<char, NSTRING> buf{};
        // Line breaks inside the region come back as "\r".
        EXPECT_STREQ(getreg(buf), c.text);
        EXPECT_EQ(reglines(), c.lines);
        Region r{};
        ASSERT_EQ(getregion(&r), TRUE);
        // After the two calls the point stands at the start of the region. The last case shows the
        // move, from offset 4 to offset 1; in the others the point was not behind the mark to
        // begin with.
        EXPECT_EQ(curwp->dotline, r.startline);
        EXPECT_EQ(curwp->dotpos, r.startpos);
    }
    // "$region" is cut to 127 characters; without a mark it is "ERROR".
    const std::string longline(200, 'r');
    set_text(longline + "\n");
    set_mark(1, 200);
    std::array<char, NSTRING> buf{};
    EXPECT_EQ(std::string(getreg(buf)), longline.substr(0, 127));
    curwp->marklines[0] = nullptr;
    EXPECT_STREQ(getreg(buf), "ERROR");
    EXPECT_EQ(reglines(), 0);
}

TEST_F(RegionTest, KillAndCopyRegionThroughTheRing) {
    set_text("one two\nthree\n");
    set_point(1, 4);
    set_mark(2, 2);
    // copy-region leaves the text and the point alone.
    ASSERT_EQ(run_cmd(copyregion), TRUE);
    EXPECT_EQ(msg(), "[region copied]");
    // The ring stores a line break as "\r"; yank turns it back into a real one.
    EXPECT_EQ(current_kill(), "two\rth");
    EXPECT_EQ(text_of(curbp), "one two\nthree\n");
    EXPECT_EQ(point_line(curwp), 1);
    EXPECT_EQ(curwp->dotpos, 4);
    // Yanking the copy at the end restores the line break.
    set_point(3, 0);
    ASSERT_EQ(run_cmd(yank), TRUE);
    EXPECT_EQ(text_of(curbp), "one two\nthree\ntwo\nth\n");

    // kill-region, then a second kill-region right after it: one slot.
    set_text("alpha beta gamma\n");
    lastflag = 0;
    set_point(1, 6);
    set_mark(1, 11);
    ASSERT_EQ(run_cmd(killregion), TRUE);
    EXPECT_EQ(text_of(curbp), "alpha gamma\n");
    EXPECT_EQ(curwp->dotpos, 6);
    // The first kill took "beta " and left "alpha gamma", which is 11 characters long. The mark is
    // set anew at its end, so the second kill takes "gamma" and the slot grows to "beta gamma".
    set_mark(1, 11);
    ASSERT_EQ(run_cmd(killregion), TRUE);
    EXPECT_EQ(text_of(curbp), "alpha \n");
    EXPECT_EQ(current_kill(), "beta gamma");
    // After another command the next kill starts a new slot.
    lastflag = 0;
    set_mark(1, 0);
    ASSERT_EQ(run_cmd(killregion), TRUE);
    EXPECT_EQ(current_kill(), "alpha ");
    // Going one step round the ring brings back the slot filled before "alpha ", which shows that
    // the new kill did not overwrite it.
    ASSERT_EQ(cycle_ring(TRUE, 1), TRUE);
    EXPECT_EQ(current_kill(), "beta gamma");

    // An empty region kills nothing and copies nothing.
    set_text("xyz\n");
    lastflag = 0;
    set_point(1, 1);
    set_mark(1, 1);
    ASSERT_EQ(run_cmd(killregion), TRUE);
    EXPECT_EQ(text_of(curbp), "xyz\n");
    ASSERT_EQ(run_cmd(copyregion), TRUE);
    EXPECT_EQ(msg(), "[region copied]");
    // After the two calls the current kill is empty, not the earlier "beta gamma", so a yank would
    // now insert nothing.
    EXPECT_EQ(current_kill(), "");
}

TEST_F(RegionTest, RegionCommandsRefused) {
    struct Case {
        const char *name;
        int (*fn)(int, int);
        bool changes;   // refused in "VIEW" mode
    };
    // Each command runs twice: without a mark in a writable buffer, then with a mark in VIEW mode.
    // copy-region only reads the buffer, so VIEW mode does not stop it.
    const Case cases[] = {
        {"kill-region", killregion, true},
        {"copy-region", copyregion, false},
        {"case-region-lower", lowerregion, true},
        {"case-region-upper", upperregion, true},
        {"indent-region", indent_region, true},
        {"undent-region", undent_region, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text("Some Text\n\tmore\n");
        // The previous round left VIEW mode on, and it would hide the refusal for the missing
        // mark.
        curbp->modes &= ~MODE_VIEW;
        // No mark: nothing changes.
        const int status = c.fn(FALSE, 1);
        // These two answer TRUE without a mark but still change nothing, so a caller cannot tell
        // from their status that there was no region.
        if (c.fn == indent_region || c.fn == undent_region) {
            EXPECT_EQ(status, TRUE);
        } else {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(msg(), "No mark set in this window");
        }
        EXPECT_EQ(text_of(curbp), "Some Text\n\tmore\n");
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
        // The mark goes to the end of the buffer, so there is a real region and VIEW mode is the
        // only ground for refusal.
        set_mark(3, 0);
        curbp->modes |= MODE_VIEW;
        lastmesg.fill('\0');
        const int viewstatus = c.fn(FALSE, 1);
        if (c.changes) {
            EXPECT_EQ(viewstatus, FALSE);
            EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
        } else {
            EXPECT_EQ(viewstatus, TRUE);
        }
        EXPECT_EQ(text_of(curbp), "Some Text\n\tmore\n");
    }
}

TEST_F(RegionTest, CopyRegionOutOfMemory) {
    const std::string line(300, 'c');
    set_text(line + "\n");
    set_mark(1, 300);
    lastflag = 0;
    // The 300 characters must not fit in one chunk of KBLOCK for the second allocation to happen
    // at all; a larger KBLOCK needs a longer line here.
    alloc_fail_countdown = 2;   // the first chunk, then the second fails
    EXPECT_EQ(run_cmd(copyregion), FALSE);
    EXPECT_EQ(msg(), "%Out of memory");
    // What was copied before the failure stays in the ring, so a copy that returns FALSE can still
    // leave a partial kill. The buffer itself is untouched.
    EXPECT_EQ(current_kill(), std::string(KBLOCK, 'c'));
    EXPECT_EQ(text_of(curbp), line + "\n");
}

TEST_F(RegionTest, CaseRegion) {
    struct Case {
        int (*fn)(int, int);
        int dotline, dotpos, markline, markpos;
        const char *after;
    };
    const char *text = "Hello, World 12\nabc DEF\n";
    const Case cases[] = {
        {upperregion, 1, 0, 1, 15, "HELLO, WORLD 12\nabc DEF\n"},
        {lowerregion, 1, 0, 1, 15, "hello, world 12\nabc DEF\n"},
        {upperregion, 1, 7, 2, 2, "Hello, WORLD 12\nABc DEF\n"},
        {lowerregion, 2, 5, 1, 1, "Hello, world 12\nabc dEF\n"},
        {upperregion, 1, 3, 1, 3, "Hello, World 12\nabc DEF\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        set_text(text);
        set_point(c.dotline, c.dotpos);
        set_mark(c.markline, c.markpos);
        Line *dot = curwp->dotline;
        curwp->flags = 0;
        ASSERT_EQ(c.fn(FALSE, 1), TRUE);
        EXPECT_EQ(text_of(curbp), c.after);
        // Unlike the kill commands, these keep the point on the same line object and at the same
        // offset, even when the mark comes first.
        EXPECT_EQ(curwp->dotline, dot);
        EXPECT_EQ(curwp->dotpos, c.dotpos);
        // The flags are set for the empty region too, so the buffer counts as changed there
        // although its text is the same.
        EXPECT_TRUE(curwp->flags & WIN_HARD);
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    }
}

TEST_F(RegionTest, IndentAndUndent) {
    struct Case {
        const char *name;
        int (*fn)(int, int);
        bool cmode;
        int f, n;
        const char *before;
        int dotline, markline;   // offsets 1 and 0
        const char *after;
        int endline;   // point's line afterwards
    };
    const Case cases[] = {
        {"indent one tab", indent_region, false, FALSE, 1,
         "a\nb\nc\n", 1, 3, "\ta\n\tb\nc\n", 3},
        {"indent 3 in C mode skips directives", indent_region, true, TRUE, 3,
         "#if X\nint a;\n\n#endif\nz\n", 1, 5, "#if X\n\t\t\tint a;\n\t\t\t\n#endif\nz\n", 5},
        {"indent outside C mode", indent_region, false, TRUE, 2,
         "#x\ny\n", 2, 1, "\t\t#x\n\t\ty\n", 3},
        {"undent 2", undent_region, false, TRUE, 2,
         "\t\t\ta\n\tb\n  c\nd\n", 1, 4, "\ta\nb\n  c\nd\n", 4},
        {"undent one", undent_region, false, FALSE, 1,
         "\t\ta\n\t\tb\n", 2, 1, "\ta\n\tb\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.before);
        // Set or cleared in each round, so the mode of one case does not carry over into the next.
        if (c.cmode)
            curbp->modes |= MODE_CMODE;
        else
            curbp->modes &= ~MODE_CMODE;
        set_point(c.dotline, 1);
        set_mark(c.markline, 0);
        // Switched on beforehand so that the last check shows the command clearing it.
        thisflag = CMD_LINEMOVE;
        ASSERT_EQ(c.fn(c.f, c.n), TRUE);
        EXPECT_EQ(text_of(curbp), c.after);
        EXPECT_EQ(point_line(curwp), c.endline);
        EXPECT_EQ(curwp->dotpos, 0);
        EXPECT_EQ(thisflag & CMD_LINEMOVE, 0);
    }
}

// ---- Narrowing ----

class NarrowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        set_text(eight_lines());
    }
};

TEST_F(NarrowTest, NarrowKeepsTheLinesOfTheRegion) {
    struct Case {
        const char *name;
        int dotline, dotpos, markline, markpos;
        const char *kept;
    };
    const Case cases[] = {
        {"middle of line 3 to middle of line 6", 3, 2, 6, 2, "line3\nline4\nline5\n"},
        {"mark first", 6, 2, 3, 2, "line3\nline4\nline5\n"},
        {"line 3 to the end of the buffer", 3, 0, 9, 0, "line3\nline4\nline5\nline6\nline7\nline8\n"},
        {"the start of line 1 to the start of line 3", 1, 0, 3, 0, "line1\nline2\n"},
        {"the start of line 2 to the end of line 2", 2, 0, 2, 5, nullptr},
        {"the start of line 2 to the start of line 3", 2, 0, 3, 0, "line2\n"},
        {"the line the region ends in is not kept", 1, 0, 2, 5, "line1\n"},
        {"the whole buffer", 1, 0, 9, 0, nullptr},
    };
    const std::string whole = eight_lines();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(whole);
        set_point(c.dotline, c.dotpos);
        set_mark(c.markline, c.markpos);
        // A null text marks the two special cases. A region within one line has no full line to
        // keep and is refused with the point left in place; the whole buffer is accepted although
        // nothing gets hidden.
        if (c.kept == nullptr) {
            const int status = narrow(FALSE, 1);
            if (std::string(c.name) == "the whole buffer") {
                // Nothing hidden on either side, but narrowed all the same.
                EXPECT_EQ(status, TRUE);
                EXPECT_EQ(text_of(curbp), whole);
                // A narrowed buffer refuses to be narrowed again, so the state is undone before
                // the next case.
                ASSERT_EQ(widen(FALSE, 1), TRUE);
            } else {
                EXPECT_EQ(status, FALSE);
                EXPECT_EQ(msg(), "%Must narrow at least 1 full line");
                EXPECT_EQ(curbp->flags & BUF_NARROWED, 0);
                EXPECT_EQ(point_line(curwp), 2);
                EXPECT_EQ(curwp->dotpos, 0);
            }
            EXPECT_EQ(text_of(curbp), whole);
            continue;
        }
        ASSERT_EQ(narrow(FALSE, 1), TRUE);
        EXPECT_EQ(msg(), "[Buffer is narrowed]");
        EXPECT_TRUE(curbp->flags & BUF_NARROWED);
        EXPECT_EQ(text_of(curbp), c.kept);
        Line *first = curbp->header->next;
        EXPECT_EQ(curwp->topline, first);
        EXPECT_EQ(curwp->dotline, first);
        EXPECT_EQ(curwp->dotpos, 0);
        // Marks that had not been set are moved as well, so after narrowing every mark of the
        // window is set, on the first visible line.
        for (int i = 0; i < MARKCOUNT; ++i) {
            EXPECT_EQ(curwp->marklines[i], first);
            EXPECT_EQ(curwp->markpos[i], 0);
        }
        // The circular list holds the narrowed lines only, both ways.
        int forwards = 0, backwards = 0;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            ++forwards;
        for (Line *lp = curbp->header->prev; lp != curbp->header; lp = lp->prev)
            ++backwards;
        // The counts differ if narrowing joined the cut ends in one direction but left an old link
        // in the other.
        EXPECT_EQ(forwards, backwards);
        // Hiding lines is not an edit, so the buffer must not look modified.
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);

        ASSERT_EQ(widen(FALSE, 1), TRUE);
        EXPECT_EQ(msg(), "[Buffer is widened]");
        EXPECT_EQ(curbp->flags & BUF_NARROWED, 0);
        EXPECT_EQ(text_of(curbp), whole);
        // The hidden lines are back in the list, so the buffer must drop its separate pointers to
        // them.
        EXPECT_EQ(curbp->narrowtop, nullptr);
        EXPECT_EQ(curbp->narrowbottom, nullptr);
        backwards = 0;
        for (Line *lp = curbp->header->prev; lp != curbp->header; lp = lp->prev)
            ++backwards;
        EXPECT_EQ(backwards, 8);
    }
}

TEST_F(NarrowTest, WidenRestoresTextAndPoint) {
    set_point(3, 2);
    set_mark(6, 0);
    ASSERT_EQ(narrow(FALSE, 1), TRUE);   // lines 3 to 5
    // The point inside the narrowed text stays where it is.
    set_point(2, 3);
    ASSERT_EQ(widen(FALSE, 1), TRUE);
    EXPECT_EQ(point_line(curwp), 4);
    EXPECT_EQ(curwp->dotpos, 3);
    EXPECT_EQ(text_of(curbp), eight_lines());

    // The point and marks at the end of the narrowed text go to the start
    // of the lines that were hidden below it.
    set_point(3, 2);
    set_mark(6, 0);
    ASSERT_EQ(narrow(FALSE, 1), TRUE);
    set_point(4, 0);   // the header
    curwp->marklines[5] = curbp->header;
    ASSERT_EQ(widen(FALSE, 1), TRUE);
    EXPECT_EQ(point_line(curwp), 6);
    EXPECT_EQ(lineno(curwp->marklines[5]), 6);
    // Mark 0 still has the place that narrowing gave it, the first line of the narrowed part.
    EXPECT_EQ(lineno(curwp->marklines[0]), 3);
}

TEST_F(NarrowTest, Refusals) {
    EXPECT_EQ(widen(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%This buffer is not narrowed");
    EXPECT_EQ(narrow(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "No mark set in this window");
    set_point(2, 0);
    set_mark(4, 0);
    ASSERT_EQ(narrow(FALSE, 1), TRUE);
    // This would be a proper region of one full line, so the refusal can only come from the buffer
    // being narrowed already.
    set_mark(2, 0);
    EXPECT_EQ(narrow(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%This buffer is already narrowed");
    EXPECT_EQ(text_of(curbp), "line2\nline3\n");
}

// Every command sees only the narrowed lines; the hidden ones survive
// anything done to the narrowed text.
TEST_F(NarrowTest, CommandsStayInsideTheNarrowedPart) {
    set_point(3, 0);
    set_mark(6, 0);
    ASSERT_EQ(narrow(FALSE, 1), TRUE);   // lines 3 to 5
    EXPECT_EQ(gotoline(TRUE, 1), TRUE);
    EXPECT_EQ(lineno(curwp->dotline), 1);
    EXPECT_STREQ(getctext(), "line3");
    EXPECT_EQ(backline(TRUE, 5), FALSE);
    EXPECT_STREQ(getctext(), "line3");
    EXPECT_EQ(backchar(FALSE, 1), FALSE);
    // A backward delete here would join "line3" to the hidden "line2"; the start of the narrowed
    // part has to act as the start of the buffer.
    EXPECT_EQ(ldelete(-1, FALSE), FALSE);
    // Moving fewer lines than asked still counts as success, unlike forwchar, which returns FALSE
    // when it falls short. Only a start at the very end fails.
    EXPECT_EQ(forwline(TRUE, 10), TRUE);   // stops at the end of the narrowed text
    EXPECT_EQ(curwp->dotline, curbp->header);
    EXPECT_EQ(forwline(TRUE, 1), FALSE);
    EXPECT_EQ(forwchar(FALSE, 1), FALSE);
    EXPECT_EQ(ldelete(1, FALSE), FALSE);

    // Kill all of the narrowed text, then add a line.
    set_point(1, 0);
    set_mark(4, 0);
    lastflag = 0;
    ASSERT_EQ(run_cmd(killregion), TRUE);
    EXPECT_EQ(text_of(curbp), "");
    // With no line left, the insertion has to make a new one. After widening it must sit between
    // "line2" and "line6".
    ASSERT_EQ(linsert(1, 'N'), TRUE);
    EXPECT_EQ(text_of(curbp), "N\n");
    ASSERT_EQ(widen(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "line1\nline2\nN\nline6\nline7\nline8\n");
    // The kill yanked back restores the original.
    set_point(3, 0);
    ASSERT_EQ(ldelete(1, FALSE), TRUE);
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "line1\nline2\nline3\nline4\nline5\n\nline6\nline7\nline8\n");
}

TEST_F(NarrowTest, EveryWindowOfTheBufferMoves) {
    Window *below = add_window();
    // These pointers are set to lines that the narrowing will hide, to show that each window is
    // moved off them.
    below->dotline = line_at(8);
    below->topline = line_at(7);
    below->marklines[2] = line_at(1);
    // A second screen on the same buffer: its window is not in the current window list, yet it has
    // to be moved as well.
    Screen *sp = init_screen("second", curbp);
    ASSERT_NE(sp, nullptr);
    Window *elsewhere = sp->windows;
    elsewhere->dotline = line_at(2);
    // A window on another buffer is left alone.
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_EQ(addline(other, "o"), TRUE);
    Screen *osp = init_screen("third", other);
    ASSERT_NE(osp, nullptr);
    Window *otherwin = osp->windows;
    otherwin->dotline = other->header->next;

    set_point(4, 1);
    set_mark(6, 3);
    for (Window *wp : {curwp, below, elsewhere})
        wp->flags = 0;
    ASSERT_EQ(narrow(FALSE, 1), TRUE);
    Line *first = curbp->header->next;
    for (Window *wp : {curwp, below, elsewhere}) {
        EXPECT_EQ(wp->topline, first);
        EXPECT_EQ(wp->dotline, first);
        EXPECT_EQ(wp->marklines[2], first);
        EXPECT_TRUE(wp->flags & WIN_HARD);
        EXPECT_TRUE(wp->flags & WIN_MODE);
    }
    EXPECT_EQ(otherwin->dotline, other->header->next);
    EXPECT_EQ(otherwin->marklines[0], nullptr);

    // Widening leaves the other windows' points where they are: at the end
    // of the narrowed text they are at the end of the whole buffer.
    below->dotline = curbp->header;
    elsewhere->flags = 0;
    ASSERT_EQ(widen(FALSE, 1), TRUE);
    EXPECT_EQ(below->dotline, curbp->header);
    EXPECT_EQ(lineno(elsewhere->dotline), 4);
    EXPECT_TRUE(elsewhere->flags & WIN_HARD);
    EXPECT_EQ(text_of(curbp), eight_lines());
}

TEST_F(NarrowTest, NarrowAndWidenThroughTheKeys) {
    set_point(2, 1);
    set_mark(5, 1);
    feed("\x18<");    // ^X< narrow-to-region
    feed("X");
    feed("\x18>");    // ^X> widen-from-region
    run_loop();
    EXPECT_EQ(text_of(curbp), "line1\nXline2\nline3\nline4\nline5\nline6\nline7\nline8\n");
    EXPECT_EQ(curbp->flags & BUF_NARROWED, 0);
    EXPECT_EQ(msg(), "[Buffer is widened]");
}

}  // namespace
