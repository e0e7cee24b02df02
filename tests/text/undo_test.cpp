// The undo log: what typing and commands log, how "undo" replays a command's
// worth at a time, the listing, memory recovery in the allocator, and a long
// random session undone back to its start.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "display/window.h"
#include "edit/word.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;

namespace {

constexpr int UNDO_KEY = KCONTROL | '_';
constexpr int FORWARD_KEY = KCONTROL | 'F';
constexpr int LIST_KEY = KCTLX | 'U';
constexpr int DELETE_UNDOS_KEY = KMETA | KCONTROL | 'U';
// Fixture commands on spare keys, standing in for the editing commands.
constexpr int BREAK_KEY = KFUNC | 'n';   // a line break at the point
constexpr int KILLF_KEY = KFUNC | 'k';   // remember the point, delete n forwards
constexpr int KILLB_KEY = KFUNC | 'h';   // remember the point, delete n backwards

int breakline(int, int n) {
    for (int i = 0; i < n; ++i)
        if (lnewline() != TRUE)
            return FALSE;
    return TRUE;
}

// Like the kill commands: the point is logged before the text goes.
int killforward(int, int n) {
    undo_insert(UNDO_CPOS, 0);
    return ldelete(n, FALSE);
}

int killbackward(int, int n) {
    undo_insert(UNDO_CPOS, 0);
    return ldelete(-n, FALSE);
}

void bind(int code, CmdFn fn) {
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_EMPTY) {
            kb = KeyBinding{static_cast<int16_t>(code), KB_COMMAND, fn, nullptr};
            return;
        }
    FAIL() << "no free binding slot";
}

Line *nthline(int n) {
    Line *lp = curbp->header->next;
    while (--n > 0)
        lp = lp->next;
    return lp;
}

void setpoint(int line, int pos) {
    curwp->dotline = nthline(line);
    curwp->dotpos = pos;
}

void codes(const std::vector<int> &c) {
    rec.keys.clear();
    rec.next = 0;
    feed_codes(c);
    run_loop();
}

// Runs the undo key the way the loop does (boundary, then the command) and
// returns the command's status.
int undo_key(int f = FALSE, int n = 1) {
    return execkey(getbind(UNDO_KEY), f, n);
}

struct Rec {
    int kind, lineno, offset;
    long count;
    int ch;
    std::string text;
    bool operator==(const Rec &) const = default;
};

std::vector<Rec> records(const Buffer *bp) {
    std::vector<Rec> v;
    for (UndoRec *up = bp->undolist; up != nullptr; up = up->next)
        v.push_back({up->kind, up->lineno, up->offset, up->count, up->ch,
                     up->kind == UNDO_DSTR ? std::string(up->text(), static_cast<std::size_t>(up->count))
                                           : std::string()});
    return v;
}

std::string msg() { return lastmesg.data(); }

// Every window's pointers lie on lines of its buffer, offsets in range.
void expect_consistent() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next) {
        const Buffer *bp = wp->buffer;
        bool found = false;
        const Line *lp = bp->header;
        do {
            found = found || lp == wp->dotline;
            lp = lp->next;
        } while (lp != bp->header);
        ASSERT_TRUE(found);
        EXPECT_GE(wp->dotpos, 0);
        EXPECT_LE(wp->dotpos, wp->dotline->length);
    }
}

class UndoTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        bind(BREAK_KEY, breakline);
        bind(KILLF_KEY, killforward);
        bind(KILLB_KEY, killbackward);
    }
};

}  // namespace

// ---- What is logged ----

TEST_F(UndoTest, TypingAfterACommandIsOneRecordAndOneUndo) {
    struct Case {
        const char *name, *before;
        uint32_t modes;
        std::vector<int> keys;
        const char *typed;
        int line, pos;   // point after the undo
    };
    const Case cases[] = {
        {"after a motion", "hello\n", 0, {FORWARD_KEY, 'a', 'b', 'c'}, "habcello\n", 1, 1},
        {"empty buffer", "", 0, {FORWARD_KEY, 'a', 'b', 'c'}, "abc\n", 1, 0},
        {"at the end of the text", "x\n", 0, {KCONTROL | 'N', 'a', 'b', 'c'}, "x\nabc\n", 2, 0},
        {"a line break joins the run", "ab\n", 0,
         {FORWARD_KEY, FORWARD_KEY, BREAK_KEY, 'c', 'd'}, "ab\ncd\n", 1, 2},
        {"overwriting", "hello\n", MODE_OVER, {FORWARD_KEY, 'a', 'b', 'c'}, "habco\n", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.before);
        curbp->modes = c.modes;
        codes(c.keys);
        ASSERT_EQ(text_of(curbp), c.typed);
        const std::vector<Rec> log = records(curbp);
        ASSERT_GE(log.size(), 2u);
        if (c.modes == 0) {
            // The run is one INSC record above the command's boundary.
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0].kind, UNDO_INSC);
            EXPECT_EQ(log[0].count, 3);
        }
        // No boundary inside the run.
        for (std::size_t i = 0; i + 1 < log.size(); ++i)
            EXPECT_NE(log[i].kind, UNDO_CMND) << i;
        EXPECT_EQ(log.back().kind, UNDO_CMND);
        codes({UNDO_KEY});
        EXPECT_EQ(text_of(curbp), c.before);
        EXPECT_EQ(point_line(curwp), c.line);
        EXPECT_EQ(curwp->dotpos, c.pos);
        // Nothing is left but the oldest boundary: a second undo fails and
        // changes nothing.
        EXPECT_EQ(undo_key(), FALSE);
        EXPECT_EQ(text_of(curbp), c.before);
    }
}

// A run of typing is one record only while each character follows the one
// before: a command whose last change lies behind the point (a wrap that
// breaks the line above) does not start a run that typing then joins.
TEST_F(UndoTest, TypingAfterAChangeBehindThePointIsItsOwnRecord) {
    constexpr int WRAP_KEY = KFUNC | 'w';
    bind(WRAP_KEY, wrapword);
    struct Case {
        const char *name, *before;
        int line, pos;   // the point before the wrap
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"wrap across the line above", "ab cd\nx\n", 2, 1, {WRAP_KEY, '@'}},
        {"wrap on the line, typing on", "ab cdef\n", 1, 7, {WRAP_KEY, 'g', 'h'}},
        {"break, then type after a motion", "ab\ncd\n", 1, 1, {BREAK_KEY, FORWARD_KEY, 'z'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.before);
        setpoint(c.line, c.pos);
        undo_zot(curbp);
        codes(c.keys);
        ASSERT_NE(text_of(curbp), c.before);
        for (int n = 0; curbp->undolist != nullptr && n < 100; ++n)
            undo_op();
        EXPECT_EQ(text_of(curbp), c.before);
    }
}

TEST_F(UndoTest, BoundariesNeverComeTwice) {
    set_text("abcdef\n");
    codes({FORWARD_KEY, FORWARD_KEY, FORWARD_KEY});
    EXPECT_EQ(curbp->undocount, 1);
    codes({'x', FORWARD_KEY, FORWARD_KEY, 'y', 'z'});
    const std::vector<Rec> log = records(curbp);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ((std::vector<int>{log[0].kind, log[1].kind, log[2].kind, log[3].kind}),
              (std::vector<int>{UNDO_INSC, UNDO_CMND, UNDO_INSC, UNDO_CMND}));
    EXPECT_EQ(log[0].count, 2);
    EXPECT_EQ(log[0].offset, 6);
    EXPECT_EQ(log[2].offset, 3);
}

TEST_F(UndoTest, NothingIsLoggedWhileLoggingIsOff) {
    set_text("abc\n");
    undoflag = FALSE;
    codes({FORWARD_KEY, 'x', BREAK_KEY});
    EXPECT_EQ(curbp->undolist, nullptr);
    EXPECT_EQ(curbp->undocount, 0);
    EXPECT_EQ(undo_key(), FALSE);
    EXPECT_EQ(text_of(curbp), "ax\nbc\n");
}

// ---- Undoing ----

TEST_F(UndoTest, DeletionsComeBackWithThePoint) {
    struct Case {
        const char *name, *before;
        int line, pos;
        int key, n;
        const char *deleted;
    };
    const Case cases[] = {
        {"forwards in a line", "hello world\n", 1, 2, KILLF_KEY, 4, "heworld\n"},
        {"forwards across lines", "ab\ncd\nef\n", 1, 1, KILLF_KEY, 6, "af\n"},
        {"forwards to the end", "ab\ncd\n", 1, 1, KILLF_KEY, 50, "a\n"},
        {"backwards in a line", "hello world\n", 1, 8, KILLB_KEY, 3, "hellorld\n"},
        {"backwards across lines", "ab\ncd\nef\n", 3, 1, KILLB_KEY, 6, "af\n"},
        {"a whole empty line", "ab\n\ncd\n", 2, 0, KILLF_KEY, 1, "ab\ncd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(c.before);
        setpoint(c.line, c.pos);
        // The argument is given with the universal-argument key.
        std::vector<int> k = {KCONTROL | 'U'};
        for (char d : std::to_string(c.n))
            k.push_back(d);
        k.push_back(c.key);
        codes(k);
        ASSERT_EQ(text_of(curbp), c.deleted);
        codes({UNDO_KEY});
        EXPECT_EQ(text_of(curbp), c.before);
        EXPECT_EQ(point_line(curwp), c.line);
        EXPECT_EQ(curwp->dotpos, c.pos);
        expect_consistent();
    }
}

TEST_F(UndoTest, AnArgumentUndoesThatManyCommands) {
    set_text("");
    codes({'a', BREAK_KEY, 'b', BREAK_KEY, 'c', BREAK_KEY, 'd'});
    ASSERT_EQ(text_of(curbp), "a\nb\nc\nd\n");
    EXPECT_EQ(undo_key(TRUE, 3), TRUE);
    EXPECT_EQ(text_of(curbp), "a\n");
    EXPECT_EQ(undo_key(TRUE, 0), FALSE);
    EXPECT_EQ(undo_key(TRUE, -2), FALSE);
    EXPECT_EQ(text_of(curbp), "a\n");
    EXPECT_EQ(undo_key(), TRUE);
    EXPECT_EQ(text_of(curbp), "");
    EXPECT_EQ(undo_key(), FALSE);

    // More steps than there are commands: all of them go, and the command
    // fails because the last steps found nothing.
    codes({'a', BREAK_KEY, 'b'});
    EXPECT_EQ(undo_key(TRUE, 5), FALSE);
    EXPECT_EQ(text_of(curbp), "");

    // Through the keys: universal argument 3, then undo.
    codes({'a', BREAK_KEY, 'b', BREAK_KEY, 'c', BREAK_KEY, 'd', KCONTROL | 'U', '3', UNDO_KEY});
    EXPECT_EQ(text_of(curbp), "a\n");
}

TEST_F(UndoTest, NothingToUndoFailsAndChangesNothing) {
    set_text("abc\n");
    setpoint(1, 2);
    EXPECT_EQ(undo_key(), FALSE);
    EXPECT_EQ(text_of(curbp), "abc\n");
    EXPECT_EQ(curwp->dotpos, 2);

    // "delete-undos" throws the log away.
    codes({'x', BREAK_KEY, 'y', DELETE_UNDOS_KEY});
    EXPECT_EQ(curbp->undocount, 0);
    EXPECT_EQ(undo_key(), FALSE);
    EXPECT_EQ(text_of(curbp), "abx\nyc\n");

    // undo_dump empties every buffer's log.
    codes({'z'});
    Buffer *other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(swbuffer(other), TRUE);
    codes({'q', BREAK_KEY});
    undo_dump();
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        EXPECT_EQ(bp->undolist, nullptr) << bp->name.data();
        EXPECT_EQ(bp->undocount, 0) << bp->name.data();
    }
}

TEST_F(UndoTest, RefusedReplayStopsTheUndo) {
    set_text("abc\n");
    codes({FORWARD_KEY, 'x', 'y'});
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(undo_key(), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(text_of(curbp), "axybc\n");
    // The refused record is gone; the boundary before it stays.
    const std::vector<Rec> log = records(curbp);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, UNDO_CMND);
}

TEST_F(UndoTest, ReplaysEveryKind) {
    // Each record kind, logged by hand the way its commands log it. With no
    // command hook the loop asks for no boundary of its own, so each request
    // here is logged at once.
    cmdhook.kind = KB_EMPTY;
    set_text("abcd\nef\n");
    undo_insert(UNDO_CMND, 0);
    setpoint(1, 1);
    obj = 'b';
    undo_insert(UNDO_REPC, 1, obj);   // case change in place
    nthline(1)->text()[1] = 'B';
    lchange(WIN_EDIT);
    setpoint(1, 4);
    ASSERT_EQ(ldelnewline(), TRUE);   // DELC
    setpoint(1, 0);
    ASSERT_EQ(linstr("x\ry"), TRUE);   // ISTR
    ASSERT_EQ(ldelete(-1, FALSE), TRUE);   // DSTR, backwards
    undo_insert(UNDO_CPOS, 0);
    ASSERT_EQ(text_of(curbp), "x\naBcdef\n");
    EXPECT_EQ(undo_key(), TRUE);
    EXPECT_EQ(text_of(curbp), "abcd\nef\n");
    EXPECT_EQ(records(curbp).size(), 1u);   // the first boundary
    EXPECT_EQ(undo_key(), FALSE);
}

TEST_F(UndoTest, LiteralCarriageReturnsAndNulsComeBackAsCharacters) {
    // A 13 or a NUL inside a line is a character of that line: deleting it
    // and undoing must not split the line or cut the text short.
    set_text("ab\n");
    setpoint(1, 1);
    ASSERT_EQ(linsert(1, LINEBREAK), TRUE);
    ASSERT_EQ(linsert(1, 0), TRUE);
    const std::string before = text_of(curbp);
    ASSERT_EQ(before, std::string("a\r\0b\n", 5));
    codes({KCONTROL | 'U', '3', KILLB_KEY});   // point at 3: deletes "a\r\0"
    ASSERT_EQ(text_of(curbp), "b\n");
    codes({UNDO_KEY});
    EXPECT_EQ(text_of(curbp), before);
    // A character replaced in place by a 13 comes back the same way.
    setpoint(1, 0);
    undo_insert(UNDO_CMND, 0);
    undo_insert(UNDO_REPC, 1, LINEBREAK);
    setpoint(1, 1);
    undo_insert(UNDO_CMND, 0);
    EXPECT_EQ(undo_key(), TRUE);
    EXPECT_EQ(text_of(curbp), std::string("\r\r\0b\n", 5));
}

// ---- The listing ----

TEST_F(UndoTest, ListingLayout) {
    cmdhook.kind = KB_EMPTY;   // every boundary asked for below is logged
    set_text("hello world and more\n0123456789abcdefghi\n0123456789abcdefgh\nxy\n");
    undo_insert(UNDO_CMND, 0);
    ASSERT_EQ(ldelete(20, FALSE), TRUE);
    undo_insert(UNDO_CMND, 0);
    setpoint(2, 0);
    ASSERT_EQ(ldelete(19, FALSE), TRUE);
    setpoint(3, 0);
    ASSERT_EQ(ldelete(18, FALSE), TRUE);
    undo_insert(UNDO_CMND, 0);
    setpoint(4, 2);
    ASSERT_EQ(linsert(1, 'a'), TRUE);
    ASSERT_EQ(lnewline(), TRUE);
    undo_insert(UNDO_CMND, 0);
    setpoint(4, 0);
    undo_insert(UNDO_REPC, 1, 'x');
    nthline(4)->text()[0] = 'X';
    undo_insert(UNDO_CPOS, 0);
    setpoint(4, 1);
    ASSERT_EQ(linstr("pq"), TRUE);
    setpoint(4, 5);
    ASSERT_EQ(ldelnewline(), TRUE);
    ASSERT_EQ(curbp->undocount, 12);

    const char *expected =
        "           Line/Pos  REP   Type  Data\n"
        "           --------  ---   ----  ----\n"
        "     12       4/5      1   DELC  ^M\n"
        "     11       4/1      2   ISTR  \n"
        "     10       4/0      0   CPOS  \n"
        "      9       4/0      1   REPC  x\n"
        "      8       5/0      0   CMND  \n"
        "      7       4/2      2   INSC  a\n"
        "      6       3/0      0   CMND  \n"
        "      5       3/0      18  DSTR  \"0123456789abcdefgh\"\n"
        "      4       2/0      19  DSTR  \"0123456789abcdefghi+\"\n"
        "      3       1/0      0   CMND  \n"
        "      2       1/0      20  DSTR  \"hello world and mor+\"\n"
        "      1       1/0      0   CMND  \n";
    ulistp->flags |= BUF_CHANGED;
    ASSERT_EQ(undolist(), TRUE);
    EXPECT_EQ(text_of(ulistp), expected);
    EXPECT_EQ(ulistp->flags & BUF_CHANGED, 0);

    // Listing again replaces the old listing.
    ASSERT_EQ(undolist(), TRUE);
    EXPECT_EQ(text_of(ulistp), expected);

    // Undoing all of it gives the text back.
    while (curbp->undolist != nullptr)
        ASSERT_EQ(undo_op(), TRUE);
    EXPECT_EQ(text_of(curbp), "hello world and more\n0123456789abcdefghi\n0123456789abcdefgh\nxy\n");
    EXPECT_EQ(undo_op(), FALSE);
}

TEST_F(UndoTest, ListKeyFillsTheListBuffer) {
    set_text("abc\n");
    popflag = FALSE;   // the listing goes into a window, not a pop-up
    codes({FORWARD_KEY, 'x', 'y', 'z', LIST_KEY});
    // The listing names this buffer's records; the key's own boundary is on
    // top.
    EXPECT_EQ(text_of(ulistp),
              "           Line/Pos  REP   Type  Data\n"
              "           --------  ---   ----  ----\n"
              "      3       1/4      0   CMND  \n"
              "      2       1/1      3   INSC  x\n"
              "      1       1/0      0   CMND  \n");
    // An empty log lists the two heading lines only.
    undo_zot(curbp);
    ASSERT_EQ(undolist(), TRUE);
    EXPECT_EQ(text_of(ulistp),
              "           Line/Pos  REP   Type  Data\n"
              "           --------  ---   ----  ----\n");
}

// ---- Memory recovery ----

// A session of commands, each a line break and a word typed after it.
std::vector<std::string> session(int commands) {
    std::vector<std::string> after;   // the text after each command
    after.push_back(text_of(curbp));
    for (int i = 0; i < commands; ++i) {
        std::vector<int> k = {BREAK_KEY};
        for (char ch : "w" + std::to_string(i))
            k.push_back(ch);
        codes(k);
        after.push_back(text_of(curbp));
    }
    return after;
}

TEST_F(UndoTest, ShortMemoryFreesTheOldestRecordsAndTheEditGoesOn) {
    set_text("start\n");
    setpoint(1, 5);
    const std::vector<std::string> after = session(40);
    const std::vector<Rec> before = records(curbp);
    ASSERT_EQ(before.size(), 80u);   // a boundary and one INSC per command

    // The line break needs a line; memory comes back after 4 records, the
    // two oldest commands' worth.
    alloc_fail_until_freed = 4;
    codes({BREAK_KEY, 'e', 'n', 'd'});
    EXPECT_EQ(alloc_fail_until_freed, 0);
    EXPECT_EQ(text_of(curbp), after.back() + "end\n");
    const std::vector<Rec> now = records(curbp);
    ASSERT_EQ(now.size(), 80u - 4u + 2u);
    EXPECT_EQ(now[0].kind, UNDO_INSC);
    EXPECT_EQ(now[1].kind, UNDO_CMND);
    EXPECT_EQ(std::vector<Rec>(now.begin() + 2, now.end()),
              std::vector<Rec>(before.begin(), before.end() - 4));
    EXPECT_EQ(curbp->undocount, static_cast<int32_t>(now.size()));

    // What is left still undoes exactly, back to the text after the second
    // command.
    int steps = 0;
    while (undo_key() == TRUE)
        ++steps;
    EXPECT_EQ(steps, 39);
    EXPECT_EQ(text_of(curbp), after[2]);
}

TEST_F(UndoTest, LeastRecentlyUsedBufferGivesFirst) {
    // "main" has the stamp 0 of start-up; alpha and beta get 1 and 2.
    codes({'m', BREAK_KEY, 'm'});
    Buffer *mainbp = curbp;
    Buffer *alpha = bfind("alpha", TRUE, 0);
    Buffer *beta = bfind("beta", TRUE, 0);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(swbuffer(alpha), TRUE);
    codes({'a', BREAK_KEY, 'b', BREAK_KEY, 'c'});
    ASSERT_EQ(swbuffer(beta), TRUE);
    codes({'x', BREAK_KEY, 'y'});
    ASSERT_GT(beta->lastaccess, alpha->lastaccess);
    ASSERT_GT(alpha->lastaccess, 0);
    const std::vector<Rec> a0 = records(alpha), b0 = records(beta), m0 = records(mainbp);
    const std::size_t na = a0.size(), nb = b0.size(), nm = m0.size();
    ASSERT_GE(na, 3u);
    ASSERT_GE(nb, 2u);
    ASSERT_GE(nm, 2u);

    struct Step {
        std::size_t freed;
        std::size_t alpha, beta, main;   // records left
    };
    const Step steps[] = {
        {na - 1, 1, nb, nm},          // alpha's oldest, down to its newest record
        {2, 0, nb - 1, nm},           // alpha's last, then beta's oldest
        {nb - 1 + nm - 1, 0, 0, 1},   // beta's rest, then main (stamp 0): no one else has any
        {1, 0, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.freed);
        alloc_fail_until_freed = static_cast<long>(s.freed);
        void *p = room(100);
        ASSERT_NE(p, nullptr);
        std::free(p);
        EXPECT_EQ(alloc_fail_until_freed, 0);
        const std::vector<Rec> a = records(alpha), b = records(beta), m = records(mainbp);
        ASSERT_EQ(a.size(), s.alpha);
        ASSERT_EQ(b.size(), s.beta);
        ASSERT_EQ(m.size(), s.main);
        // The ones left are the newest.
        EXPECT_EQ(a, std::vector<Rec>(a0.begin(), a0.begin() + static_cast<long>(s.alpha)));
        EXPECT_EQ(b, std::vector<Rec>(b0.begin(), b0.begin() + static_cast<long>(s.beta)));
        EXPECT_EQ(m, std::vector<Rec>(m0.begin(), m0.begin() + static_cast<long>(s.main)));
        EXPECT_EQ(alpha->undocount, static_cast<int32_t>(s.alpha));
        EXPECT_EQ(beta->undocount, static_cast<int32_t>(s.beta));
    }
    EXPECT_EQ(alpha->lastaccess, 0);   // found empty: passed over from then on

    // Nothing left: room gives up, reroom keeps the old block.
    alloc_fail_until_freed = 1;
    EXPECT_EQ(room(100), nullptr);
    void *p = std::malloc(8);
    EXPECT_EQ(reroom(p, 64), nullptr);
    std::free(p);
    EXPECT_EQ(alloc_fail_until_freed, 1);
    alloc_fail_until_freed = 0;
}

TEST_F(UndoTest, WithNothingToFreeTheEditIsRefused) {
    struct Case {
        const char *name;
        int line, pos;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"line break", 1, 1, {BREAK_KEY}},
        {"typing into a full line", 1, 1, {'x'}},
        {"joining lines", 1, 3, {KILLF_KEY}},
    };
    for (const Case &c : cases) {
        for (bool with_records : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with_records ? ", records to free" : ""));
            set_text("abc\ndef\n");
            if (with_records) {
                setpoint(2, 3);
                codes({FORWARD_KEY, 'g', 'h', BREAK_KEY, 'i'});
            }
            const std::string before = text_of(curbp);
            setpoint(c.line, c.pos);
            lastmesg.fill('\0');
            alloc_fail_until_freed = 1000000;
            codes(c.keys);
            EXPECT_EQ(msg(), "%Out of memory");
            EXPECT_EQ(text_of(curbp), before);
            EXPECT_EQ(point_line(curwp), c.line);
            EXPECT_EQ(curwp->dotpos, c.pos);
            expect_consistent();
            // Every record went to make room; what is logged now undoes
            // nothing that did not happen.
            EXPECT_LE(curbp->undocount, 2);
            alloc_fail_until_freed = 0;
            (void)undo_key();
            EXPECT_EQ(text_of(curbp), before);
            // Memory is back: the edit works and undoes.
            setpoint(c.line, c.pos);
            codes(c.keys);
            EXPECT_NE(text_of(curbp), before);
            EXPECT_EQ(undo_key(), TRUE);
            EXPECT_EQ(text_of(curbp), before);
        }
    }
}

TEST_F(UndoTest, StringInsertionKeepsItsRecordUnderShortMemory) {
    // The string's own record is the only one: recovery must not free it
    // while the insertion still cuts its count.
    set_text("abcdef\n");
    setpoint(1, 3);
    alloc_fail_until_freed = 1;
    EXPECT_EQ(linstr("x\ry"), FALSE);
    EXPECT_EQ(msg(), "%Can not insert string");
    EXPECT_EQ(text_of(curbp), "abcdef\n");
    const std::vector<Rec> log = records(curbp);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, UNDO_ISTR);
    EXPECT_EQ(log[0].count, 0);
    alloc_fail_until_freed = 0;
    EXPECT_EQ(undo_op(), TRUE);
    EXPECT_EQ(text_of(curbp), "abcdef\n");
}

TEST_F(UndoTest, InjectedFailureSkipsRecovery) {
    codes({'a', BREAK_KEY, 'b'});
    const int32_t count = curbp->undocount;
    alloc_fail_countdown = 1;
    EXPECT_EQ(room(10), nullptr);
    EXPECT_EQ(curbp->undocount, count);
    alloc_fail_countdown = 2;
    void *p = room(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reroom(p, 20), nullptr);
    std::free(p);
    EXPECT_EQ(curbp->undocount, count);
}

// ---- A long random session ----

namespace {

const char alphabet[] = "abcXYZ \t.,\r";   // \r here is a literal character

struct Session {
    std::mt19937 rng{20261222};
    std::string trace;   // what the current command did, for failure messages
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    int anychar() {
        const int r = pick(40);
        if (r == 0)
            return 0;   // a NUL inside a line
        return static_cast<unsigned char>(alphabet[r % (sizeof alphabet - 1)]);
    }
    std::string anystring(bool breaks) {
        std::string s;
        for (int i = 1 + pick(6); i > 0; --i)
            s.push_back(breaks && pick(5) == 0 ? '\r' : static_cast<char>('a' + pick(26)));
        return s;
    }
    // Somewhere in the buffer, the end included.
    void anypoint(Window *wp = curwp) {
        int lines = 0;
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            ++lines;
        const int n = pick(lines + 1);
        Line *lp = curbp->header->next;
        for (int i = 0; i < n; ++i)
            lp = lp->next;
        wp->dotline = lp;
        wp->dotpos = lp == curbp->header ? 0 : pick(lp->length + 1);
    }
    void edit(std::size_t size) {
        Line *lp = curwp->dotline;
        const int pos = curwp->dotpos;
        const bool inside = lp != curbp->header && pos < lp->length;
        const int op = pick(size > 3000 ? 4 : 10);
        trace += " op" + std::to_string(op) + "@" + std::to_string(point_line(curwp)) + "/" +
                 std::to_string(pos);
        switch (op) {
        case 0: (void)ldelete(1 + pick(12), FALSE); break;
        case 1: (void)ldelete(-1 - pick(12), FALSE); break;
        case 2: (void)ldelnewline(); break;
        case 3: (void)ldelete(-1, FALSE); break;
        case 4: (void)linsert(1 + pick(3), anychar()); break;
        case 5: (void)linstr(anystring(true).c_str()); break;
        case 6: (void)lnewline(); break;
        case 7:
            if (pick(2) == 0)
                (void)lowrite(anychar());
            else
                (void)lover(anystring(true).c_str());
            break;
        case 8:   // transposition as a deletion and two insertions
            if (inside && pos + 1 < lp->length) {
                const int a = static_cast<unsigned char>(lp->text()[pos]);
                const int b = static_cast<unsigned char>(lp->text()[pos + 1]);
                (void)ldelete(2, FALSE);
                (void)linsert(1, b);
                (void)linsert(1, a);
            }
            break;
        case 9:   // a change in place, as the case commands make it
            if (inside) {
                obj = static_cast<unsigned char>(lp->text()[pos]);
                undo_insert(UNDO_REPC, 1, obj);
                lp->text()[pos] = obj == 'Q' ? 'q' : 'Q';
                lchange(WIN_EDIT);
            }
            break;
        }
    }
};

}  // namespace

TEST_F(UndoTest, RandomEditsUndoStepByStepToEveryEarlierState) {
    set_text("The quick brown fox\njumps over\n\tthe lazy dog\n\n");
    const std::string original = text_of(curbp);
    // A second window on the buffer: its point must follow every change and
    // every replay.
    Window *other = add_window();
    Session s;
    std::vector<std::string> before;   // the text before each group of records
    std::vector<std::string> traces;
    for (int cmd = 0; cmd < 3000; ++cmd) {
        if (cmd % 40 == 0)
            s.anypoint(other);
        s.anypoint();
        const std::string text = text_of(curbp);
        UndoRec *head = curbp->undolist;
        // A bound command: the loop's boundary, then the key's own.
        undo_insert(UNDO_CMND, 0);
        undo_insert(UNDO_CMND, 0);
        s.trace.clear();
        if (curbp->undolist != head) {
            before.push_back(text);
            traces.emplace_back();
        }
        else   // the previous command logged nothing and changed nothing
            ASSERT_EQ(before.empty() ? original : before.back(), text) << "command " << cmd;
        for (int ops = 1 + s.pick(3); ops > 0; --ops)
            s.edit(text.size());
        if (!traces.empty())
            traces.back() += s.trace;
        if (cmd % 250 == 0)
            expect_consistent();
    }
    // A last command that logged nothing leaves a boundary with nothing
    // above it: undo passes over it, as over any motion.
    if (curbp->undolist->kind == UNDO_CMND) {
        before.pop_back();
        traces.pop_back();
    }
    ASSERT_GT(before.size(), 2000u);
    ASSERT_NE(text_of(curbp), original);
    for (std::size_t k = before.size(); k-- > 0;) {
        ASSERT_EQ(undo_key(), TRUE) << "step " << k;
        ASSERT_EQ(text_of(curbp), before[k]) << "step " << k << ":" << traces[k];
    }
    EXPECT_EQ(text_of(curbp), original);
    expect_consistent();
    EXPECT_EQ(undo_key(), FALSE);
    EXPECT_EQ(text_of(curbp), original);
}

// ---- Undo and narrowing ----

namespace {

// The whole text of the current buffer, the lines narrowing hides included.
std::string whole_text() {
    std::string s;
    auto chain = [&](const Line *lp) {
        for (; lp != nullptr; lp = lp->next)
            s += std::string(lp->text(), static_cast<std::size_t>(lp->length)) + "\n";
    };
    chain(curbp->narrowtop);
    s += text_of(curbp);
    chain(curbp->narrowbottom);
    return s;
}

const std::string refusal = "%Cannot undo outside the narrowed lines; widen first";

// narrow-to-region and widen-from-region as the loop runs them: the
// boundaries first.
int as_command(CmdFn fn) {
    undo_insert(UNDO_CMND, 0);
    undo_insert(UNDO_CMND, 0);
    return fn(FALSE, 1);
}

// Narrows to the lines between two random places (which may fail: a region
// inside one line), or widens.
void renarrow(Session &s) {
    if (curbp->flags & BUF_NARROWED) {
        ASSERT_EQ(as_command(widen), TRUE);
        return;
    }
    s.anypoint();
    const Line *lp = curwp->dotline;
    const int32_t pos = curwp->dotpos;
    s.anypoint();
    curwp->marklines[0] = const_cast<Line *>(lp);
    curwp->markpos[0] = pos;
    as_command(narrow);
}

}  // namespace

// Edits made before narrowing, undone while narrowed, change the lines they
// were made in; one whose lines are hidden is refused and stays in the log.
TEST_F(UndoTest, UndoWhileNarrowedPutsBackWhatWasChanged) {
    set_text("one\ntwo\nthree\nfour\nfive\nsix\n");
    struct Case {
        const char *what;
        int line;         // where "X" is typed before narrowing
        int from, upto;   // narrowed to lines from..upto-1
        bool refused;
    };
    const Case cases[] = {
        {"inside, below hidden lines", 5, 3, 6, false},
        {"first line kept", 3, 3, 5, false},
        {"last line kept", 4, 2, 5, false},
        {"above the narrowed lines", 1, 3, 5, true},
        {"below the narrowed lines", 6, 2, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string start = whole_text();
        undo_insert(UNDO_CMND, 0);
        setpoint(c.line, 1);
        codes({'X'});
        const std::string typed = whole_text();
        setpoint(c.from, 0);
        curwp->marklines[0] = nthline(c.upto);
        curwp->markpos[0] = 0;
        ASSERT_EQ(as_command(narrow), TRUE);
        const int status = undo_key();
        EXPECT_EQ(status, c.refused ? FALSE : TRUE);
        EXPECT_EQ(whole_text(), c.refused ? typed : start);
        if (c.refused) {
            EXPECT_EQ(msg(), refusal);
            EXPECT_EQ(undo_key(), FALSE) << "refused again, the record kept";
        }
        ASSERT_EQ(as_command(widen), TRUE);
        if (c.refused) {
            EXPECT_EQ(undo_key(), TRUE);
            EXPECT_EQ(whole_text(), start);
        }
        expect_consistent();
        undo_zot(curbp);
    }
}

// A long random session with narrowing and widening among the edits, undone
// step by step with narrowing and widening among the undos: every undo puts
// back exactly the whole text before its command, or is refused while its
// change lies in hidden lines, and completes after widening.
TEST_F(UndoTest, RandomEditsUndoAcrossNarrowingAndWidening) {
    set_text("a first line\nsecond\n\tthird\nfour\nfive five\nsix\nseven\neight\n");
    const std::string original = whole_text();
    Window *other = add_window();
    Session s;
    std::vector<std::string> before;
    for (int cmd = 0; cmd < 2000; ++cmd) {
        if (cmd % 40 == 0)
            s.anypoint(other);
        const std::string text = whole_text();
        UndoRec *head = curbp->undolist;
        const bool renarrowing = s.pick(12) == 0;
        if (renarrowing) {
            renarrow(s);
        } else {
            s.anypoint();
            undo_insert(UNDO_CMND, 0);
            undo_insert(UNDO_CMND, 0);
        }
        if (curbp->undolist != head)
            before.push_back(text);
        else
            ASSERT_EQ(before.empty() ? original : before.back(), text) << "command " << cmd;
        if (!renarrowing)
            for (int ops = 1 + s.pick(3); ops > 0; --ops)
                s.edit(text.size());
    }
    if (curbp->undolist->kind == UNDO_CMND)
        before.pop_back();
    ASSERT_GT(before.size(), 1000u);
    int refused = 0, narrowed_undos = 0;
    for (std::size_t k = before.size(); k-- > 0;) {
        if (s.pick(5) == 0)
            renarrow(s);
        const bool narrowed = (curbp->flags & BUF_NARROWED) != 0;
        const int status = undo_key();
        if (status != TRUE) {
            ASSERT_TRUE(narrowed) << "step " << k << ": " << msg();
            ASSERT_EQ(msg(), refusal);
            ++refused;
            ASSERT_EQ(as_command(widen), TRUE);
            ASSERT_EQ(undo_key(), TRUE) << "step " << k;
        } else if (narrowed) {
            ++narrowed_undos;
        }
        ASSERT_EQ(whole_text(), before[k]) << "step " << k;
        if (k % 100 == 0)
            expect_consistent();
    }
    EXPECT_EQ(whole_text(), original);
    EXPECT_GT(refused, 10);
    EXPECT_GT(narrowed_undos, 100);
}

// ---- Runs of replacements ----

namespace {

struct Replacement {
    int line, pos, dlength;
    std::string with;
};

// Makes each replacement in turn with the line primitive.
void replace_all(const std::vector<Replacement> &v) {
    for (const Replacement &r : v) {
        setpoint(r.line, r.pos);
        ASSERT_EQ(lreplace(r.dlength, r.with.data(), static_cast<int32_t>(r.with.size())), TRUE);
    }
}

}  // namespace

// Replacements made one after another, anywhere and in any order, share one
// record, whatever the sizes of their numbers and texts, and one undo gives
// the text back exactly; the command before them is undone after it.
TEST_F(UndoTest, ReplacementsInARowAreOneRecordAndOneUndo) {
    const std::string wide(20000, 'w');       // offsets of two and three bytes
    const std::string huge(70000, 'h');       // a text larger than any block
    std::string many;                         // enough entries for many blocks
    for (int i = 0; i < 3000; ++i)
        many += "ab\r";                       // a literal 13 is a character
    struct Case {
        const char *what;
        std::string text;
        std::vector<Replacement> run;
    };
    std::vector<Replacement> all_of_many;
    for (int i = 2999; i >= 0; i -= 3)        // from the end back to the start
        all_of_many.push_back({2, 3 * i, 3, i % 2 ? "" : "XYZW"});
    const Case cases[] = {
        {"down the lines", "the one\nthe two\nthe three\n",
         {{1, 0, 3, "THE"}, {2, 0, 3, "THE"}, {3, 4, 5, "3"}}},
        {"up the lines and back", "aaa\nbbb\nccc\nddd\n",
         {{4, 1, 1, "D"}, {1, 0, 3, ""}, {3, 3, 0, "++"}, {2, 1, 2, "BBBBBB"}}},
        {"far along a line", "x" + wide + "y\n",
         {{1, 0, 1, "X"}, {1, 130, 5, "at 130"}, {1, 20001, 1, "Y"}, {1, 17000, 2, ""}}},
        {"a text larger than a block", "<" + huge + ">\n", {{1, 1, 70000, "h"}, {1, 0, 2, huge}}},
        {"many in one line", "start\n" + many + "\nend\n", all_of_many},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text(c.text);
        undo_zot(curbp);
        undo_insert(UNDO_CMND, 0);
        setpoint(1, 0);
        ASSERT_EQ(linsert(1, '!'), TRUE);   // the command before
        const std::string typed = text_of(curbp);
        undo_insert(UNDO_CMND, 0);
        replace_all(c.run);
        ASSERT_NE(curbp->undolist, nullptr);
        EXPECT_EQ(curbp->undolist->kind, UNDO_REPL);
        EXPECT_EQ(curbp->undolist->count, static_cast<long>(c.run.size()));
        EXPECT_EQ(curbp->undocount, 4);   // CMND, INSC, CMND, REPL
        ASSERT_EQ(undo_key(), TRUE);
        EXPECT_EQ(text_of(curbp), typed);
        ASSERT_EQ(undo_key(), TRUE);
        EXPECT_EQ(text_of(curbp), c.text);
        expect_consistent();
    }
}

// Any other record ends a run: what comes after it is a run of its own.
TEST_F(UndoTest, AnotherChangeEndsTheRun) {
    set_text("one two three\n");
    replace_all({{1, 0, 3, "ONE"}});
    ASSERT_EQ(linsert(1, '-'), TRUE);
    replace_all({{1, 5, 3, "TWO"}, {1, 9, 5, "THREE"}});
    std::vector<int> kinds;
    for (const UndoRec *up = curbp->undolist; up != nullptr; up = up->next)
        kinds.push_back(up->kind);
    EXPECT_EQ(kinds, (std::vector<int>{UNDO_REPL, UNDO_INSC, UNDO_REPL}));
    EXPECT_EQ(curbp->undolist->count, 2);
    while (curbp->undolist != nullptr)
        ASSERT_EQ(undo_op(), TRUE);
    EXPECT_EQ(text_of(curbp), "one two three\n");
}

TEST_F(UndoTest, ARunIsListedWithItsCountAndNewestText) {
    set_text("the cat\nand the hat and the mat in the rain\n");
    undo_insert(UNDO_CMND, 0);
    replace_all({{1, 0, 3, "a"}, {2, 4, 3, "a"}, {2, 14, 19, "a"}});
    ASSERT_EQ(undolist(), TRUE);
    EXPECT_EQ(text_of(ulistp),
              "           Line/Pos  REP   Type  Data\n"
              "           --------  ---   ----  ----\n"
              "      2       2/14     3   REPL  \"the mat in the rain+\"\n"
              "      1       1/0      0   CMND  \n");
}

// A run that cannot grow refuses the replacement: the text stays, and the
// replacements made before it are undone as before.
TEST_F(UndoTest, ARunThatCannotGrowRefusesTheReplacement) {
    set_text("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");   // 30 characters
    std::vector<Replacement> run;
    for (int i = 0; i < 30; ++i)
        run.push_back({1, i, 1, "b"});
    for (long fail = 1; fail <= 3; ++fail) {   // the record, its first block, the second
        SCOPED_TRACE(fail);
        set_text("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
        undo_zot(curbp);
        undo_fail_countdown = fail;
        int made = 0;
        for (const Replacement &r : run) {
            setpoint(r.line, r.pos);
            lastmesg.fill('\0');
            if (lreplace(1, "b", 1) != TRUE)
                break;
            ++made;
        }
        const bool failed = undo_fail_countdown == 0;
        undo_fail_countdown = 0;
        ASSERT_TRUE(failed);
        ASSERT_LT(made, 30);
        EXPECT_STREQ(lastmesg.data(), "%Out of memory");
        EXPECT_EQ(text_of(curbp), std::string(made, 'b') + std::string(30 - made, 'a') + "\n");
        while (curbp->undolist != nullptr)
            ASSERT_EQ(undo_op(), TRUE);
        EXPECT_EQ(text_of(curbp), std::string(30, 'a') + "\n");
    }
}

// While narrowed, a run with a replacement in hidden lines is refused
// whole, and given back whole after widening; one inside is given back.
TEST_F(UndoTest, ARunUndoneWhileNarrowed) {
    struct Case {
        const char *what;
        std::vector<Replacement> run;
        bool refused;
    };
    // Narrowed to lines 2 and 3.
    const Case cases[] = {
        {"inside", {{2, 0, 3, "TWO"}, {3, 0, 1, "T"}}, false},
        {"one just below", {{2, 0, 3, "TWO"}, {4, 0, 4, "FOUR"}, {3, 0, 1, "T"}}, true},
        {"one just above", {{1, 0, 1, "O"}, {2, 0, 3, "TWO"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("one\ntwo\nthree\nfour\n");
        undo_zot(curbp);
        undo_insert(UNDO_CMND, 0);
        replace_all(c.run);
        const std::string changed = text_of(curbp);
        setpoint(2, 0);
        curwp->marklines[0] = nthline(4);
        curwp->markpos[0] = 0;
        ASSERT_EQ(as_command(narrow), TRUE);
        const int status = undo_key();
        if (!c.refused) {
            EXPECT_EQ(status, TRUE);
            EXPECT_EQ(whole_text(), "one\ntwo\nthree\nfour\n");
        } else {
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(msg(), refusal);
            EXPECT_EQ(whole_text(), changed);
            ASSERT_EQ(as_command(widen), TRUE);
            EXPECT_EQ(undo_key(), TRUE);
            EXPECT_EQ(whole_text(), "one\ntwo\nthree\nfour\n");
        }
        if (curbp->flags & BUF_NARROWED) {
            ASSERT_EQ(as_command(widen), TRUE);
        }
    }
}

// Memory recovery takes a whole run as one record, its blocks with it.
TEST_F(UndoTest, ShortMemoryFreesARunWhole) {
    set_text(std::string(200, 'a') + "\n");
    std::vector<Replacement> run;
    for (int i = 0; i < 200; ++i)
        run.push_back({1, i, 1, "b"});
    undo_insert(UNDO_CMND, 0);
    replace_all(run);
    undo_insert(UNDO_CMND, 0);
    ASSERT_EQ(linsert(1, 'x'), TRUE);
    ASSERT_EQ(curbp->undocount, 4);
    alloc_fail_until_freed = 2;   // the first boundary, then the run
    void *p = room(16);
    ASSERT_NE(p, nullptr);
    std::free(p);
    EXPECT_EQ(alloc_fail_until_freed, 0);
    EXPECT_EQ(curbp->undocount, 2);
    EXPECT_EQ(curbp->undolist->next->kind, UNDO_CMND);
}
