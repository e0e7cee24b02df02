// The buffer list: creation order, clearing and deleting, switching windows
// between buffers, the buffer list's layout, and the buffer commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/bind.h"
#include "command/commands.h"
#include "display/display.h"
#include "display/window.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;

namespace {

// lastmesg is a character array, so the copy stops at its first zero byte; a test that fills the
// array with zeros reads back an empty string.
std::string msg() { return lastmesg.data(); }

// Follows the next links from bheadp, so the result shows the order of the list itself and
// includes invisible buffers.
std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        out.emplace_back(bp->name.data());
    return out;
}

// The lines form a ring closed by the header line, which holds no text and marks the end; an empty
// buffer gives an empty vector. Lines cut out of the ring by narrowing are not seen.
std::vector<std::string> lines_of(const Buffer *bp) {
    std::vector<std::string> out;
    // Each line is copied by its length, not up to a zero byte.
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(lp->text(), static_cast<std::size_t>(lp->length));
    return out;
}

// A buffer holding the given lines, not shown anywhere.
Buffer *make(const char *name, const std::vector<std::string> &text = {}, int bflag = 0) {
    // With TRUE, bfind returns a buffer that already has this name instead of making a second one,
    // so calling make twice with one name appends the new lines to the old text.
    Buffer *bp = bfind(name, TRUE, bflag);
    EXPECT_NE(bp, nullptr);
    for (const std::string &s : text)
        EXPECT_EQ(addline(bp, s), TRUE);
    return bp;
}

// Forgets the keys, the read position and the output of the previous step before queueing new
// keys. Afterwards rec.next counts the keys read since this call, and rec.output holds only what
// was written since.
void script(std::string_view keys) {
    rec.keys.clear();
    rec.next = 0;
    rec.output.clear();
    feed(keys);
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string &hay, const std::string &needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// Fixture for the buffer tests. They rely on the headless set-up providing the current buffer
// "main" and the three bracketed list buffers, which makelist leaves out unless asked for
// invisible ones.
class BufferTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Listings go into a window (no pop-up waiting for a key), where the
        // tests read them.
        popflag = FALSE;
    }
};

// ---- Finding and creating ----

TEST_F(BufferTest, BuffersStayInNameOrder) {
    // Created out of order on purpose. The bracketed names come first because '[' sorts before the
    // lower-case letters.
    make("b");
    make("a");
    make("c");
    EXPECT_EQ(names(), (std::vector<std::string>{"[Buffers]", "[Screens]", "[Undos]", "a", "b",
                                                 "c", "main"}));
    EXPECT_EQ(bfind("b", FALSE, 0), bfind("b", TRUE, 0));
    EXPECT_EQ(bfind("nosuch", FALSE, 0), nullptr);
    // State of a buffer nobody has shown: it counts as loaded, its header line links to itself
    // because there is no text, and the point rests on that header.
    const Buffer *bp = bfind("a", FALSE, 0);
    EXPECT_EQ(bp->active, 1);
    EXPECT_EQ(bp->argcount, -1);
    EXPECT_EQ(bp->header->next, bp->header);
    EXPECT_EQ(bp->dotline, bp->header);
}

TEST_F(BufferTest, NewBufferTakesTheGlobalModesAndTheClock) {
    // Both globals must be set before the buffer is made, since creation copies them. Creating
    // only reads the clock; switching to a buffer is what advances it.
    gmode = MODE_WRAP | MODE_EXACT;
    access_time = 41;
    const Buffer *bp = make("fresh", {}, BUF_INVISIBLE);
    EXPECT_EQ(bp->modes, MODE_WRAP | MODE_EXACT);
    EXPECT_EQ(bp->lastaccess, 41);
    EXPECT_EQ(bp->flags, BUF_INVISIBLE);
}

// A name is cut to NBUFN - 1 characters to leave room for the terminator. The lookup has to
// compare the cut form as well, or the second bfind with the same 300 characters would miss the
// first buffer and create another.
TEST_F(BufferTest, LongNameIsFoundAgain) {
    const std::string name(300, 'n');
    Buffer *bp = bfind(name.c_str(), TRUE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(std::string(bp->name.data()), std::string(NBUFN - 1, 'n'));
    EXPECT_EQ(bfind(name.c_str(), TRUE, 0), bp);
}

TEST_F(BufferTest, CreationOutOfMemoryChangesNothing) {
    const std::vector<std::string> before = names();
    int failures = 0;
    // Each round makes the k-th allocation fail, until a round gets through. Round 1 loses the
    // record, round 2 the header line, and round 3 succeeds, which gives the two failures expected
    // below.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        alloc_fail_countdown = k;
        Buffer *bp = bfind("late", TRUE, 0);
        // Turned off at once, so that a countdown not yet used up cannot hit a later allocation.
        alloc_fail_countdown = 0;
        if (bp != nullptr)
            break;
        ++failures;
        EXPECT_EQ(names(), before);
        // Keeps the loop finite should creation never succeed.
        ASSERT_LT(k, 10);
    }
    EXPECT_EQ(failures, 2);   // the record, then its header line
    EXPECT_NE(bfind("late", FALSE, 0), nullptr);
}

// ---- Clearing and deleting ----

TEST_F(BufferTest, ClearAsksOnlyForVisibleChangedBuffers) {
    Buffer *bp = make("t", {"one", "two"});
    bp->flags |= BUF_CHANGED;
    // The three answers have three results: n refuses with FALSE, Control-G gives ABORT, and y
    // clears. The first two must leave both lines in place.
    script("n");
    EXPECT_EQ(bclear(bp), FALSE);
    EXPECT_EQ(msg(), "Discard changes [y/n]? ");
    EXPECT_EQ(lines_of(bp).size(), 2u);
    script("\x07");
    EXPECT_EQ(bclear(bp), ABORT);
    EXPECT_EQ(lines_of(bp).size(), 2u);
    script("y");
    EXPECT_EQ(bclear(bp), TRUE);
    EXPECT_TRUE(lines_of(bp).empty());
    EXPECT_EQ(bp->flags & BUF_CHANGED, 0);

    Buffer *hidden = make("h", {"x"}, BUF_INVISIBLE);
    hidden->flags |= BUF_CHANGED;
    script("");
    EXPECT_EQ(bclear(hidden), TRUE);
    EXPECT_EQ(rec.next, 0u);   // not asked
}

// Narrowing leaves chains of hidden lines outside the circular list:
//   narrowtop -> l1 -> l2 -> null   header <-> l3   narrowbottom -> l4 -> l5 -> null
// Clearing and deleting free them (the sanitizer build reports a leak
// otherwise).
TEST_F(BufferTest, ClearingANarrowedBufferFreesTheHiddenLines) {
    // The first round clears and then deletes, the second deletes directly. The buffer has to be
    // gone after the first round, because make would otherwise append five more lines to it.
    for (bool zot : {false, true}) {
        SCOPED_TRACE(zot);
        Buffer *bp = make("narrow", {"l1", "l2", "l3", "l4", "l5"});
        // The pointers are collected while the ring is whole; once the links are cut, the hidden
        // lines can be reached only through narrowtop and narrowbottom.
        Line *l1 = bp->header->next;
        Line *l2 = l1->next, *l3 = l2->next, *l4 = l3->next, *l5 = l4->next;
        bp->narrowtop = l1;
        l2->next = nullptr;
        bp->narrowbottom = l4;
        l5->next = nullptr;
        // Closes the ring around l3 alone, in both directions, and puts the point on a line that
        // is still inside it.
        bp->header->next = l3;
        l3->prev = bp->header;
        l3->next = bp->header;
        bp->header->prev = l3;
        bp->dotline = l3;
        bp->flags |= BUF_NARROWED;
        if (zot) {
            EXPECT_EQ(zotbuf(bp), TRUE);
            EXPECT_EQ(bfind("narrow", FALSE, 0), nullptr);
        } else {
            EXPECT_EQ(bclear(bp), TRUE);
            // Clearing also ends the narrowing: both chain pointers are null and the flag is off,
            // so nothing refers to the freed lines.
            EXPECT_EQ(bp->narrowtop, nullptr);
            EXPECT_EQ(bp->narrowbottom, nullptr);
            EXPECT_EQ(bp->flags & BUF_NARROWED, 0);
            EXPECT_TRUE(lines_of(bp).empty());
            ASSERT_EQ(zotbuf(bp), TRUE);
        }
    }
}

TEST_F(BufferTest, DeletingRemovesBindingsToTheBuffer) {
    Buffer *proc = make("proc", {"insert-string x"});
    KeyBinding *slot = nullptr;
    // Takes the first empty slot of the key table and binds it to the buffer by pointer. That
    // pointer would dangle if deleting the buffer left the binding in place.
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_EMPTY) {
            kb = KeyBinding{static_cast<int16_t>(KFUNC | 'p'), KB_BUFFER, nullptr, proc};
            slot = &kb;
            break;
        }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(zotbuf(proc), TRUE);
    // Only a buffer binding is ruled out here; what else the slot may hold is left open.
    EXPECT_NE(slot->kind, KB_BUFFER);
}

TEST_F(BufferTest, ListBuffersMayBeDeleted) {
    // slistp and blistp are global pointers to list buffers. Deleting such a buffer must reset its
    // pointer to null, which is how makelist can tell that it has to create the list again.
    Buffer *screens = slistp;
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(zotbuf(screens), TRUE);
    EXPECT_EQ(slistp, nullptr);
    EXPECT_EQ(zotbuf(blistp), TRUE);
    EXPECT_EQ(blistp, nullptr);
    EXPECT_EQ(makelist(FALSE), TRUE);
    ASSERT_NE(blistp, nullptr);
    EXPECT_EQ(blistp, bfind("[Buffers]", FALSE, 0));
    EXPECT_EQ(blistp->flags & BUF_INVISIBLE, BUF_INVISIBLE);
    // Two heading lines, the global modes and "main"; the invisible buffers are left out.
    EXPECT_EQ(lines_of(blistp).size(), 4u);
}

TEST_F(BufferTest, DeleteBufferCommand) {
    // One run of the command: the keys typed at its prompts, the status returned, the last
    // message, and whether the buffer exists afterwards. An empty message means that the prompt
    // itself is the last thing shown.
    struct Case {
        const char *name;
        const char *keys;
        int status;
        const char *message;
        bool gone;          // the named buffer no longer exists
        const char *bname;  // the buffer the prompt names
    };
    // A bare return picks the next visible buffer after "main", which wraps round to "busy". A
    // name not in the list is created by the prompt and then deleted, so "brandnew" succeeds and
    // is gone.
    const Case cases[] = {
        {"shown buffer", "main\r", FALSE, "Buffer is being displayed", false, "main"},
        {"another buffer", "junk\r", TRUE, "", true, "junk"},
        {"the default", "\r", FALSE, "%Can not kill an executing buffer", false, "busy"},
        {"declined changes", "dirty\rn", FALSE, "Discard changes [y/n]? ", false, "dirty"},
        {"discarded changes", "dirty\ry", TRUE, "Discard changes [y/n]? ", true, "dirty"},
        {"executing buffer", "busy\r", FALSE, "%Can not kill an executing buffer", false, "busy"},
        {"new name", "brandnew\r", TRUE, "", true, "brandnew"},
        {"aborted", "ju\x07", ABORT, "[Aborted]", false, "junk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the buffers back to a known state between cases. The changed flag and the execution
        // count are cleared first, because deletion would otherwise ask a question or refuse. On
        // the first round neither buffer exists yet.
        for (Buffer *bp : {bfind("dirty", FALSE, 0), bfind("busy", FALSE, 0)})
            if (bp != nullptr) {
                bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
                bp->execs = 0;
                ASSERT_EQ(zotbuf(bp), TRUE);
            }
        make("junk", {"j"});
        make("dirty", {"d"})->flags |= BUF_CHANGED;
        make("busy")->execs = 1;
        script(c.keys);
        // Wiped so that a message from an earlier case cannot satisfy the checks below.
        lastmesg.fill('\0');
        EXPECT_EQ(killbuffer(FALSE, 1), c.status);
        if (*c.message == '\0') {
            // rfind with position 0 matches only at the very start, so this is a prefix test; the
            // default name after the bracket is not checked.
            EXPECT_EQ(msg().rfind("Kill buffer[", 0), 0u) << msg();
        } else {
            EXPECT_EQ(msg(), c.message);
        }
        EXPECT_EQ(bfind(c.bname, FALSE, 0) == nullptr, c.gone);
        // Every scripted key was read, so the command neither stopped early nor left an answer
        // waiting.
        EXPECT_EQ(rec.next, rec.keys.size());
    }
    // The last case made "busy" look as if it were executing; the count is reset so that it does
    // not stay that way into the tear-down.
    bfind("busy", FALSE, 0)->execs = 0;
}

// The same command reached through Control-X k and the command loop, once refused and once carried
// out.
TEST_F(BufferTest, DeleteBufferThroughItsKey) {
    make("other");
    script("\x18kmain\r");
    run_loop();
    EXPECT_EQ(msg(), "Buffer is being displayed");
    EXPECT_NE(bfind("main", FALSE, 0), nullptr);
    script("\x18kother\r");
    run_loop();
    EXPECT_EQ(bfind("other", FALSE, 0), nullptr);
}

// ---- Switching ----

TEST_F(BufferTest, SwitchingSavesAndRestoresThePoint) {
    set_text("l1\nl2\nl3\n");
    // The point and mark 3 are set in the window, not in the buffer. Switching away must store
    // them in the buffer, and switching back must copy them into the window again.
    Buffer *mainbp = curbp;
    Line *l2 = mainbp->header->next->next;
    curwp->dotline = l2;
    curwp->dotpos = 1;
    curwp->marklines[3] = l2;
    curwp->markpos[3] = 2;
    Buffer *other = make("other", {"o"});
    // Each switch adds one to the clock and stamps the buffer with the result: 5 becomes 6 for
    // "other", then 7 for the return to "main".
    access_time = 5;
    EXPECT_EQ(swbuffer(other), TRUE);
    EXPECT_EQ(curbp, other);
    EXPECT_EQ(curwp->buffer, other);
    EXPECT_EQ(other->lastaccess, 6);
    EXPECT_EQ(mainbp->windows, 0);
    EXPECT_EQ(other->windows, 1);
    EXPECT_EQ(mainbp->dotline, l2);
    // A buffer shown for the first time starts with the point on its first line of text, while the
    // top line is the header until the window is framed.
    EXPECT_EQ(curwp->dotline, other->header->next);
    EXPECT_EQ(curwp->topline, other->header);
    EXPECT_EQ(curwp->flags & (WIN_FORCE | WIN_HARD | WIN_MODE), WIN_FORCE | WIN_HARD | WIN_MODE);
    EXPECT_EQ(swbuffer(mainbp), TRUE);
    EXPECT_EQ(curwp->dotline, l2);
    EXPECT_EQ(curwp->dotpos, 1);
    EXPECT_EQ(curwp->marklines[3], l2);
    EXPECT_EQ(curwp->markpos[3], 2);
    EXPECT_EQ(access_time, 7);
}

TEST_F(BufferTest, SwitchingToAShownBufferTakesThatWindowsPoint) {
    set_text("l1\nl2\nl3\n");
    Buffer *mainbp = curbp;
    // Two windows now show "main" with different points. After the current one leaves, the other
    // still shows it, so returning takes the point from that window: line l3, position 2.
    Window *below = add_window();
    Line *l3 = mainbp->header->prev;
    below->dotline = l3;
    below->dotpos = 2;
    Buffer *other = make("other");
    ASSERT_EQ(swbuffer(other), TRUE);
    EXPECT_EQ(mainbp->windows, 1);
    ASSERT_EQ(swbuffer(mainbp), TRUE);
    EXPECT_EQ(mainbp->windows, 2);
    EXPECT_EQ(curwp->dotline, l3);
    EXPECT_EQ(curwp->dotpos, 2);
}

TEST_F(BufferTest, SwitchingRunsTheBufferHooks) {
    // Static, because a lambda without captures can use static locals and still convert to the
    // plain function pointer a binding holds. They are zeroed by hand since they would keep their
    // values if the test ran again in the same process.
    static int exits, enters;
    exits = enters = 0;
    exbhook = KeyBinding{0, KB_COMMAND, [](int, int) { ++exits; return TRUE; }, nullptr};
    bufhook = KeyBinding{0, KB_COMMAND, [](int, int) { ++enters; return TRUE; }, nullptr};
    EXPECT_EQ(swbuffer(make("other")), TRUE);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 1);
    // The hooks are globals, so they are emptied to keep later switches from calling these
    // lambdas.
    exbhook.kind = bufhook.kind = KB_EMPTY;
}

TEST_F(BufferTest, FirstDisplayOfAFileBufferLoadsIt) {
    Buffer *bp = make("lazy");
    setfield(bp->filename, "/nonexistent/velmora/lazy.txt");
    // Zero marks the buffer as not yet read from its file, so the switch has to load it. The file
    // does not exist, yet the switch succeeds, the buffer becomes active and keeps its file name.
    bp->active = 0;
    EXPECT_EQ(swbuffer(bp), TRUE);
    EXPECT_EQ(bp->active, 1);
    EXPECT_EQ(curwp->dotline, bp->header->next);
    EXPECT_EQ(curwp->dotpos, 0);
    EXPECT_STREQ(bp->filename.data(), "/nonexistent/velmora/lazy.txt");
}

TEST_F(BufferTest, DefaultAndOldestBuffers) {
    // getdefb returns null when no other visible buffer exists, so callers must be ready for that.
    EXPECT_EQ(getdefb(), nullptr);   // only "main" is visible
    Buffer *a = make("a");
    Buffer *z = make("z");
    make("[hidden]", {}, BUF_INVISIBLE);
    EXPECT_EQ(getdefb(), z);         // after main, wrapping past invisible ones
    ASSERT_EQ(swbuffer(z), TRUE);
    // From z, the last in the list, the search wraps to the start, passes the invisible buffers
    // and stops at a.
    EXPECT_EQ(getdefb(), a);
    EXPECT_EQ(getoldb(), z);         // the only buffer switched to so far
    a->lastaccess = 3;
    z->lastaccess = 3;
    EXPECT_EQ(getoldb(), a);         // ties: the first in list order

    EXPECT_EQ(anycb(), FALSE);
    // A changed invisible buffer does not count as unsaved work; only the visible one below turns
    // the answer to TRUE.
    bfind("[hidden]", FALSE, 0)->flags |= BUF_CHANGED;
    EXPECT_EQ(anycb(), FALSE);
    a->flags |= BUF_CHANGED;
    EXPECT_EQ(anycb(), TRUE);
}

TEST_F(BufferTest, NextBufferCyclesThroughVisibleBuffers) {
    // With nowhere to go the command reports FALSE and stays where it is.
    EXPECT_EQ(nextbuffer(FALSE, 1), FALSE);   // main alone
    EXPECT_EQ(curbp, bfind("main", FALSE, 0));
    make("a");
    make("b");
    make("[hidden]", {}, BUF_INVISIBLE);
    // The visible order is a, b, main, and the walk starts at main, so the first step wraps round
    // to a.
    const char *expect[] = {"a", "b", "main", "a"};
    for (const char *name : expect) {
        SCOPED_TRACE(name);
        EXPECT_EQ(nextbuffer(FALSE, 1), TRUE);
        EXPECT_STREQ(curbp->name.data(), name);
    }
    // The argument is a number of steps: from a, two steps pass b and reach main. Zero and
    // negative counts are refused without moving.
    EXPECT_EQ(nextbuffer(TRUE, 2), TRUE);
    EXPECT_STREQ(curbp->name.data(), "main");
    EXPECT_EQ(nextbuffer(TRUE, 0), FALSE);
    EXPECT_EQ(nextbuffer(TRUE, -1), FALSE);
    EXPECT_STREQ(curbp->name.data(), "main");
    script("\x18x");
    run_loop();
    EXPECT_STREQ(curbp->name.data(), "a");
}

TEST_F(BufferTest, SelectBufferCommand) {
    script("newbuf\r");
    EXPECT_EQ(usebuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name.data(), "newbuf");
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_TRUE(lines_of(curbp).empty());
    EXPECT_EQ(curbp->flags & BUF_INVISIBLE, 0);
    // With no other visible buffer, the default shown in brackets is the current one.
    EXPECT_EQ(msg(), "Use buffer[main]: newbuf");
    // The default is the next visible buffer.
    script("\r");
    EXPECT_EQ(usebuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name.data(), "main");
    // With an argument the buffer becomes invisible.
    script("secret\r");
    EXPECT_EQ(usebuffer(TRUE, 1), TRUE);
    EXPECT_STREQ(curbp->name.data(), "secret");
    EXPECT_EQ(curbp->flags & BUF_INVISIBLE, BUF_INVISIBLE);
    // Aborting the prompt leaves the current buffer as it was.
    script("\x07");
    EXPECT_EQ(usebuffer(FALSE, 1), ABORT);
    EXPECT_STREQ(curbp->name.data(), "secret");
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \x18 escape. The tab completes "newb" to "newbuf" and also ends the prompt, so no return
    // follows.
    script("\x18" "bnewb\t");
    run_loop();
    EXPECT_STREQ(curbp->name.data(), "newbuf");
}

TEST_F(BufferTest, PopBufferCommand) {
    script("\x07");
    EXPECT_EQ(popbuffer(FALSE, 1), ABORT);
    script("listing\r");
    // The status is not checked here; what matters is that the buffer was created, that the
    // argument made it invisible, and that the current window was left alone.
    popbuffer(TRUE, 1);
    const Buffer *bp = bfind("listing", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->flags & BUF_INVISIBLE, BUF_INVISIBLE);
    EXPECT_STREQ(curbp->name.data(), "main");   // the current window keeps its buffer

    // A buffer of text is shown over the windows and comes back unchanged.
    Buffer *text = bfind("notes", TRUE, 0);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(addline(text, "first"), TRUE);
    ASSERT_EQ(addline(text, "second"), TRUE);
    cpending = FALSE;   // the key that ended the last pop-up
    // The x after the name is the key that dismisses the pop-up.
    script("notes\rx");
    EXPECT_EQ(popbuffer(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(text), "first\nsecond\n");
    EXPECT_EQ(text->flags & BUF_CHANGED, 0);
}

TEST_F(BufferTest, NameBufferCommand) {
    make("other");
    make("a");
    ASSERT_EQ(swbuffer(bfind("a", FALSE, 0)), TRUE);
    // An existing name asks again; the renamed buffer keeps its place.
    script("other\rz\r");
    EXPECT_EQ(namebuffer(FALSE, 1), TRUE);
    // The prompt appears twice: "other" is taken, so the command asks again and accepts z.
    EXPECT_EQ(count(rec.output, "Change buffer name to: "), 2u);
    EXPECT_STREQ(curbp->name.data(), "z");
    // Renaming does not sort the list again: z stands where a stood, before "main". Code that
    // walks the list cannot count on name order after a rename.
    EXPECT_EQ(names(), (std::vector<std::string>{"[Buffers]", "[Screens]", "[Undos]", "z", "main",
                                                 "other"}));
    EXPECT_EQ(bfind("z", FALSE, 0), curbp);
    // Its own name is accepted.
    script("z\r");
    EXPECT_EQ(namebuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name.data(), "z");
    // An empty answer, a control character and an abort all leave the name alone. The abort gives
    // FALSE here, not ABORT as in usebuffer.
    for (const char *keys : {"\r", "\x0b", "ab\x07"}) {
        SCOPED_TRACE(keys);
        script(keys);
        EXPECT_EQ(namebuffer(FALSE, 1), FALSE);
        EXPECT_STREQ(curbp->name.data(), "z");
    }
    script("\x1b\x0enamed\r");
    run_loop();
    EXPECT_STREQ(curbp->name.data(), "named");
}

TEST_F(BufferTest, UnmarkBufferCommand) {
    curbp->flags |= BUF_CHANGED;
    // Cleared first, so that a WIN_MODE bit found afterwards must come from unmark.
    curwp->flags = 0;
    EXPECT_EQ(unmark(FALSE, 1), TRUE);
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    EXPECT_EQ(curwp->flags & WIN_MODE, WIN_MODE);
    curbp->flags |= BUF_CHANGED;
    script("\x1b~");
    run_loop();
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
}

// ---- The buffer list ----

TEST_F(BufferTest, NumbersRightAligned) {
    struct Case {
        // The width is a minimum: 33 in width 7 gets five blanks in front, while 12345678 is
        // written in full and returns 8. The returned length leaves out the terminator.
        int width;
        long long n;
        const char *text;
    };
    const Case cases[] = {
        {7, 33, "     33"}, {7, 0, "      0"}, {7, 9999999, "9999999"},
        {7, 12345678, "12345678"}, {5, 7, "    7"}, {1, 123, "123"}, {0, 5, "5"},
        {7, 123456789012LL, "123456789012"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char buf[32];
        // Filled with a visible character, so the string comparison fails unless the function
        // writes its own terminator.
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(flong_asc(buf, c.width, c.n), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
}

TEST_F(BufferTest, BufferListLayout) {
    set_text("hello\n");   // main: 6 characters
    // Sizes count one newline for each line: three lines of ten characters make 33, and "abcde"
    // makes 6.
    make("x", {"0123456789", "0123456789", "0123456789"});
    Buffer *chg = make("chg", {"abcde"});
    chg->flags |= BUF_CHANGED | BUF_TRUNCATED | BUF_NARROWED;
    chg->modes = MODE_WRAP | MODE_CMODE | MODE_ABBREV;
    setfield(chg->filename, "/tmp/f.txt");
    Buffer *lazy = make("lazy");
    // Not loaded, so its row has no @ in the first column and its size is 0.
    lazy->active = 0;
    setfield(lazy->filename, "some/file.c");
    Buffer *longname = make("a-very-long-buffer-name-indeed");
    setfield(longname->filename, "/x");
    make("[hidden]", {"h"}, BUF_INVISIBLE);
    // Set only after the buffers exist, because a new buffer copies the global modes. That is why
    // the Global Modes row shows letters while the other rows keep their own modes.
    gmode = MODE_EXACT | MODE_MAGIC;
    ASSERT_EQ(makelist(FALSE), TRUE);
    // The file name starts 16 columns after the start of the buffer name: "chg", a blank and 12
    // more. A name too long for its column is not cut; it pushes the file name to the right after
    // a single blank. Rows without a file end in that blank.
    const std::vector<std::string> want = {
        "ACTN   Modes        Size Buffer          File",
        "---- ----------- ------- --------------- ----",
        "     ...E..M....         Global Modes",
        "@    ...........       0 a-very-long-buffer-name-indeed /x",
        "@*#< WC........B       6 chg " + std::string(12, ' ') + "/tmp/f.txt",
        "     ...........       0 lazy " + std::string(11, ' ') + "some/file.c",
        "@    ...........       6 main ",
        "@    ...........      33 x ",
    };
    EXPECT_EQ(lines_of(blistp), want);
    // The list is generated text: adding lines to it must not leave it marked as changed, and it
    // belongs to no file.
    EXPECT_EQ(blistp->filename[0], '\0');
    EXPECT_EQ(blistp->flags & BUF_CHANGED, 0);
}

TEST_F(BufferTest, BufferListWithInvisibleBuffersAndUndoCounts) {
    make("x", {"0123456789", "0123456789", "0123456789"});
    Buffer *x = bfind("x", FALSE, 0);
    x->lastaccess = 7;
    x->undocount = 12;
    setfield(x->filename, "x.txt");
    // Adds two numbers to each buffer row, the last access in five columns and the undo count in
    // seven, after the names have been padded to 25 columns.
    dispundo = TRUE;
    ASSERT_EQ(makelist(TRUE), TRUE);
    const std::vector<std::string> got = lines_of(blistp);
    // Three heading lines, then the three bracketed buffers, "main" and x.
    ASSERT_EQ(got.size(), 3u + 5u);
    // The list counts its own lines written so far: 46 + 46 + 38.
    EXPECT_EQ(got[3], "@    ...........     130 [Buffers]" + std::string(16, ' ') + "    0      0");
    EXPECT_EQ(got[4], "@    ...........       0 [Screens]" + std::string(16, ' ') + "    0      0");
    EXPECT_EQ(got[5], "@    ...........       0 [Undos]" + std::string(18, ' ') + "    0      0");
    EXPECT_EQ(got[6], "@    ...........       0 main" + std::string(21, ' ') + "    0      0");
    EXPECT_EQ(got[7], "@    ...........      33 x " + std::string(14, ' ') + "x.txt" +
                          std::string(4, ' ') + "    7     12");
}

TEST_F(BufferTest, RebuildingTheListReplacesIt) {
    ASSERT_EQ(makelist(FALSE), TRUE);
    make("added");
    blistp->flags |= BUF_CHANGED;   // never asked about
    script("");
    ASSERT_EQ(makelist(FALSE), TRUE);
    EXPECT_EQ(rec.next, 0u);
    const std::vector<std::string> got = lines_of(blistp);
    // Three heading lines, "added" and "main". Had the old four lines been kept, there would be
    // nine.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[3], "@    ...........       0 added ");
}

TEST_F(BufferTest, BufferListOutOfMemory) {
    make("x", {"0123456789"});
    // Fails a later allocation in each round. Every failure must return FALSE with the message and
    // leave a list that the next round can build again.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        alloc_fail_countdown = k;
        const int s = makelist(FALSE);
        alloc_fail_countdown = 0;
        if (s == TRUE)
            break;
        EXPECT_EQ(s, FALSE);
        EXPECT_EQ(msg(), "%Out of memory");
        ASSERT_LT(k, 20);
    }
    // The rounds that failed part-way have left no extra lines behind.
    EXPECT_EQ(lines_of(blistp).size(), 5u);
}

TEST_F(BufferTest, ListBuffersCommandFillsTheList) {
    make("[hidden]", {}, BUF_INVISIBLE);
    // Control-X Control-B through the command loop; Control-U in front of it later supplies the
    // argument.
    script("\x18\x02");
    run_loop();
    std::vector<std::string> got = lines_of(blistp);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3], "@    ...........       0 main ");
    script("\x15\x18\x02");   // an argument lists invisible buffers too
    run_loop();
    got = lines_of(blistp);
    // The argument adds the four invisible buffers to "main", which makes five rows below the
    // three heading lines.
    EXPECT_EQ(got.size(), 3u + 5u);
}

}  // namespace
