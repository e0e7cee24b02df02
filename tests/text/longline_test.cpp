// Long lines: an insertion that outgrows a line gives it half as much room
// again, so a line built up by small insertions (a yank goes in one
// character at a time) is copied a bounded number of times; the text, every
// window's point and marks, and the undo log stay right, and running out of
// memory while a line grows loses nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "headless.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;

namespace {

class LongLineTest : public EditorTest {};

std::string line_text(const Line *lp) { return std::string(lp->text(), static_cast<std::size_t>(lp->length)); }

// Words, no line break, exactly n characters.
std::string words(std::size_t n) {
    static const char *w[] = {"alpha ", "bravo ", "charlie ", "delta "};
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += w[i % 4];
    s.resize(n);
    return s;
}

TEST_F(LongLineTest, CapacityGrowsByHalfAgain) {
    struct Case {
        std::size_t length;   // a line read as text: capacity = length
        int insert;
        int32_t capacity;     // after the insertion at its end
    };
    const Case cases[] = {
        {0, 5, 16},             // short lines grow in sixteens
        {16, 1, 32},
        {1000, 1, 1504},        // 1500, rounded up to sixteen
        {1000, 2000, 3008},     // more than half again: what it needs
        {100000, 1, 150000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        set_text(words(c.length) + "\n");
        curwp->dotpos = static_cast<int32_t>(c.length);
        ASSERT_EQ(linsert(c.insert, 'x'), TRUE);
        Line *lp = curwp->dotline;
        EXPECT_EQ(lcapacity(lp), c.capacity);
        EXPECT_EQ(line_text(lp), words(c.length) + std::string(static_cast<std::size_t>(c.insert), 'x'));
        // The room it got is used before the line moves again.
        const int spare = lcapacity(lp) - lp->length;
        ASSERT_EQ(linsert(spare, 'y'), TRUE);
        EXPECT_EQ(curwp->dotline, lp);
        EXPECT_EQ(lp->length, lcapacity(lp));
        expect_windows_consistent();
    }
}

// One character at a time to 100,000: a few dozen moves, not one every 16.
TEST_F(LongLineTest, GrowingCharacterByCharacterMovesTheLineRarely) {
    set_text("\n");
    int moves = 0;
    const Line *lp = curwp->dotline;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(linsert(1, 'a' + i % 26), TRUE);
        if (curwp->dotline != lp) {
            ++moves;
            lp = curwp->dotline;
        }
    }
    EXPECT_LE(moves, 25);
    EXPECT_EQ(lp->length, 100000);
    EXPECT_LT(lcapacity(lp), 150016);
    for (int i = 0; i < 100000; i += 9973)
        ASSERT_EQ(lp->text()[i], 'a' + i % 26) << i;
}

// Runs of characters at scattered offsets of a growing line, against a model
// of the text, of another window's point and of a mark: whether the line grew
// or had room, everything ends where the model says.
TEST_F(LongLineTest, ScatteredInsertionsIntoALongLine) {
    std::string model = words(5000);
    set_text(model + "\nlast\n");
    Window *w2 = add_window();
    w2->dotline = curwp->dotline;
    w2->dotpos = 2500;
    curwp->marklines[0] = curwp->dotline;
    curwp->markpos[0] = 4000;
    int32_t other = 2500, mark = 4000;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int op = 0; op < 300; ++op) {
        const auto doto = static_cast<int32_t>(next(static_cast<uint32_t>(model.size()) + 1));
        const int n = 1 + static_cast<int>(next(op % 10 == 0 ? 20000 : 40));
        const char c = static_cast<char>('A' + op % 26);
        curwp->dotpos = doto;
        ASSERT_EQ(linsert(n, c), TRUE);
        model.insert(static_cast<std::size_t>(doto), static_cast<std::size_t>(n), c);
        if (other > doto)
            other += n;
        if (mark > doto)
            mark += n;
        ASSERT_EQ(curwp->dotpos, doto + n);
        ASSERT_EQ(w2->dotpos, other);
        ASSERT_EQ(curwp->markpos[0], mark);
        ASSERT_EQ(w2->dotline, curwp->dotline);
        ASSERT_EQ(curwp->marklines[0], curwp->dotline);
    }
    EXPECT_EQ(text_of(curbp), model + "\nlast\n");
    expect_windows_consistent();
}

// The user's way: kill a long line, yank it back three times through the
// command loop, then undo each yank and the kill.
TEST_F(LongLineTest, YankingALongKillThreeTimesAndUndoing) {
    const std::string line = words(60000);
    set_text(line + "\nnext\n");
    const int KILL = KCONTROL | 'K', YANK = KCONTROL | 'Y', UNDO = KCONTROL | '_';
    feed_codes({KILL, YANK, YANK, YANK});
    run_loop();
    EXPECT_EQ(text_of(curbp), line + line + line + "\nnext\n");
    EXPECT_EQ(curwp->dotpos, 180000);
    rec.keys = {UNDO};
    rec.next = 0;
    run_loop();
    EXPECT_EQ(text_of(curbp), line + line + "\nnext\n");
    rec.keys = {UNDO, UNDO, UNDO};
    rec.next = 0;
    run_loop();
    EXPECT_EQ(text_of(curbp), line + "\nnext\n");
    expect_windows_consistent();
}

// A kill of several lines goes back in runs between its line breaks: line
// breaks at the edges of the kill ring's chunks, empty lines, a long line.
TEST_F(LongLineTest, YankingLinesBackInRuns) {
    const std::string text = words(249) + "\n" + words(250) + "\n\n" + words(1200) + "\nend";
    set_text(text + "\n");
    kdelete();
    ASSERT_EQ(ldelete(static_cast<long>(text.size()), TRUE), TRUE);
    ASSERT_EQ(text_of(curbp), "\n");
    ASSERT_EQ(klength(), static_cast<long>(text.size()));
    ASSERT_EQ(yank(FALSE, 2), TRUE);
    EXPECT_EQ(text_of(curbp), text + text + "\n");
    EXPECT_EQ(last_size, 2 * static_cast<long>(text.size()));
    EXPECT_EQ(curwp->dotpos, 3);   // after the second "end"
    expect_windows_consistent();
}

// Memory runs out at each of the allocations a yank into a line makes in
// turn: the yank stops there, the text that went in is a whole prefix of the
// kill, the windows stay consistent, and undo takes back exactly that part.
// With growth by half again there are few such allocations to fail.
TEST_F(LongLineTest, OutOfMemoryWhileALineGrows) {
    const std::string line = words(5000);
    int failures = 0;
    for (long fail = 1;; ++fail) {
        SCOPED_TRACE(fail);
        // The kill comes from the second line; the yank goes into the first,
        // an empty line of capacity 0.
        set_text("\n" + line + "\nnext\n");
        kdelete();
        curwp->dotline = curbp->header->next->next;
        ASSERT_EQ(ldelete(5000, TRUE), TRUE);
        curwp->dotline = curbp->header->next;
        undo_zot(curbp);
        Window *w2 = add_window();
        w2->dotline = curwp->dotline;
        w2->dotpos = 0;
        lastmesg.fill('\0');
        alloc_fail_countdown = fail;
        const int status = yank(FALSE, 1);
        const bool failed = alloc_fail_countdown == 0;
        alloc_fail_countdown = 0;
        const Line *lp = curwp->dotline;
        expect_windows_consistent();
        if (!failed) {
            EXPECT_EQ(status, TRUE);
            EXPECT_EQ(line_text(lp), line);
        } else {
            ++failures;
            EXPECT_EQ(status, FALSE);
            EXPECT_STREQ(lastmesg.data(), "%Out of memory");
            ASSERT_LT(lp->length, 5000);
            EXPECT_EQ(line_text(lp), line.substr(0, static_cast<std::size_t>(lp->length)));
            EXPECT_EQ(curwp->dotpos, lp->length);
            EXPECT_EQ(w2->dotpos, 0);
        }
        // Undo leaves the first line empty again.
        ASSERT_EQ(undo_op(), lp->length > 0 ? TRUE : FALSE);
        EXPECT_EQ(text_of(curbp), "\n\nnext\n");
        wheadp->next = nullptr;
        --curbp->windows;
        std::free(w2);
        if (!failed)
            break;
        ASSERT_LT(fail, 100);
    }
    EXPECT_GE(failures, 5);
    EXPECT_LE(failures, 20);
}

}  // namespace
