// Command lines, procedures, macro files and buffer execution with the
// directives, the error report, the runaway bounds and the fixed fields.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/window.h"
#include "files/fileio.h"
#include "macro.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

using namespace macrotest;
namespace fs = std::filesystem;

namespace {

class ExecTest : public MacroTest {};

TEST_F(ExecTest, CommandLinesTakeCountsAndAnswers) {
    headless::set_text("abcdef\nline2\nline3\n");
    const struct { const char *line; int status; int offset; } cases[] = {
        {"forward-character", TRUE, 1},
        {"2 forward-character", TRUE, 3},
        {"0 forward-character", TRUE, 3},
        {"&add 1 1 forward-character", TRUE, 5},
        {"-1 forward-character", FALSE, 5},   // "-1" is a word, not a count
        {"no-such-command", FALSE, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(docmd(c.line), c.status);
        EXPECT_EQ(curwp->dotpos, c.offset);
    }
    EXPECT_EQ(msg(), "[No such function]");
    ASSERT_EQ(docmd("set %n 2"), TRUE);
    ASSERT_EQ(docmd("%n next-line"), TRUE);
    EXPECT_EQ(headless::point_line(curwp), 3);
    ASSERT_EQ(docmd("goto-line 2"), TRUE);   // a prompt answered by the line
    EXPECT_EQ(headless::point_line(curwp), 2);
    EXPECT_EQ(docmd("goto-line !bad"), FALSE);   // a token without value
    EXPECT_EQ(cmdstatus, FALSE);
    EXPECT_EQ(docmd("execute-command-line \"2 backward-character\""), TRUE);
}

// A macro file that is a device is read up to the bound of one: what was
// read is half a script and is not run. An empty one runs.
TEST_F(ExecTest, AMacroFileNotReadWholeIsNotRun) {
    fio_maxspecial = 4096;
    EXPECT_EQ(dofile("/dev/zero"), FALSE);
    EXPECT_EQ(std::string(lastmesg.data()), "%Macro file not read whole: /dev/zero");
    EXPECT_EQ(dofile("/dev/null"), TRUE);
    fio_maxspecial = int64_t{64} << 20;
}

TEST_F(ExecTest, PromptsOfEveryKindAnswerFromTheLine) {
    script("other", "x\n");
    ASSERT_EQ(docmd("select-buffer other"), TRUE);
    EXPECT_STREQ(curbp->name.data(), "other");
    ASSERT_EQ(docmd("name-buffer renamed"), TRUE);
    EXPECT_STREQ(curbp->name.data(), "renamed");
    ASSERT_EQ(docmd("bind-to-key next-line ^Xz"), TRUE);
    EXPECT_STREQ(transbind("^XZ"), "next-line");
    ASSERT_EQ(docmd("unbind-key ^XZ"), TRUE);
    EXPECT_STREQ(transbind("^XZ"), "ERROR");
    ASSERT_EQ(docmd("describe-key ^F"), TRUE);
    EXPECT_EQ(msg(), ": describe-key ^F forward-character");
    // Buffers and file names of the other file and buffer commands.
    script("doomed", "d\n");
    ASSERT_EQ(docmd("delete-buffer doomed"), TRUE);
    EXPECT_EQ(bfind("doomed", FALSE, 0), nullptr);
    ASSERT_EQ(docmd("change-file-name /tmp/renamed.txt"), TRUE);
    EXPECT_STREQ(curbp->filename.data(), "/tmp/renamed.txt");
    ASSERT_EQ(docmd("apropos word"), TRUE);
    EXPECT_NE(bfind("Binding list", FALSE, 0), nullptr);
    // File names: a scratch file written and found again.
    char dir[] = "/tmp/velmora-exec-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/out.txt";
    ASSERT_EQ(docmd(("write-file " + file).c_str()), TRUE);
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "x");
    ASSERT_EQ(docmd(("find-file " + file).c_str()), TRUE);
    EXPECT_EQ(std::string(curbp->filename.data()), file);
    fs::remove_all(dir);
}

TEST_F(ExecTest, NamedCommandsRunByName) {
    headless::set_text("abc\n");
    ASSERT_EQ(docmd("execute-named-command forward-character"), TRUE);
    EXPECT_EQ(curwp->dotpos, 1);
    EXPECT_EQ(docmd("execute-named-command nonesuch"), FALSE);
    EXPECT_EQ(msg(), "[No such function]");
    EXPECT_EQ(docmd("execute-named-command &div 1 0"), FALSE);
    // From a macro the named command asks its own questions on the keyboard.
    headless::feed("1\r");
    curwp->dotline = curbp->header->next;
    ASSERT_EQ(docmd("execute-named-command goto-line"), TRUE);
    // Typed at the keyboard: M-X with completion.
    headless::feed("\x1bxforward-ch\t");
    headless::feed("\x1bx" "end-of-line\r");
    headless::run_loop();
    EXPECT_EQ(curwp->dotpos, 3);
}

TEST_F(ExecTest, ProceduresTakeTheirParametersFromTheCallingLine) {
    ASSERT_EQ(run("store-procedure myproc %a %b ; comment\n"
                  "  ; not stored\n"
                  "\n"
                  "    set %got &cat %a %b\n"
                  "  !if TRUE\n"
                  "!endm\n"
                  "set %after 1"),
              TRUE);
    Buffer *pb = bfind("[myproc]", FALSE, 0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(headless::text_of(pb), "set %got &cat %a %b\n!if TRUE\n");
    EXPECT_EQ(pb->argcount, 2);
    EXPECT_TRUE(pb->flags & BUF_INVISIBLE);
    EXPECT_EQ(uvar("after"), "1");
    EXPECT_EQ(uvar("got"), "ERROR");   // stored, not run
    EXPECT_EQ(mstore, FALSE);
    ASSERT_EQ(docmd("myproc 5 abc"), TRUE);
    EXPECT_EQ(uvar("got"), "5abc");
    EXPECT_EQ(uvar("a"), "ERROR");   // parameters are locals
    ASSERT_EQ(docmd("myproc 1"), TRUE);
    EXPECT_EQ(uvar("got"), "1");
    ASSERT_EQ(docmd("2 myproc x y"), TRUE);
    // Interactively the parameters are asked for.
    headless::feed("p\r");
    ASSERT_EQ(docmd("execute-named-command execute-procedure"), FALSE);   // the name is asked too
    EXPECT_EQ(msg(), "No such procedure");
    headless::feed("myproc\rp\rq\r");
    ASSERT_EQ(execproc(FALSE, 1), TRUE);
    EXPECT_EQ(uvar("got"), "pq");
    EXPECT_EQ(docmd("execute-procedure nosuch"), FALSE);
    EXPECT_EQ(msg(), "No such procedure");
    EXPECT_EQ(storeproc(FALSE, 1), FALSE);   // not from a command line
    // A procedure that stores a new body for itself goes on with the old.
    script("[self]", "store-procedure self\nset %new 1\n!endm\nset %old 1");
    ASSERT_EQ(docmd("self"), TRUE);
    EXPECT_EQ(uvar("old"), "1");
    EXPECT_EQ(headless::text_of(bfind("[self]", FALSE, 0)), "set %new 1\n");
    ASSERT_EQ(docmd("self"), TRUE);
    EXPECT_EQ(uvar("new"), "1");
    // A key bound to the procedure runs it.
    script("[bump]", "set %k &add %k 1");
    ASSERT_EQ(docmd("macro-to-key bump ^Xq"), TRUE);
    headless::feed("\x18q\x18q");
    headless::run_loop();
    EXPECT_EQ(uvar("k"), "2");
    EXPECT_STREQ(transbind("^XQ"), "[bump]");
}

TEST_F(ExecTest, ConditionalsNest) {
    const struct { const char *text; const char *want; } cases[] = {
        {"!if FALSE\n!if TRUE\nset %r a\n!endif\n!else\nset %r b\n!endif", "b"},
        {"!if TRUE\nset %r a\n!else\nset %r b\n!endif", "a"},
        {"!if TRUE\nset %r a\n!else\nset %r b\n!else\nset %r &cat %r c\n!endif", "ac"},
        {"!if 0\nset %r a\n!endif\nset %s 1", "ERROR"},
        {"!iffy TRUE\nset %r a\n!endif", "a"},
        {"set %r start\n!if !notatoken\nset %r a\n!endif", "start"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        varinit();
        EXPECT_EQ(run(c.text), TRUE);
        EXPECT_EQ(uvar("r"), c.want);
    }
}

TEST_F(ExecTest, LoopsLabelsAndJumps) {
    const struct { const char *text; const char *want; } cases[] = {
        {"set %i 0\n!while &les %i 5\nset %i &add %i 1\n!endwhile\nset %r %i", "5"},
        {"set %r x\n!while FALSE\nset %r y\n!endwhile", "x"},
        {"set %r 0\n!while TRUE\nset %j 0\n!while TRUE\n!if &equ %j 3\n!break\n!endif\nset %j &add %j 1\n"
         "!endwhile\nset %r &add %r %j\n!if &gre %r 5\n!break\n!endif\n!endwhile",
         "6"},
        {"set %i 0\n*loop\nset %i &add %i 1\n!if &les %i 4\n!goto lo\n!endif\nset %r %i", "4"},
        {"set %r a\n!goto end\nset %r b\n  *end\n*end2\nset %r &cat %r c", "ac"},
        {"set %r a\n!return\nset %r b", "a"},
        {"set %r a\n!if FALSE\n!return\n!endif\nset %r b", "b"},
        {"set %r a\n!force no-such-command\nset %r b", "b"},
        {"set %r s\n!while TRUE\n!if FALSE\n!endwhile\nset %r &cat %r a\n!endif\nset %r &cat %r b\n!return",
         "sab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        varinit();
        EXPECT_EQ(run(c.text), TRUE);
        EXPECT_EQ(uvar("r"), c.want);
    }
}

TEST_F(ExecTest, ErrorsNameTheBufferAndLine) {
    const struct { const char *text; int status; const char *report; } cases[] = {
        {"set %r 1\n\nno-such-command\nset %r 2", FALSE, "%Macro Failed in < test> at line 3"},
        {"!break", FALSE, "%!BREAK outside of any !WHILE loop in < test> at line 1"},
        {"set %r 1\n!endwhile", FALSE, "%!ENDWHILE with no preceding !WHILE in < test> at line 2"},
        {"set %r 1\n!while TRUE\nset %r 2", FALSE, "%!WHILE with no matching !ENDWHILE in < test> at line 2"},
        {"!goto nowhere", FALSE, "%No such label in < test> at line 1"},
        {"!bogus", FALSE, "%Unknown Directive in < test> at line 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        varinit();
        exec_error = FALSE;
        EXPECT_EQ(run(c.text), c.status);
        EXPECT_EQ(std::string(lastmesg.data()), std::string(c.report).substr(0));
        EXPECT_TRUE(exec_error);
    }
    // Lines the scan took for a stored procedure that was not stored.
    for (const char *loop : {"!while FALSE", "!endwhile", "!break"}) {
        SCOPED_TRACE(loop);
        varinit();
        EXPECT_EQ(run(std::string("!if FALSE\nstore-procedure x\n!endif\n") + loop + "\n!endm"), FALSE);
        EXPECT_EQ(msg(), "%Internal While loop error in < test> at line 4");
    }
    // A scan error runs no line at all.
    varinit();
    EXPECT_EQ(run("set %r 1\n!while TRUE"), FALSE);
    EXPECT_EQ(uvar("r"), "ERROR");
    // The windows showing the buffer point at the failing line.
    Buffer *bp = script("shown", "set %r 1\nset %r 2\nbad-command\n");
    ASSERT_EQ(swbuffer(bp), TRUE);
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(headless::point_line(curwp), 3);
    // A failure propagates outward, each level reporting its own line.
    script("[inner]", "set %x 1\nbad-command");
    EXPECT_EQ(run("set %y 1\ninner"), FALSE);
    EXPECT_EQ(msg(), "%Macro Failed in < test> at line 2");
}

TEST_F(ExecTest, MacroFilesRunAndLeaveNothingBehind) {
    char dir[] = "/tmp/velmora-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::ofstream(d + "/good.cmd") << "set %ran good\n";
    std::ofstream(d + "/bad.cmd") << "set %ran bad\nno-such-command\n";
    std::ofstream(d + "/plain") << "set %ran plain\n";
    std::ofstream(d + "/plain.txt") << "set %ran txt\n";
    ASSERT_EQ(docmd(("execute-file " + d + "/good").c_str()), TRUE);
    EXPECT_EQ(uvar("ran"), "good");
    EXPECT_EQ(bfind("good.cmd", FALSE, 0), nullptr);
    EXPECT_EQ(docmd(("execute-file " + d + "/bad").c_str()), FALSE);
    EXPECT_EQ(uvar("ran"), "bad");
    Buffer *kept = bfind("bad.cmd", FALSE, 0);
    ASSERT_NE(kept, nullptr);   // kept for inspection
    EXPECT_TRUE(kept->modes & MODE_VIEW);
    EXPECT_EQ(msg(), "%Macro Failed in < bad.cmd> at line 2");
    ASSERT_EQ(docmd(("source " + d + "/plain").c_str()), TRUE);
    EXPECT_EQ(uvar("ran"), "plain");
    EXPECT_EQ(docmd(("execute-file " + d + "/nothere.txt").c_str()), FALSE);
    headless::feed(d + "/missing\r");
    EXPECT_EQ(execfile(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%No such file as " + d + "/missing.cmd");
    ASSERT_EQ(docmd(("3 execute-file " + d + "/plain.txt").c_str()), TRUE);
    EXPECT_EQ(uvar("ran"), "txt");
    fs::remove_all(d);
}

// A file name given on a command line that is longer than an argument can
// hold is refused, never cut into the name of another file.
TEST_F(ExecTest, FileNamesTooLongForAnArgumentAreRefused) {
    char dir[] = "/tmp/velmora-long-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    for (const char *cmd : {"write-file", "find-file", "append-file"}) {
        SCOPED_TRACE(cmd);
        const std::string name = d + "/" + std::string(200, 'n');
        EXPECT_EQ(docmd((std::string(cmd) + " \"" + name + "\"").c_str()), FALSE);
        EXPECT_EQ(msg(), "%File name too long");
        EXPECT_TRUE(fs::is_empty(d));
    }
    // One that fits is taken whole.
    const std::string fits = d + "/" + std::string(100 - d.size(), 'f');
    EXPECT_EQ(docmd(("write-file \"" + fits + "\"").c_str()), TRUE);
    EXPECT_TRUE(fs::exists(fits));
    fs::remove_all(d);
}

TEST_F(ExecTest, ExecuteBufferRunsItsLines) {
    script("prog", "set %r ran\n");
    ASSERT_EQ(docmd("execute-buffer prog"), TRUE);
    EXPECT_EQ(uvar("r"), "ran");
    EXPECT_EQ(docmd("execute-buffer nosuch"), ABORT);
    // A buffer that empties itself while it runs goes on from its copy.
    headless::set_text("set %a 1\nbeginning-of-file\nset-mark\nend-of-file\nkill-region\nset %b 2\n");
    ASSERT_EQ(docmd("execute-buffer main"), TRUE);
    EXPECT_EQ(uvar("b"), "2");
    EXPECT_EQ(headless::text_of(curbp), "");
}

TEST_F(ExecTest, HooksRunProcedures) {
    ASSERT_EQ(run("store-procedure onread\nset %hooked &add %hooked 1\n!endm\nset %hooked 0\nset $bufhook onread"),
              TRUE);
    EXPECT_EQ(value("$bufhook"), "[onread]");
    script("second", "x\n");
    ASSERT_EQ(docmd("select-buffer second"), TRUE);
    EXPECT_EQ(uvar("hooked"), "1");
}

// A hook cannot delete the buffer that is being read or switched to while
// the reading or the switch goes on: the deletion fails inside the hook.
TEST_F(ExecTest, HooksCannotDeleteTheBufferInHand) {
    char dir[] = "/tmp/velmora-hook-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::ofstream(d + "/g.txt") << "one\ntwo\n";
    const std::string find = "find-file " + d + "/g.txt";
    struct Case {
        const char *hook;
        const char *doomed;   // what the procedure deletes
    };
    const Case cases[] = {
        {"$readhook", "g.txt"},   // the buffer being read, after the hook leaves it
        {"$exbhook", "g.txt"},    // the buffer about to be shown
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hook);
        const std::string prog = std::string("store-procedure zap\n!force delete-buffer ") + c.doomed +
                                 "\n!endm\nset " + c.hook + " zap";
        const bool switching = std::string(c.hook) == "$exbhook";
        if (switching) {
            // The buffer exists, not shown, before the switch to it.
            ASSERT_EQ(docmd(find.c_str()), TRUE);
            ASSERT_EQ(docmd("select-buffer main"), TRUE);
        }
        ASSERT_EQ(run(prog), TRUE);
        if (switching) {
            EXPECT_EQ(docmd("select-buffer g.txt"), TRUE);
        } else {
            EXPECT_EQ(docmd(find.c_str()), TRUE);
        }
        ASSERT_EQ(docmd(("set " + std::string(c.hook) + " nop").c_str()), TRUE);
        Buffer *bp = bfind("g.txt", FALSE, 0);
        ASSERT_NE(bp, nullptr);
        EXPECT_EQ(headless::text_of(bp), "one\ntwo\n");
        headless::expect_windows_consistent();
        ASSERT_EQ(docmd("select-buffer main"), TRUE);
        ASSERT_EQ(docmd("delete-buffer g.txt"), TRUE);
    }
    fs::remove_all(d);
}

// A read hook that edits works on the buffer being read, shown in the
// current window; a macro file read only to be run does not run it, since
// no window shows that buffer.
TEST_F(ExecTest, AReadHookThatEditsTouchesOnlyTheBufferRead) {
    char dir[] = "/tmp/velmora-rhook-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::ofstream(d + "/g.txt") << "one\ntwo\n";
    std::ofstream(d + "/run.cmd") << "set %ran yes\n";
    headless::set_text("main text\n");
    ASSERT_EQ(run("store-procedure stamp\ninsert-string \"hook~n\"\n!endm\nset $readhook stamp"), TRUE);
    ASSERT_EQ(docmd(("find-file " + d + "/g.txt").c_str()), TRUE);
    EXPECT_EQ(headless::text_of(curbp), "hook\n\none\ntwo\n");
    EXPECT_EQ(headless::text_of(bfind("main", FALSE, 0)), "main text\n");
    headless::expect_windows_consistent();
    // A buffer read when first shown, as a file named on the command line.
    ASSERT_EQ(docmd("select-buffer main"), TRUE);
    Buffer *later = bfind("later", TRUE, 0);
    ASSERT_NE(later, nullptr);
    setfield(later->filename, (d + "/g.txt").c_str());
    later->active = 0;
    ASSERT_EQ(docmd("select-buffer later"), TRUE);
    EXPECT_EQ(headless::text_of(later), "hook\n\none\ntwo\n");
    EXPECT_EQ(headless::text_of(bfind("main", FALSE, 0)), "main text\n");
    headless::expect_windows_consistent();
    ASSERT_EQ(docmd("select-buffer main"), TRUE);
    ASSERT_EQ(docmd(("execute-file " + d + "/run.cmd").c_str()), TRUE);
    EXPECT_EQ(uvar("ran"), "yes");
    EXPECT_EQ(headless::text_of(curbp), "main text\n");
    headless::expect_windows_consistent();
    ASSERT_EQ(docmd("set $readhook nop"), TRUE);
    fs::remove_all(d);
}

// A write hook that makes another buffer current: the file is not written
// with that buffer's text, and the buffer asked for keeps its changed mark.
TEST_F(ExecTest, AWriteHookThatSwitchesBuffersWritesNothing) {
    char dir[] = "/tmp/velmora-whook-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::ofstream(d + "/g.txt") << "one\ntwo\n";
    ASSERT_EQ(docmd(("find-file " + d + "/g.txt").c_str()), TRUE);
    Buffer *bp = curbp;
    ASSERT_EQ(run("store-procedure away\nselect-buffer other\n!endm\nset $writehook away"), TRUE);
    ASSERT_EQ(docmd("insert-string x"), TRUE);
    for (const std::string &line : {std::string("save-file"), "write-file " + d + "/g2.txt"}) {
        SCOPED_TRACE(line);
        if (curbp != bp) {
            ASSERT_EQ(docmd("select-buffer g.txt"), TRUE);
        }
        EXPECT_NE(docmd(line.c_str()), TRUE);
        std::ifstream in(d + "/g.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "one\ntwo\n");
        EXPECT_NE(bp->flags & BUF_CHANGED, 0);
    }
    EXPECT_FALSE(fs::exists(d + "/g2.txt"));
    ASSERT_EQ(docmd("set $writehook nop"), TRUE);
    ASSERT_EQ(docmd("select-buffer g.txt"), TRUE);
    EXPECT_EQ(docmd("save-file"), TRUE);
    std::ifstream in(d + "/g.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "xone\ntwo\n");
    fs::remove_all(d);
}

// A hook does not set itself off again: procedures on the buffer hooks that
// switch buffers run a few times, not once per switch they cause (two such
// hooks would otherwise double the work at every level of nesting).
TEST_F(ExecTest, HooksDoNotRunFromInsideThemselves) {
    script("second", "x\n");
    ASSERT_EQ(run("store-procedure hop\nset %n &add %n 1\n!if &les %n 40\n  next-buffer\n!endif\n!endm\n"
                  "set %n 0\nset $bufhook hop\nset $exbhook hop"),
              TRUE);
    EXPECT_EQ(docmd("select-buffer second"), TRUE);
    EXPECT_LT(asc_int(uvar("n").c_str()), 10) << uvar("n");
    EXPECT_GT(asc_int(uvar("n").c_str()), 0);
    // A command on the hook, which used to recurse until the stack ran out.
    ASSERT_EQ(run("set $bufhook next-buffer\nset $exbhook nop"), TRUE);
    EXPECT_EQ(docmd("select-buffer main"), TRUE);
    ASSERT_EQ(run("set $bufhook nop\nset $exbhook nop"), TRUE);
    headless::expect_windows_consistent();
}

TEST_F(ExecTest, RunawayRecursionIsBounded) {
    script("[again]", "again");
    EXPECT_EQ(docmd("again"), FALSE);
    EXPECT_EQ(uvar("never"), "ERROR");
    // Each level reported its line; the innermost says why.
    script("[deep]", "set %d &add %d 1\ndeep");
    ASSERT_EQ(docmd("set %d 0"), TRUE);
    EXPECT_EQ(docmd("deep"), FALSE);
    EXPECT_EQ(uvar("d"), std::to_string(MAXEXEC));
    // Command lines that run themselves through execute-command-line.
    ASSERT_EQ(docmd("set %self \"execute-command-line %self\""), TRUE);
    EXPECT_EQ(docmd("execute-command-line %self"), FALSE);
    EXPECT_EQ(msg(), "%Macro nesting too deep");
}

int always() { return TRUE; }

TEST_F(ExecTest, TheAbortKeyStopsAnEndlessLoop) {
    keywaiting = always;
    headless::feed("\x07");
    EXPECT_EQ(run("set %i 0\n!while TRUE\nset %i &add %i 1\n!endwhile"), ABORT);
    EXPECT_EQ(msg().rfind("[Macro aborted] in < test> at line", 0), 0u);
    EXPECT_GT(asc_int(uvar("i").c_str()), 0);
    // Another key waits to be read and does not stop the loop.
    headless::feed("z");
    EXPECT_EQ(run("set %i 0\n!while &les %i 500\nset %i &add %i 1\n!endwhile"), TRUE);
    EXPECT_EQ(uvar("i"), "500");
    EXPECT_EQ(tgetc(), 'z');
}

// The look at the keyboard for the abort key reads the terminal only: a
// key typed while a keyboard macro plays keeps its place after the played
// keys, and one typed while a recording goes on is recorded once.
TEST_F(ExecTest, TheAbortCheckLeavesKeyboardMacrosAlone) {
    keywaiting = always;
    const char *loop = "set %i 0\n!while &les %i 200\nset %i &add %i 1\n!endwhile";
    kbdm[0] = 'a';
    kbdm[1] = 'b';
    kbdend = 2;
    ASSERT_EQ(ctlxe(FALSE, 1), TRUE);
    headless::feed("z");
    EXPECT_EQ(run(loop), TRUE);
    EXPECT_EQ(tgetc(), 'a');
    EXPECT_EQ(tgetc(), 'b');
    EXPECT_EQ(tgetc(), 'z');
    EXPECT_EQ(kbdmode, 0);

    ASSERT_EQ(ctlxlp(FALSE, 1), TRUE);
    headless::feed("y");
    EXPECT_EQ(run(loop), TRUE);
    EXPECT_EQ(tgetc(), 'y');
    EXPECT_EQ(kbdend, 1);
    EXPECT_EQ(kbdm[0], 'y');
    kbdmode = 0;
}

TEST_F(ExecTest, TheStepBoundStopsAnEndlessLoop) {
    maxsteps = 1000;
    EXPECT_EQ(run("!while TRUE\n!endwhile"), FALSE);
    EXPECT_EQ(msg(), "%Macro step limit reached in < test> at line 1");
}

TEST_F(ExecTest, OutOfMemoryStopsBeforeAnyLineRuns) {
    // The line copy, the loop scan and the locals, in that order.
    const char *const reports[] = {
        "%Out of Memory during macro execution in < oom> at line 1",
        "%Out of memory during while scan in < oom> at line 1",
        "%Out of memory allocating locals in < oom> at line 1",
    };
    for (long k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        Buffer *bp = script("oom", "set %r ran\n");
        varinit();
        alloc_fail_countdown = k;
        EXPECT_EQ(dobuf(bp), FALSE);
        alloc_fail_countdown = 0;
        EXPECT_EQ(uvar("r"), "ERROR");
        EXPECT_EQ(bp->execs, 0);
        EXPECT_EQ(uv_head, uv_global);
        EXPECT_EQ(msg(), reports[k - 1]);
    }
    EXPECT_EQ(run("set %r ran"), TRUE);
    EXPECT_EQ(uvar("r"), "ran");
    alloc_fail_countdown = 1;
    EXPECT_EQ(docmd("store-procedure p1 %a"), FALSE);
    alloc_fail_countdown = 0;
    // Every allocation of a stored procedure failing in turn: each failure
    // reports, stops storing, and leaves nothing half-run.
    bool stored = false;
    for (long k = 1; k < 40 && !stored; ++k) {
        SCOPED_TRACE(k);
        varinit();
        Buffer *bp = script("test", "store-procedure sp %x\nset %y 1\nset %z 2\n!endm\nset %after 1");
        alloc_fail_countdown = k;
        const int s = dobuf(bp);
        alloc_fail_countdown = 0;
        EXPECT_EQ(mstore, FALSE);
        EXPECT_EQ(uv_head, uv_global);
        if (s == TRUE) {
            stored = true;
            EXPECT_EQ(headless::text_of(bfind("[sp]", FALSE, 0)), "set %y 1\nset %z 2\n");
        } else {
            EXPECT_EQ(uvar("after"), "ERROR");
        }
    }
    EXPECT_TRUE(stored);
}

// Fields fed N-1, N, N+1 and 10N characters: the cut is the designed one
// and nothing overflows (the sanitizer build checks the second half).
TEST_F(ExecTest, FixedFieldsAreCutWhereDesigned) {
    struct Field {
        const char *what;
        int n;                      // characters the field keeps
        std::string (*probe)(int len);   // the length kept for an input of len
    };
    const Field fields[] = {
        {"token", 127, [](int len) {
             char tok[NTOKEN];
             const std::string s(static_cast<std::size_t>(len), 'a');
             token(s.c_str(), tok, NTOKEN);
             return std::to_string(std::strlen(tok));
         }},
        {"variable value", 127, [](int len) {
             const std::string line = "set %v " + std::string(static_cast<std::size_t>(len), 'v');
             docmd(line.c_str());
             return std::to_string(gtusr("v") == std::string("ERROR") ? 0 : std::strlen(gtusr("v")));
         }},
        {"variable name", 16, [](int len) {
             varinit();
             const std::string name(static_cast<std::size_t>(len), 'n');
             docmd(("set %" + name + " 1").c_str());
             return std::to_string(std::strlen(uv_global->slots()[0].name.data()));
         }},
        {"procedure name", 125, [](int len) {
             const std::string name(static_cast<std::size_t>(len), 'p');
             docmd(("store-procedure " + name).c_str());
             mstore = FALSE;
             Buffer *bp = bfind(("[" + name.substr(0, 125) + "]").c_str(), FALSE, 0);
             return std::to_string(bp != nullptr ? std::strlen(bp->name.data()) - 2 : 0);
         }},
        {"parameter name", 15, [](int len) {
             const std::string name(static_cast<std::size_t>(len), 'q');
             docmd(("store-procedure pp " + name).c_str());
             mstore = FALSE;
             Buffer *bp = bfind("[pp]", FALSE, 0);
             return std::to_string(bp != nullptr && bp->arglist ? std::strlen(bp->arglist->name) : 0);
         }},
    };
    for (const Field &f : fields) {
        for (int len : {f.n - 1, f.n, f.n + 1, 10 * f.n}) {
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(len));
            EXPECT_EQ(f.probe(len), std::to_string(len < f.n ? len : f.n));
        }
    }
    // A label longer than the label field still finds its line by its
    // first 127 characters.
    for (int len : {126, 127, 128, 1270}) {
        SCOPED_TRACE(len);
        varinit();
        const std::string label(static_cast<std::size_t>(len), 'l');
        EXPECT_EQ(run("!goto " + label + "\nset %r skipped\n*" + label + "\nset %r found"), TRUE);
        EXPECT_EQ(uvar("r"), "found");
    }
    // A very long command line is cut per token, never overflowing.
    const std::string longline = "set %long " + std::string(100000, 'z');
    EXPECT_EQ(run(longline), TRUE);
    EXPECT_EQ(std::strlen(gtusr("long")), 127u);
}

}  // namespace
