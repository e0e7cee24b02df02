// Batch mode from a real shell: the built editor runs a script over files
// with standard input, output and error redirected and no terminal at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files.h"

namespace fs = std::filesystem;

namespace {

class BatchTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const char *name, const std::string &text) { std::ofstream(dir / name) << text; }
    std::string read(const char *name) { return slurp(dir / name); }
    // Runs the editor through /bin/sh in dir with no terminal: standard
    // input from /dev/null, output and error to files, and no controlling
    // terminal (setsid). Returns the exit status.
    int velmora(const std::string &args) {
        const std::string cmd = "cd '" + dir.string() + "' && TERM=dumb setsid " VELMORA_BINARY " " + args +
                                " </dev/null >stdout.txt 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(BatchTest, AScriptEditsAndSavesTwoFiles) {
    write("a.txt", "alpha\nsecond a\n");
    write("b.txt", "beta\nsecond b\n");
    write("edit.cmd",
          "; the first line of each file gets a prefix\n"
          "set $line &cat \"1: \" $line\n"
          "save-file\n"
          "next-buffer\n"
          "set $line &upp $line\n"
          "save-file\n"
          "set %n &add 40 2\n"
          "display %n\n");
    EXPECT_EQ(velmora("-b edit.cmd a.txt b.txt"), 0);
    EXPECT_EQ(read("a.txt"), "1: alpha\nsecond a\n");
    EXPECT_EQ(read("b.txt"), "BETA\nsecond b\n");
    EXPECT_EQ(read("stdout.txt"), "");   // nothing drawn
    const std::string err = read("stderr.txt");
    EXPECT_NE(err.find("[Wrote 2 lines]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("%n = 42\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("\x1b"), std::string::npos) << err;
}

TEST_F(BatchTest, AFailingScriptStopsAndSavesNothingMore) {
    write("a.txt", "alpha\nrest\n");
    write("b.txt", "beta\nrest\n");
    write("fail.cmd",
          "set $line changed-a\n"
          "save-file\n"
          "set $line changed-again\n"
          "next-buffer\n"
          "set $line changed-b\n"
          "no-such-command\n"
          "save-file\n");
    EXPECT_EQ(velmora("-b fail.cmd a.txt b.txt"), 1);
    EXPECT_EQ(read("a.txt"), "changed-a\nrest\n");   // saved as told, and no more
    EXPECT_EQ(read("b.txt"), "beta\nrest\n");
    const std::string err = read("stderr.txt");
    EXPECT_NE(err.find("[No such function]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("%Macro Failed in < fail.cmd> at line 6\n"), std::string::npos) << err;
}

TEST_F(BatchTest, ExitValuesKeysAndMissingScripts) {
    write("a.txt", "x\n");
    write("exit.cmd", "set %x 1\n7 exit-velmora\nset %x 2\n");
    EXPECT_EQ(velmora("-b exit.cmd a.txt"), 7);
    // A command that asks the keyboard fails instead of waiting.
    write("key.cmd", "execute-named-command goto-line\n");
    EXPECT_EQ(velmora("-b key.cmd a.txt"), 1);
    const std::string err = read("stderr.txt");
    EXPECT_NE(err.find("a command asked for a key and was refused"), std::string::npos) << err;
    EXPECT_NE(err.find("in < key.cmd> at line 1"), std::string::npos) << err;
    EXPECT_EQ(velmora("-b nosuch.cmd a.txt"), 1);
    EXPECT_NE(read("stderr.txt").find("cannot read the script nosuch.cmd"), std::string::npos);
    EXPECT_EQ(velmora("-b"), 1);
    // "-i" sets a variable before the script runs; the script sees it.
    write("var.cmd", "!if &not &equ %given 5\n  no-such-command\n!endif\n");
    EXPECT_EQ(velmora("-i%given 5 -b var.cmd"), 0);
    EXPECT_EQ(velmora("-i%given 4 -b var.cmd"), 1);
}

// A file named on the command line that another editor has locked: the
// question about the lock is refused like every other, and says so, so the
// script's failure on a read-only buffer has a visible reason.
TEST_F(BatchTest, ALockQuestionBeforeTheScriptIsShown) {
    write("a.txt", "x\n");
    fs::create_directory(dir / "_xlk");
    write("_xlk/a.txt", "4242\nsomeone\nfarhost\nMon Dec 21 03:05:00 2026\n");
    write("edit.cmd", "insert-string y\nsave-file\n");
    EXPECT_EQ(velmora("-b edit.cmd a.txt"), 1);
    EXPECT_EQ(read("a.txt"), "x\n");
    const std::string err = read("stderr.txt");
    EXPECT_NE(err.find("File in use by someone@farhost at Mon Dec 21 03:05:00 2026, overide? [y/n]? \n"),
              std::string::npos) << err;
    EXPECT_NE(err.find("a command asked for a key and was refused"), std::string::npos) << err;
    EXPECT_NE(err.find("[Key illegal in VIEW mode]"), std::string::npos) << err;
}

// However the run ends, the files it locked are unlocked: no "_xlk" is left
// beside them. Another editor's lock is not the run's and stays.
TEST_F(BatchTest, EveryEndReleasesTheLocks) {
    struct Case {
        const char *what;
        const char *script;   // nullptr: no script file
        const char *args;
        int status;
    };
    const Case cases[] = {
        {"the script ran to its end", "set $line y\n", "-b s.cmd a.txt", 0},
        {"a failing line", "find-file b.txt\nno-such-command\n", "-b s.cmd a.txt", 1},
        {"an exit value", "find-file b.txt\n5 exit-velmora\n", "-b s.cmd a.txt", 5},
        {"a key asked for", "execute-named-command goto-line\n", "-b s.cmd a.txt b.txt", 1},
        {"no such script", nullptr, "-b nosuch.cmd a.txt", 1},
        {"no script named", nullptr, "a.txt -b", 1},
        {"exit before the script", "set $line y\n", "@quit -b s.cmd a.txt", 3},
    };
    write("quit.cmd", "3 exit-velmora\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("a.txt", "x\n");
        write("b.txt", "x\n");
        if (c.script != nullptr)
            write("s.cmd", c.script);
        EXPECT_EQ(velmora(c.args), c.status) << read("stderr.txt");
        EXPECT_FALSE(fs::exists(dir / "_xlk")) << read("stderr.txt");
        fs::remove(dir / "s.cmd");
    }
    // The run never owned another editor's lock, even one whose holder has
    // ended (the question cannot be answered here).
    fs::create_directory(dir / "_xlk");
    const std::string held = "1\nsomeone\nfarhost\nMon Dec 21 03:05:00 2026\n";
    write("_xlk/a.txt", held);
    write("s.cmd", "find-file b.txt\nno-such-command\n");
    EXPECT_EQ(velmora("-b s.cmd a.txt"), 1);
    EXPECT_EQ(read("_xlk/a.txt"), held);
    EXPECT_FALSE(fs::exists(dir / "_xlk/b.txt"));
    write("_xlk/a.txt", "999999999\nsomeone\nhere\nMon Dec 21 03:05:00 2026\n");
    EXPECT_EQ(std::system(("cd '" + dir.string() + "' && HOST=here TERM=dumb setsid " VELMORA_BINARY
                           " -b s.cmd a.txt </dev/null >stdout.txt 2>stderr.txt").c_str()) != 0, true);
    EXPECT_NE(read("stderr.txt").find("(no longer running), overide? [y/n]? \n"), std::string::npos)
        << read("stderr.txt");
    EXPECT_EQ(read("_xlk/a.txt"), "999999999\nsomeone\nhere\nMon Dec 21 03:05:00 2026\n");
}

// A script cannot be asked whether to write over a file that another buffer
// holds: it is refused and told why, and the file stays as it was.
TEST_F(BatchTest, WritingOverAnotherBuffersFileIsRefused) {
    struct Case {
        const char *what;
        const char *script;
        int status;
        const char *after;   // a.txt afterwards
    };
    const Case cases[] = {
        {"write-file", "next-buffer\nwrite-file a.txt\n", 1, "a\n"},
        {"write-file by another path", "next-buffer\nwrite-file ./sub/../a.txt\n", 1, "a\n"},
        {"append-file, holder changed", "set $line changed\nnext-buffer\nappend-file a.txt\n", 1,
         "a\n"},
        {"append-file, holder unchanged", "next-buffer\nappend-file a.txt\n", 0, "a\nb\n"},
        {"write-file, no holder", "next-buffer\nwrite-file c.txt\n", 0, "a\n"},
    };
    fs::create_directory(dir / "sub");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("a.txt", "a\n");
        write("b.txt", "b\n");
        write("s.cmd", c.script);
        EXPECT_EQ(velmora("-b s.cmd a.txt b.txt"), c.status);
        EXPECT_EQ(read("a.txt"), c.after);
        const std::string err = read("stderr.txt");
        EXPECT_EQ(err.find("%Another buffer holds that file: not written\n") != std::string::npos,
                  c.status != 0)
            << err;
        EXPECT_EQ(err.find("asked for a key"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "_xlk"));
    }
    EXPECT_EQ(read("c.txt"), "b\n");
}

// A message written in pieces is printed as one line: the question of a
// query-replace shows its pattern and its replacement with it.
TEST_F(BatchTest, AMessageWrittenInPiecesIsOneLine) {
    write("a.txt", "foo\n");
    write("ask.cmd", "query-replace-string foo bar\n");
    EXPECT_EQ(velmora("-b ask.cmd a.txt"), 1);
    const std::string err = read("stderr.txt");
    EXPECT_NE(err.find("Replace 'foo' with 'bar'? \n"), std::string::npos) << err;
}

TEST_F(BatchTest, StartupFilesRunFromTheCommandLine) {
    write("a.txt", "x\nend\n");
    write("start.cmd", "set %fromstart yes\n");
    write("check.cmd", "!if &not &seq %fromstart yes\n  no-such-command\n!endif\n");
    EXPECT_EQ(velmora("@start -b check.cmd a.txt"), 0);
    EXPECT_EQ(velmora("-b check.cmd a.txt"), 1);
    // "-e" runs error.cmd.
    write("error.cmd", "set %fromstart yes\n");
    EXPECT_EQ(velmora("-e -b check.cmd a.txt"), 0);
    // The default startup file (here in the current directory) is not run.
    write(".velmorarc", "set %fromstart yes\n");
    EXPECT_EQ(velmora("-b check.cmd a.txt"), 1);
}

}  // namespace
