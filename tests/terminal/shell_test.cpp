// Pipes and filters run with real child processes on the headless driver:
// the text that comes back, the buffer kept exactly when anything fails,
// narrowed-away text kept, the "command" buffer, restricted mode, and the
// user's own files named like the old fixed temporary files left alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/region.h"
#include "files/file.h"
#include "headless.h"
#include "macro/exec.h"
#include "terminal/shell.h"
#include "text/buffer.h"
#include "text/undo.h"
#include "files.h"

using namespace headless;
namespace fs = std::filesystem;

namespace {

// Runs the filter, pipe and shell commands with real children inside the headless editor, then
// compares the buffer text, windows, status and message line with what is expected. SetUp moves
// the process into a fresh directory and points TMPDIR at a subdirectory, so relative names such
// as "ran" or "made" land there. A test queues its keys first and then calls the command, which
// reads them as if typed. TearDown checks the user's three files and the temporary directory, so
// cleanup is tested after every case, including failures.
class ShellTest : public EditorTest {
protected:
    std::string dir;
    std::array<char, 4096> oldcwd{};

    void SetUp() override {
        EditorTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/velmora-shell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NE(getcwd(oldcwd.data(), oldcwd.size()), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The names the temporary files once had, held by the user.
        for (const char *name : {"command", "fltinp", "fltout"})
            std::ofstream(name) << "mine\n";
        fs::create_directory(dir + "/tmp");
        // The directory has to exist before a command runs, since temporary files are looked for
        // there when TearDown checks for leftovers.
        setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    }
    void TearDown() override {
        for (const char *name : {"command", "fltinp", "fltout"})
            EXPECT_EQ(slurp(dir + "/" + name), "mine\n") << name;
        EXPECT_TRUE(fs::is_empty(dir + "/tmp")) << "a temporary file was left";
        unsetenv("TMPDIR");
        // Leave the directory before removing it; otherwise the next test would start in a working
        // directory that no longer exists.
        EXPECT_EQ(chdir(oldcwd.data()), 0);
        fs::remove_all(dir);
        EditorTest::TearDown();
    }
    // Answers the command's prompt with reply and returns the command's status. The Return is
    // added here, so reply must not end with one. FALSE and 1 stand for a call without a numeric
    // argument.
    int run(const char *name, const std::string &reply) {
        feed(reply + "\r");
        return fncmatch(name)(FALSE, 1);
    }
};

TEST_F(ShellTest, FilterReplacesTheTextWithTheCommandsOutput) {
    struct Case {
        const char *what;
        const char *text;
        const char *command;
        const char *after;
    };
    const Case cases[] = {
        {"sort", "pear\napple\nfig\n", "sort", "apple\nfig\npear\n"},
        {"upper case", "abc\n\tdef\n", "tr a-z A-Z", "ABC\n\tDEF\n"},
        {"no final newline", "x\n", "printf 'one\\ntwo'", "one\ntwo\n"},
        {"no output", "x\ny\n", "cat >/dev/null", ""},
        {"empty buffer", "", "echo made", "made\n"},
        {"stderr goes to the terminal", "a\n", "cat; echo noise >&2", "a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text(c.text);
        setfield(curbp->filename, "notes.txt");
        EXPECT_EQ(run("filter-buffer", c.command), TRUE);
        EXPECT_EQ(text_of(curbp), c.after);
        EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
        EXPECT_STREQ(curbp->filename.data(), "notes.txt");
        EXPECT_EQ(curwp->dotline, curbp->header->next);
        EXPECT_EQ(sgarbf, TRUE);
        expect_windows_consistent();
    }
}

TEST_F(ShellTest, FailedFilterKeepsTheTextExactly) {
    // The second command writes complete, sorted output before it exits with 3: the status
    // decides, not whether there was output. The third kills the shell itself, so there is no exit
    // code at all.
    const char *commands[] = {"false", "sort; exit 3", "kill -KILL $$", "no-such-command-here"};
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        set_text("b\na\n");
        EXPECT_EQ(run("filter-buffer", command), FALSE);
        EXPECT_EQ(text_of(curbp), "b\na\n");
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
        EXPECT_STREQ(lastmesg.data(), "[Execution failed]");
    }
    // Output that cannot be held: every allocation failing in turn.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        set_text("b\na\n");
        feed("sort\r");
        // Armed after set_text and feed, so that the count starts with the command's own
        // allocations, and disarmed before the checks, which may allocate too.
        alloc_fail_countdown = k;
        const int s = fncmatch("filter-buffer")(FALSE, 1);
        alloc_fail_countdown = 0;
        // Success means the command made fewer than k allocations, so each of them has had its
        // turn at failing and the loop can end.
        if (s == TRUE) {
            EXPECT_EQ(text_of(curbp), "a\nb\n");
            break;
        }
        EXPECT_EQ(text_of(curbp), "b\na\n");
        // Stops the loop if the command never succeeds, for example because an earlier failure
        // left something broken behind.
        ASSERT_LT(k, 50);
    }
}

// A filter is one step of the undo log: typed keys through the real command
// loop, an edit before it, the filter, then undo twice. The first undo gives
// back the text as it was just before the filter, byte for byte and with the
// point where it was; the second undoes the earlier edit.
TEST_F(ShellTest, FilterIsOneUndoStep) {
    struct Case {
        const char *what;
        const char *text;
        const char *command;
        const char *filtered;
    };
    const Case cases[] = {
        {"sort", "pear\napple\n\n\tfig  \nbanana\n", "LC_ALL=C sort",
         "\n\tfig  \napple\nbanana\nxpear\n"},
        {"head drops lines", "pear\napple\nfig\nbanana\n", "head -n 2", "xpear\napple\n"},
        {"more lines than before", "a\nb\n", "cat; seq 3", "xa\nb\n1\n2\n3\n"},
        {"no output", "a\nb\n", "cat >/dev/null", ""},
        {"one line, no final newline", "a\nb\n", "printf joined", "joined\n"},
        {"only empty lines", "\n\n\n", "sed 's/^$/e/'", "x\ne\ne\n"},
    };
    // A second window on the buffer, its point on the last line.
    Window *other = add_window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text(c.text);
        undo_zot(curbp);
        other->dotline = curbp->header->prev;
        other->dotpos = 0;
        // x typed at the start, the point moved to line 2, then the filter.
        feed("x\x0e");
        run_loop();
        const int line = point_line(curwp);
        const int32_t offset = curwp->dotpos;
        feed("\x18#");
        feed(c.command);
        feed("\r");
        run_loop();
        EXPECT_EQ(text_of(curbp), c.filtered);
        feed("\x1f");
        run_loop();
        EXPECT_EQ(text_of(curbp), "x" + std::string(c.text));
        EXPECT_EQ(point_line(curwp), line);
        EXPECT_EQ(curwp->dotpos, offset);
        expect_windows_consistent();
        feed("\x1f");
        run_loop();
        EXPECT_EQ(text_of(curbp), c.text);
        expect_windows_consistent();
    }
}

// Undo after a filter goes on from the restored text: the steps before the
// filter are still there, each undone in its turn (typing joins the step of
// the command before it, so a motion key stands between). Reading a file
// still clears the log.
TEST_F(ShellTest, UndoAfterFilterKeepsTheLogBeforeIt) {
    set_text("c\nb\na\n");
    undo_zot(curbp);
    feed("1\x18#sort\r\x01" "2\x18#sort -r\r");
    run_loop();
    ASSERT_EQ(text_of(curbp), "b\na\n21c\n");
    const char *steps[] = {"21c\na\nb\n", "1c\na\nb\n", "1c\nb\na\n", "c\nb\na\n"};
    for (const char *after : steps) {
        feed("\x1f");
        run_loop();
        EXPECT_EQ(text_of(curbp), after);
    }
    feed("\x1f");
    run_loop();
    EXPECT_EQ(text_of(curbp), "c\nb\na\n");   // nothing left to undo
    std::ofstream("file.txt") << "from the file\n";
    feed("\x18#sort\r\x18\x12" "file.txt\ry\x1f");
    run_loop();
    EXPECT_EQ(text_of(curbp), "from the file\n");
    EXPECT_EQ(curbp->undolist == nullptr || curbp->undolist->kind == UNDO_CMND, true);
}

// A blank command is no filter: a macro line that leaves the command out,
// or one of only blanks, keeps the text instead of emptying the buffer.
TEST_F(ShellTest, BlankFilterCommandKeepsTheText) {
    // docmd takes the argument from the macro line, so no keys are queued here. The typed form of
    // the same rule is checked after the loop.
    for (const char *line : {"filter-buffer", "filter-buffer \"\"", "filter-buffer \"  ~t \""}) {
        SCOPED_TRACE(line);
        set_text("b\na\n");
        EXPECT_EQ(docmd(line), FALSE);
        EXPECT_EQ(text_of(curbp), "b\na\n");
        EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    }
    set_text("b\na\n");
    EXPECT_EQ(run("filter-buffer", "   "), FALSE);
    EXPECT_EQ(text_of(curbp), "b\na\n");
}

TEST_F(ShellTest, FilterOfANarrowedBufferKeepsTheHiddenLines) {
    set_text("top\nc\nb\na\nbottom\n");
    curwp->dotline = curbp->header->next->next;
    // With the dot on "c", three steps on is "bottom". A mark at its offset 0 makes the region
    // exactly "c\nb\na\n", and "top" and "bottom" are hidden.
    curwp->marklines[0] = curwp->dotline->next->next->next;
    curwp->markpos[0] = 0;
    ASSERT_EQ(narrow(FALSE, 1), TRUE);
    ASSERT_EQ(text_of(curbp), "c\nb\na\n");
    EXPECT_EQ(run("filter-buffer", "sort"), TRUE);
    EXPECT_EQ(text_of(curbp), "a\nb\nc\n");
    // Widening must put the hidden lines back around the new lines, although the lines they were
    // next to before are gone.
    unnarrow(curbp);
    EXPECT_EQ(text_of(curbp), "top\na\nb\nc\nbottom\n");
}

// In a narrowed buffer the undo of a filter gives back the lines shown;
// with lines hidden below, the old lines can only come back once widened
// (undo says so and keeps the rest of the step for then).
TEST_F(ShellTest, FilterOfANarrowedBufferIsUndone) {
    struct Case {
        const char *what;
        int first, last;   // lines narrowed to
        bool widen;        // undo needs widening first
    };
    const Case cases[] = {
        {"lines hidden above", 2, 5, false},
        {"lines hidden above and below", 2, 4, true},
        {"lines hidden below", 1, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_text("top\nc\nb\na\nbottom\n");
        undo_zot(curbp);
        ASSERT_EQ(gotoline(TRUE, c.first), TRUE);
        setmark(FALSE, 1);
        ASSERT_EQ(gotoline(TRUE, c.last), TRUE);
        if (c.last == 5)
            curwp->dotline = curbp->header;
        feed("\x18<\x18#sort\r");
        run_loop();
        ASSERT_NE(curbp->narrowtop != nullptr || curbp->narrowbottom != nullptr, false);
        const std::string narrowed = text_of(curbp);
        feed("\x1f");
        run_loop();
        if (c.widen) {
            EXPECT_STREQ(lastmesg.data(), "%Cannot undo outside the narrowed lines; widen first");
            feed("\x18>\x1f");
            run_loop();
        }
        feed("\x18>");
        run_loop();
        EXPECT_EQ(text_of(curbp), "top\nc\nb\na\nbottom\n") << "narrowed to " << narrowed;
        expect_windows_consistent();
    }
}

TEST_F(ShellTest, RefusalsRunNothing) {
    const char *names[] = {"shell-command", "execute-program", "pipe-command", "filter-buffer",
                           "i-shell"};
    restflag = TRUE;
    // i-shell asks for no command and runs what SHELL holds, so this gives it the same visible
    // trace as the others: a file named "ran".
    setenv("SHELL", "touch ran", 1);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        set_text("x\n");
        EXPECT_EQ(run(name, "touch ran"), FALSE);
        EXPECT_STREQ(lastmesg.data(), "[That command is RESTRICTED]");
        EXPECT_FALSE(fs::exists("ran"));
        // A refused command can leave its reply unread, and those keys would then be taken as
        // input by the next command in the list.
        rec.keys.clear();
        rec.next = 0;
    }
    unsetenv("SHELL");
    restflag = FALSE;
    curbp->modes |= MODE_VIEW;
    EXPECT_EQ(run("filter-buffer", "touch ran"), FALSE);
    EXPECT_STREQ(lastmesg.data(), "[Key illegal in VIEW mode]");
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_EQ(text_of(curbp), "x\n");
    // An aborted reply runs nothing either.
    curbp->modes &= ~MODE_VIEW;
    rec.keys.clear();
    rec.next = 0;
    feed("touch ran\x07");
    // Control-G gives ABORT, which callers can tell from the FALSE of a refused or failed command.
    EXPECT_EQ(fncmatch("filter-buffer")(FALSE, 1), ABORT);
    EXPECT_FALSE(fs::exists("ran"));
}

TEST_F(ShellTest, PipeCommandShowsTheOutputInTheCommandBuffer) {
    set_text("my text\n");
    // pipe-command makes its own buffer current, so the original has to be remembered here.
    Buffer *mine = curbp;
    EXPECT_EQ(run("pipe-command", "echo one; echo two"), TRUE);
    Buffer *cmd = bfind("command", FALSE, 0);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(text_of(cmd), "one\ntwo\n");
    EXPECT_NE(cmd->modes & MODE_VIEW, 0u);
    EXPECT_STREQ(cmd->filename.data(), "");
    EXPECT_EQ(curbp, cmd);
    ASSERT_NE(wheadp->next, nullptr);
    EXPECT_EQ(wheadp->next->next, nullptr);
    // Either window may be the upper one; the test asks just that the original buffer is still
    // shown in one of them.
    EXPECT_TRUE(wheadp->buffer == mine || wheadp->next->buffer == mine);
    EXPECT_EQ(text_of(mine), "my text\n");
    // The current window shows the old output: it cannot be replaced, and
    // the windows stay.
    EXPECT_EQ(run("pipe-command", "echo three"), FALSE);
    EXPECT_STREQ(lastmesg.data(), "Buffer is being displayed");
    EXPECT_EQ(text_of(bfind("command", FALSE, 0)), "one\ntwo\n");
    ASSERT_NE(wheadp->next, nullptr);
    // From the other window it can: one window, then a split.
    curwp = wheadp->buffer == mine ? wheadp : wheadp->next;
    // The window is switched by hand, so curbp has to be set to match curwp; commands act on both.
    curbp = curwp->buffer;
    EXPECT_EQ(run("pipe-command", "echo three"), TRUE);
    EXPECT_EQ(text_of(bfind("command", FALSE, 0)), "three\n");
    EXPECT_EQ(wheadp->next->next, nullptr);
    // A failing command shows nothing and keeps the windows.
    curwp = wheadp->buffer == mine ? wheadp : wheadp->next;
    curbp = curwp->buffer;
    ASSERT_EQ(zotbuf(bfind("command", FALSE, 0)), FALSE);   // still shown below
    EXPECT_EQ(run("pipe-command", "false"), FALSE);
    // The buffer with "three" from the previous run is gone as well, so old output cannot pass for
    // that of the failed command.
    EXPECT_EQ(bfind("command", FALSE, 0), nullptr);
    EXPECT_EQ(wheadp->next, nullptr);
    expect_windows_consistent();
}

TEST_F(ShellTest, ShellCommandWaitsForAKeyAndReportsTheStatus) {
    struct Case {
        const char *command;
        int status;
    };
    const Case cases[] = {{"true", TRUE}, {"exit 4", FALSE}, {"kill -TERM $$", FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // The Return ends the command line and the "q" answers the wait after [End].
        feed(std::string(c.command) + "\rq");
        EXPECT_EQ(fncmatch("shell-command")(FALSE, 1), c.status);
        EXPECT_STREQ(lastmesg.data(), "[End]");
        EXPECT_EQ(rec.next, rec.keys.size());   // the key after [End] was read
    }
    EXPECT_EQ(run("shell-command", "echo hi > made"), TRUE);
    EXPECT_EQ(slurp("made"), "hi\n");
    EXPECT_STREQ(timeset(), timeset());
    // 24 is the length of a date such as "Thu Jan  1 00:00:00 1970", without a newline.
    EXPECT_EQ(std::string(timeset()).size(), 24u);
}

// Kept outside the test because record_handoff is a plain function and has no object to store its
// calls in.
std::vector<int> handoffs;
void record_handoff(int giving) { handoffs.push_back(giving); }

TEST_F(ShellTest, InteractiveShellIsSHELLAndTheHandOffHookBracketsIt) {
    handoffhook = record_handoff;
    handoffs.clear();
    setenv("SHELL", "echo ran > shellran", 1);
    EXPECT_EQ(fncmatch("i-shell")(FALSE, 1), TRUE);
    EXPECT_EQ(slurp("shellran"), "ran\n");
    // TRUE is recorded when the terminal is given to the child and FALSE when it is taken back.
    EXPECT_EQ(handoffs, (std::vector<int>{TRUE, FALSE}));
    setenv("SHELL", "exit 1", 1);
    EXPECT_EQ(fncmatch("i-shell")(FALSE, 1), FALSE);
    unsetenv("SHELL");
    EXPECT_EQ(run("filter-buffer", "cat"), TRUE);
    // Three children have run: a shell that succeeded, one that failed and a filter. Each adds one
    // TRUE, FALSE pair, so a failing child must not skip the second call.
    EXPECT_EQ(handoffs, (std::vector<int>{TRUE, FALSE, TRUE, FALSE, TRUE, FALSE}));
    // The hook is global and would go on recording in later tests.
    handoffhook = nullptr;
}

}  // namespace
