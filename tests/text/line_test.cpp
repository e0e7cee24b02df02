// The line primitives: capacities, the adjustment of points, marks and top
// lines in every window, and refusals (VIEW mode, memory, line length) that
// leave the text and every window exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"
#include "edit/basic.h"

using namespace headless;

namespace {

Line *nthline(int n) {
    Line *lp = curbp->header->next;
    while (--n > 0)
        lp = lp->next;
    return lp;
}

void setpoint(Window *wp, int line, int pos) {
    wp->dotline = nthline(line);
    wp->dotpos = pos;
}

class LineTest : public EditorTest {};

}  // namespace

TEST_F(LineTest, CapacityGrowsInSixteens) {
    ASSERT_EQ(linsert(5, 'x'), TRUE);   // empty buffer: a new first line
    EXPECT_EQ(text_of(curbp), "xxxxx\n");
    EXPECT_EQ(lcapacity(curwp->dotline), 16);
    EXPECT_EQ(curwp->dotpos, 5);
    ASSERT_EQ(linsert(11, 'y'), TRUE);  // exactly fills it
    EXPECT_EQ(lcapacity(curwp->dotline), 16);
    ASSERT_EQ(linsert(1, 'z'), TRUE);
    EXPECT_EQ(lcapacity(curwp->dotline), 32);

    // A line split at offset 0 has capacity 0; 20 characters make it 32.
    set_text("abc\n");
    ASSERT_EQ(lnewline(), TRUE);
    Line *empty = curbp->header->next;
    ASSERT_EQ(lcapacity(empty), 0);
    curwp->dotline = empty;
    curwp->dotpos = 0;
    ASSERT_EQ(linsert(20, 'q'), TRUE);
    EXPECT_EQ(lcapacity(curwp->dotline), 32);
    EXPECT_EQ(text_of(curbp), std::string(20, 'q') + "\nabc\n");
}

TEST_F(LineTest, InsertKeepsOtherWindowsInFrontOrBehind) {
    set_text("abcdef\nsecond\n");
    Window *w2 = add_window();
    Window *w3 = add_window();
    setpoint(curwp, 1, 3);
    setpoint(w2, 1, 3);   // at the insertion offset: stays in front
    setpoint(w3, 1, 5);   // after it: moves with the text
    w3->marklines[2] = nthline(1);
    w3->markpos[2] = 3;   // a mark at the offset stays too
    w2->marklines[0] = nthline(1);
    w2->markpos[0] = 6;
    ASSERT_EQ(linsert(20, '-'), TRUE);   // reallocates the line
    EXPECT_EQ(text_of(curbp), "abc" + std::string(20, '-') + "def\nsecond\n");
    EXPECT_EQ(curwp->dotpos, 23);
    EXPECT_EQ(w2->dotpos, 3);
    EXPECT_EQ(w3->dotpos, 25);
    EXPECT_EQ(w3->markpos[2], 3);
    EXPECT_EQ(w2->markpos[0], 26);
    for (Window *wp : {curwp, w2, w3})
        EXPECT_EQ(wp->dotline, curbp->header->next);
    EXPECT_EQ(w2->topline, curbp->header->next);   // followed the reallocation
    expect_windows_consistent();
    for (Window *wp : {curwp, w2, w3})
        EXPECT_TRUE(wp->flags & WIN_HARD);   // shown in 3 windows
}

TEST_F(LineTest, SplitAndBreakAtTheEnds) {
    set_text("abc\n");
    Window *w2 = add_window();
    setpoint(w2, 1, 2);
    ASSERT_EQ(lnewline(), TRUE);   // at offset 0: an empty line above
    EXPECT_EQ(text_of(curbp), "\nabc\n");
    EXPECT_EQ(curwp->dotline, nthline(2));
    EXPECT_EQ(curwp->dotpos, 0);
    EXPECT_EQ(w2->dotline, nthline(2));
    EXPECT_EQ(w2->dotpos, 2);

    setpoint(curwp, 2, 1);   // a|bc, other window at 2 follows the second half
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(text_of(curbp), "\na\nbc\n");
    EXPECT_EQ(w2->dotline, nthline(3));
    EXPECT_EQ(w2->dotpos, 1);

    curwp->dotline = curbp->header;   // end of the buffer
    curwp->dotpos = 0;
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(text_of(curbp), "\na\nbc\n\n");
    EXPECT_EQ(curwp->dotline, curbp->header);
    expect_windows_consistent();
}

TEST_F(LineTest, JoiningTheLastLine) {
    set_text("abc\n\n");
    Window *w2 = add_window();
    setpoint(w2, 2, 0);
    setpoint(curwp, 2, 0);
    ASSERT_EQ(ldelnewline(), TRUE);   // the empty last line goes
    EXPECT_EQ(text_of(curbp), "abc\n");
    EXPECT_EQ(w2->dotline, curbp->header);
    setpoint(curwp, 1, 3);
    ASSERT_EQ(ldelnewline(), TRUE);   // nothing follows a non-empty last line
    EXPECT_EQ(text_of(curbp), "abc\n");
    expect_windows_consistent();
}

TEST_F(LineTest, JoinMovesPointsOfTheSecondLine) {
    // The first line either has room for the second (joined in place) or not
    // (a new line of exactly the joined length).
    for (bool room_left : {true, false}) {
        SCOPED_TRACE(room_left);
        set_text("ab\ncdef\nz\n");
        if (room_left) {
            setpoint(curwp, 1, 2);
            ASSERT_EQ(linsert(1, 'X'), TRUE);   // grows line 1 to capacity 16
            ASSERT_EQ(ldelete(-1, FALSE), TRUE);
        }
        Window *w2 = add_window();
        setpoint(w2, 2, 3);
        w2->topline = nthline(2);
        w2->marklines[1] = nthline(1);
        w2->markpos[1] = 1;
        setpoint(curwp, 1, 2);
        ASSERT_EQ(ldelnewline(), TRUE);
        EXPECT_EQ(text_of(curbp), "abcdef\nz\n");
        EXPECT_EQ(w2->dotline, nthline(1));
        EXPECT_EQ(w2->dotpos, 5);
        EXPECT_EQ(w2->topline, nthline(1));
        EXPECT_EQ(w2->marklines[1], nthline(1));
        EXPECT_EQ(w2->markpos[1], 1);
        EXPECT_EQ(lcapacity(nthline(1)), room_left ? 16 : 6);
        expect_windows_consistent();
        // Drop the extra window for the next round.
        wheadp->next = nullptr;
        wheadp->rows = 22;
        --curbp->windows;
        std::free(w2);
    }
}

TEST_F(LineTest, DeleteAdjustsOtherWindows) {
    struct Case {
        long n;           // characters to delete from (1, 6) or (1, 2)
        int start;        // point offset in "abcdef"
        int other;        // another window's offset
        const char *after;
        int other_after;
    };
    const Case cases[] = {
        {-3, 6, 5, "abc\nxyz\n", 3},   // inside the removed span
        {-3, 6, 6, "abc\nxyz\n", 3},   // at the end
        {-3, 6, 2, "abc\nxyz\n", 2},   // before it
        {2, 2, 3, "abef\nxyz\n", 2},   // forwards: inside
        {2, 2, 5, "abef\nxyz\n", 3},   // forwards: after
        {5, 2, 1, "abxyz\n", 1},       // forwards across the line end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.other);
        set_text("abcdef\nxyz\n");
        Window *w2 = add_window();
        setpoint(curwp, 1, c.start);
        setpoint(w2, 1, c.other);
        ASSERT_EQ(ldelete(c.n, FALSE), TRUE);
        EXPECT_EQ(text_of(curbp), c.after);
        EXPECT_EQ(w2->dotpos, c.other_after);
        EXPECT_EQ(curwp->dotpos, c.n < 0 ? c.start + c.n : c.start);
        expect_windows_consistent();
        wheadp->next = nullptr;
        --curbp->windows;
        std::free(w2);
    }
}

TEST_F(LineTest, DeleteStopsAtTheEnds) {
    set_text("ab\n");
    setpoint(curwp, 1, 1);
    EXPECT_EQ(ldelete(-5, FALSE), FALSE);   // start of buffer: what went stays gone
    EXPECT_EQ(text_of(curbp), "b\n");
    // From the end of the last line nothing changes and the result is TRUE
    // until the point reaches the end of the buffer.
    setpoint(curwp, 1, 1);
    EXPECT_EQ(ldelete(1, FALSE), TRUE);
    EXPECT_EQ(text_of(curbp), "b\n");
    curwp->dotline = curbp->header;
    curwp->dotpos = 0;
    EXPECT_EQ(ldelete(1, FALSE), FALSE);
}

TEST_F(LineTest, FreeingALineMovesEveryPointer) {
    set_text("one\ntwo\nthree\n");
    Window *w2 = add_window();
    setpoint(w2, 2, 2);
    w2->topline = nthline(2);
    w2->marklines[5] = nthline(2);
    w2->markpos[5] = 3;
    // A buffer that no window shows keeps its saved positions on its own
    // lines; they move too when one of its lines goes.
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(addline(other, "x"), TRUE);
    ASSERT_EQ(addline(other, "y"), TRUE);
    other->dotline = other->header->next;
    other->dotpos = 1;
    other->marklines[0] = other->header->next;
    lfree(other->header->next);
    EXPECT_EQ(other->dotline, other->header->next);
    EXPECT_EQ(other->dotpos, 0);
    EXPECT_EQ(other->marklines[0], other->header->next);

    Line *second = nthline(2);
    Line *third = nthline(3);
    lfree(second);
    EXPECT_EQ(text_of(curbp), "one\nthree\n");
    EXPECT_EQ(w2->dotline, third);
    EXPECT_EQ(w2->dotpos, 0);
    EXPECT_EQ(w2->topline, third);
    EXPECT_EQ(w2->marklines[5], third);
    EXPECT_EQ(w2->markpos[5], 0);
}

TEST_F(LineTest, OverwriteAndTabs) {
    struct Case { const char *text; int pos; int tabs; const char *after; };
    const Case cases[] = {
        {"\tx", 0, 8, "a\tx"},                // the tab absorbs the character
        {"1234567\tx", 7, 8, "1234567ax"},    // the tab's last column: replaced
        {"abc", 1, 8, "aac"},                  // plain replacement
        {"\tx", 0, 0, "ax"},                   // no tab stops: replaced
        {"ab", 2, 8, "aba"},                   // at the end of the line: inserted
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.after);
        set_text(std::string(c.text) + "\n");
        tabsize = c.tabs;
        setpoint(curwp, 1, c.pos);
        ASSERT_EQ(lowrite('a'), TRUE);
        EXPECT_EQ(text_of(curbp), std::string(c.after) + "\n");
    }
    tabsize = 8;
    set_text("abc\n");
    ASSERT_EQ(lover("x\ry"), TRUE);   // 13 breaks the line
    EXPECT_EQ(text_of(curbp), "x\nyc\n");
}

TEST_F(LineTest, StringsAndLineCopies) {
    set_text("");
    ASSERT_EQ(linstr("ab\rcd"), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\ncd\n");
    EXPECT_EQ(linstr(nullptr), TRUE);
    EXPECT_EQ(linstr(""), TRUE);
    set_text(std::string(300, 'w') + "\n");
    EXPECT_EQ(std::string(getctext()), std::string(127, 'w'));
    Buffer *list = bfind("[list]", TRUE, BUF_INVISIBLE);
    ASSERT_EQ(addline(list, "first"), TRUE);
    ASSERT_EQ(addline(list, ""), TRUE);
    EXPECT_EQ(text_of(list), "first\n\n");
    EXPECT_EQ(list->dotline, list->header->next);
    EXPECT_EQ(list->flags & BUF_CHANGED, 0);
}

TEST_F(LineTest, ViewModeRefusesEveryChange) {
    set_text("abc\ndef\n");
    curbp->modes |= MODE_VIEW;
    setpoint(curwp, 1, 1);
    struct Case { const char *name; int (*op)(); };
    const Case cases[] = {
        {"linsert", [] { return linsert(1, 'x'); }},
        {"linstr", [] { return linstr("xy"); }},
        {"lnewline", [] { return lnewline(); }},
        {"ldelete", [] { return ldelete(1, FALSE); }},
        {"ldelete back", [] { return ldelete(-1, FALSE); }},
        {"ldelnewline", [] { return ldelnewline(); }},
        {"lowrite", [] { return lowrite('x'); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lastmesg.fill('\0');
        const int beeps = rec.beeps;
        EXPECT_EQ(c.op(), FALSE);
        EXPECT_STREQ(lastmesg.data(), "[Key illegal in VIEW mode]");
        EXPECT_EQ(rec.beeps, beeps + 1);
        EXPECT_EQ(text_of(curbp), "abc\ndef\n");
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    }
}

TEST_F(LineTest, LineLengthLimitRefusesWithoutWrapping) {
    set_text("abc\n");
    Line *lp = curbp->header->next;
    // Only the count is consulted before the refusal; the text is untouched.
    const int32_t real = lp->length;
    lp->length = MAXLINE - 1;
    EXPECT_EQ(linsert(2, 'x'), FALSE);
    EXPECT_STREQ(lastmesg.data(), "%Line too long");
    EXPECT_EQ(lp->length, MAXLINE - 1);
    lp->length = real;
    EXPECT_EQ(text_of(curbp), "abc\n");
    EXPECT_EQ(linsert(-1, 'x'), FALSE);
    EXPECT_EQ(linsert(0, 'x'), TRUE);
}

// Every primitive that allocates: fail the first allocation, then the
// second..., until it succeeds; after each failure nothing has changed.
TEST_F(LineTest, OutOfMemoryLeavesEverythingUnchanged) {
    struct Case {
        const char *name;
        const char *text;
        int line, pos;
        int (*op)();
        const char *after;
        const char *message = "%Out of memory";
    };
    const Case cases[] = {
        {"insert growing a line", "abcdefghijklmnop\n", 1, 4, [] { return linsert(1, 'x'); },
         "abcdxefghijklmnop\n"},
        {"insert at the end", "ab\n", 2, 0, [] { return linsert(3, 'x'); }, "ab\nxxx\n"},
        {"split", "abcdef\n", 1, 3, [] { return lnewline(); }, "abc\ndef\n"},
        {"join", "abcdefghijklmnop\nqrstuvwxyz\n", 1, 16, [] { return ldelnewline(); },
         "abcdefghijklmnopqrstuvwxyz\n"},
        {"string", "ab\n", 1, 1, [] { return linstr("1234567890123456789\r"); },
         "a1234567890123456789\nb\n", "%Can not insert string"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (long fail = 1;; ++fail) {
            SCOPED_TRACE(fail);
            set_text(c.text);
            Window *w2 = add_window();
            const int line = c.line == 2 ? 0 : c.line;
            if (line == 0) {
                curwp->dotline = curbp->header;
                curwp->dotpos = 0;
            } else {
                setpoint(curwp, line, c.pos);
            }
            setpoint(w2, 1, 1);
            lastmesg.fill('\0');
            alloc_fail_countdown = fail;
            const int status = c.op();
            const bool failed = alloc_fail_countdown == 0;
            alloc_fail_countdown = 0;
            expect_windows_consistent();
            wheadp->next = nullptr;
            --curbp->windows;
            std::free(w2);
            if (!failed) {
                EXPECT_EQ(status, TRUE);
                EXPECT_EQ(text_of(curbp), c.after);
                break;
            }
            EXPECT_EQ(status, FALSE);
            EXPECT_STREQ(lastmesg.data(), c.message);
            // A string stops at the failing character; what went in stays.
            if (std::string(c.name) != "string") {
                EXPECT_EQ(text_of(curbp), c.text);
            }
            ASSERT_LT(fail, 100);
        }
    }
}

TEST_F(LineTest, BufferCreationOutOfMemory) {
    for (long fail = 1; fail <= 2; ++fail) {
        alloc_fail_countdown = fail;
        EXPECT_EQ(bfind("newbuf", TRUE, 0), nullptr);
        alloc_fail_countdown = 0;
        EXPECT_EQ(bfind("newbuf", FALSE, 0), nullptr);
    }
    Buffer *bp = bfind("newbuf", TRUE, 0);
    ASSERT_NE(bp, nullptr);
    // The list stays in name order.
    std::string names;
    for (Buffer *b = bheadp; b != nullptr; b = b->next)
        names += std::string(b->name.data()) + " ";
    EXPECT_EQ(names, "[Buffers] [Screens] [Undos] main newbuf ");
}

namespace {

TEST_F(LineTest, PutctextReplacesTheLineAndRestsAtItsStart) {
    set_text("first\nsecond line\nthird\n");
    setpoint(curwp, 2, 4);
    // A line motion just before leaves a goal column behind.
    lastflag = CMD_LINEMOVE;
    curgoal = 7;
    ASSERT_EQ(putctext("new"), TRUE);
    EXPECT_EQ(text_of(curbp), "first\nnew\nthird\n");
    EXPECT_EQ(point_line(curwp), 2);
    EXPECT_EQ(curwp->dotpos, 0);
}

}  // namespace

namespace {

// Lines carved from shared blocks behave like any other line, and their
// block goes back once the last of them is freed.
TEST_F(LineTest, PackedLinesEditAndGiveTheirBlockBack) {
    set_text("");
    ASSERT_EQ(packed_blocks(), 0);
    for (const char *s : {"alpha", "beta", "gamma"}) {
        Line *lp = lalloc_packed(static_cast<int32_t>(std::strlen(s)));
        ASSERT_NE(lp, nullptr);
        std::memcpy(lp->text(), s, std::strlen(s));
        lp->next = curbp->header;
        lp->prev = curbp->header->prev;
        curbp->header->prev->next = lp;
        curbp->header->prev = lp;
    }
    curwp->dotline = curwp->topline = curbp->header->next;
    EXPECT_EQ(packed_blocks(), 1);
    setpoint(curwp, 1, 5);
    ASSERT_EQ(linsert(3, '!'), TRUE);   // grows out of its block
    setpoint(curwp, 2, 4);
    ASSERT_EQ(ldelnewline(), TRUE);      // "beta" + "gamma"
    EXPECT_EQ(text_of(curbp), "alpha!!!\nbetagamma\n");
    EXPECT_EQ(packed_blocks(), 0);       // every packed line was replaced
    setpoint(curwp, 1, 0);
    ASSERT_EQ(ldelete(3, FALSE), TRUE);
    EXPECT_EQ(text_of(curbp), "ha!!!\nbetagamma\n");
    expect_windows_consistent();
}

// A packed line costs its 20-byte record and its text, nothing more: lines
// of 44 characters take 64 bytes each, so a block of 2 MiB (less its own
// 24-byte header) holds 32767 of them and the next one starts a block. A
// packed line can hold no more than its length; a block that cannot be had
// is "%Out of memory" with nothing changed.
TEST_F(LineTest, PackedLinesCostTheirRecordAndTextOnly) {
    set_text("");
    ASSERT_EQ(sizeof(Line), 20u);
    std::vector<Line *> lines;
    for (int i = 0; i < 32767; ++i) {
        Line *lp = lalloc_packed(44);
        ASSERT_NE(lp, nullptr);
        std::memset(lp->text(), 'a' + i % 26, 44);
        lines.push_back(lp);
    }
    EXPECT_EQ(packed_blocks(), 1);
    EXPECT_EQ(lcapacity(lines.back()), 44);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(reinterpret_cast<char *>(lines[i]) - reinterpret_cast<char *>(lines[i - 1]), 64);
    lastmesg.fill('\0');
    alloc_fail_countdown = 1;
    EXPECT_EQ(lalloc_packed(44), nullptr);
    alloc_fail_countdown = 0;
    EXPECT_STREQ(lastmesg.data(), "%Out of memory");
    EXPECT_EQ(packed_blocks(), 1);
    Line *next = lalloc_packed(44);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(packed_blocks(), 2);
    // Every line kept its text up to the end of its block.
    for (std::size_t i = 0; i < lines.size(); i += 997)
        ASSERT_EQ(std::string(lines[i]->text(), 44), std::string(44, static_cast<char>('a' + i % 26)));
    ASSERT_EQ(std::string(lines.back()->text(), 44), std::string(44, static_cast<char>('a' + 32766 % 26)));
    for (Line *lp : lines)
        lrelease(lp);
    EXPECT_EQ(packed_blocks(), 1);
    lrelease(next);
    EXPECT_EQ(packed_blocks(), 0);
}

TEST_F(LineTest, PackedBlockStaysWhileOneOfItsLinesLives) {
    set_text("");
    Line *a = lalloc_packed(1);
    Line *b = lalloc_packed(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(packed_blocks(), 1);
    lrelease(a);
    EXPECT_EQ(packed_blocks(), 1);
    lrelease(b);
    EXPECT_EQ(packed_blocks(), 0);
    // A line too large for a block is allocated on its own.
    Line *big = lalloc_packed(1 << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(packed_blocks(), 0);
    lrelease(big);
}

}  // namespace

// ---- Replacing characters inside a line ----

namespace {

TEST_F(LineTest, ReplaceInsideALineMovesOtherPointsAsADeletionAndInsertion) {
    struct Case {
        const char *what;
        int pos, dlength;
        const char *with;
        const char *after;
        int other;         // another window's point on the line, before
        int other_after;
        int mark;          // a mark on the line, before
        int mark_after;
    };
    // The line is "abcdefgh"; the point ends after the new characters.
    const Case cases[] = {
        {"same length", 2, 3, "XYZ", "abXYZfgh", 6, 6, 2, 2},
        {"shorter", 2, 3, "X", "abXfgh", 6, 4, 3, 2},      // inside: to the start
        {"longer", 2, 3, "WXYZ", "abWXYZfgh", 5, 2, 8, 9},  // at the end: to the start
        {"nothing taken", 8, 0, "++", "abcdefgh++", 8, 8, 8, 8},   // stays in front
        {"nothing put", 0, 8, "", "", 4, 0, 8, 0},
        {"empty match at a mark", 3, 0, "-", "abc-defgh", 3, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("first\nabcdefgh\nlast\n");
        Window *w2 = add_window();
        setpoint(w2, 2, c.other);
        setpoint(curwp, 2, c.pos);
        curwp->marklines[3] = curwp->dotline;
        curwp->markpos[3] = c.mark;
        const int32_t before_capacity = lcapacity(curwp->dotline);
        ASSERT_EQ(lreplace(c.dlength, c.with, static_cast<int32_t>(std::strlen(c.with))), TRUE);
        EXPECT_EQ(text_of(curbp), std::string("first\n") + c.after + "\nlast\n");
        EXPECT_EQ(curwp->dotline, nthline(2));
        EXPECT_EQ(curwp->dotpos, c.pos + static_cast<int>(std::strlen(c.with)));
        EXPECT_EQ(w2->dotline, nthline(2));
        EXPECT_EQ(w2->dotpos, c.other_after);
        EXPECT_EQ(curwp->marklines[3], nthline(2));
        EXPECT_EQ(curwp->markpos[3], c.mark_after);
        // A line grows only when the new text does not fit in it.
        if (nthline(2)->length <= before_capacity) {
            EXPECT_EQ(lcapacity(nthline(2)), before_capacity);
        }
        expect_windows_consistent();
        wheadp->next = nullptr;
        --curbp->windows;
        std::free(w2);
    }
}

TEST_F(LineTest, ReplaceInsideALineIsRefusedWhole) {
    struct Case {
        const char *what;
        int line, pos, dlength;
        long fail_room, fail_undo;   // countdowns
        uint32_t modes;
        const char *message;
    };
    const Case cases[] = {
        {"past the line end", 1, 2, 2, 0, 0, 0, ""},
        {"at the end of the buffer", 0, 0, 0, 0, 0, 0, ""},
        {"VIEW mode", 1, 0, 1, 0, 0, MODE_VIEW, "[Key illegal in VIEW mode]"},
        {"no memory for the grown line", 1, 0, 1, 1, 0, 0, "%Out of memory"},
        {"no memory for the record", 1, 0, 1, 0, 1, 0, "%Out of memory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("abc\n");
        undo_zot(curbp);
        if (c.line == 0)
            curwp->dotline = curbp->header;
        else
            setpoint(curwp, c.line, c.pos);
        curwp->dotpos = c.pos;
        curbp->modes |= c.modes;
        lastmesg.fill('\0');
        alloc_fail_countdown = c.fail_room;
        undo_fail_countdown = c.fail_undo;
        EXPECT_EQ(lreplace(c.dlength, "longer text", 11), FALSE);
        alloc_fail_countdown = 0;
        undo_fail_countdown = 0;
        curbp->modes &= ~c.modes;
        EXPECT_EQ(text_of(curbp), "abc\n");
        EXPECT_EQ(curbp->undolist, nullptr);
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
        EXPECT_STREQ(lastmesg.data(), c.message);
        expect_windows_consistent();
    }
}

}  // namespace
