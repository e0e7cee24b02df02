// Reading files into buffers: readin and its summaries, find-file and the
// buffer it picks or names, view-file, read-file, insert-file, the names
// made from file names, show-files, restricted mode, and the refusals.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/window.h"
#include "filetest.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

using namespace filetest;
using namespace headless;

namespace {

// Checks how files become buffer text, either by calling readin, getfile, ifile and their
// relatives directly or by queueing keys with feed and letting run_loop act on them. Each test
// builds its files in the test directory, then compares the last message, the buffer's text, flags
// and modes, and the window's point with a table of expected results. Loops over cases mostly call
// restart() so that buffers from one case cannot answer for the next. Global switches such as
// alloc_fail_countdown, keywaiting, clexec and newscreenflag steer the editor and must be set
// before the call they are meant to affect.
class ReadTest : public FileTest {};

// Starts a fresh editor inside a test that loops over cases.
void restart() {
    // Cases that count buffers or look them up by name depend on this reset: a buffer left by an
    // earlier case would turn a fresh read into "[Old buffer]" or force a different buffer name.
    reset_editor();
    start_editor();
}

// All cases read the same path into the same buffer without a restart, so each pass also shows
// that readin replaces the previous text instead of adding to it.
TEST_F(ReadTest, ReadinReadsTheFileAndCountsItsLines) {
    struct Case {
        const char *what;
        std::string bytes;
        std::string text;
        const char *message;
    };
    // The long line stands between two short ones: the case shows both that it arrives whole and
    // that its neighbours are still separate lines, three in all.
    const std::string longline(200000, 'L');
    // A last line without a newline still counts, so "a\nlast" gives 2 lines, and the text
    // compared ends every line with a newline. The CR of a CR LF pair is dropped. Counts of 0 and
    // 1 both take the singular "line".
    const Case cases[] = {
        {"empty file", "", "", "[Read 0 line]"},
        {"one line", "a\n", "a\n", "[Read 1 line]"},
        {"three lines", "a\nb\nc\n", "a\nb\nc\n", "[Read 3 lines]"},
        {"no final newline", "a\nlast", "a\nlast\n", "[Read 2 lines]"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", "[Read 2 lines]"},
        {"very long line", "x\n" + longline + "\ny\n", "x\n" + longline + "\ny\n", "[Read 3 lines]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = make("f.txt", c.bytes);
        // Set beforehand so that the flag check after the read proves readin clears it; without
        // this line the check would pass on a flag that was never there.
        curbp->flags |= BUF_INVISIBLE;
        EXPECT_EQ(readin(f.c_str(), FALSE), TRUE);
        EXPECT_EQ(text_of(curbp), c.text);
        EXPECT_EQ(msg(), c.message);
        EXPECT_STREQ(curbp->filename.data(), f.c_str());
        EXPECT_EQ(curbp->flags & (BUF_CHANGED | BUF_INVISIBLE | BUF_TRUNCATED), 0);
        // The buffer is a ring of lines closed by its header. For the empty file header->next is
        // the header itself, so the same comparison holds with no lines at all.
        EXPECT_EQ(curwp->dotline, curbp->header->next);
        EXPECT_EQ(curwp->topline, curbp->header->next);
        EXPECT_EQ(curwp->dotpos, 0);
    }
}

TEST_F(ReadTest, ReadinOfWhatCannotBeRead) {
    mkdir(path("sub").c_str(), 0755);
    struct Case {
        const char *what;
        std::string file;
        const char *message;
        uint8_t truncated;
    };
    // On Linux /proc/self/mem can be opened, but reading at offset 0 fails because nothing is
    // mapped there. That gives an I/O error after a successful open, which a missing file cannot
    // give.
    const Case cases[] = {
        {"missing file", path("new.txt"), "[New file]", 0},
        {"read error", "/proc/self/mem", "[I/O ERROR, Read 0 line]", BUF_TRUNCATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        set_text("old\n");
        // FALSE covers both the new file and the read error; only the message and BUF_TRUNCATED
        // tell them apart. In both cases the old text is gone and the buffer carries the new file
        // name.
        EXPECT_EQ(readin(c.file.c_str(), FALSE), FALSE);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(text_of(curbp), "");
        EXPECT_STREQ(curbp->filename.data(), c.file.c_str());
        EXPECT_EQ(curbp->flags & BUF_TRUNCATED, c.truncated);
    }
    // A directory is refused before the buffer is touched.
    for (const std::string &d : {path("sub"), path("sub/"), path("nosuch/")}) {
        // "nosuch/" does not exist, so its refusal can rest only on the trailing slash, while
        // "sub" without a slash has to be recognised on disk.
        SCOPED_TRACE(d);
        restart();
        set_text("old\n");
        // A changed buffer makes the final check meaningful: a refused directory must leave the
        // flag, the text and the empty file name exactly as they were, with no question about
        // discarding changes.
        curbp->flags |= BUF_CHANGED;
        EXPECT_EQ(readin(d.c_str(), FALSE), FALSE);
        EXPECT_EQ(msg(), "%Cannot edit a directory: " + d);
        EXPECT_EQ(text_of(curbp), "old\n");
        EXPECT_STREQ(curbp->filename.data(), "");
        EXPECT_EQ(curbp->flags, BUF_CHANGED);
    }
}

// Devices and pipes have no end that must come: each is read without
// waiting, up to a bound, and takes no lock; a socket is refused.
TEST_F(ReadTest, DevicesAndPipesAreReadUpToABoundAndTakeNoLock) {
    // Sets the bound to 1 MiB (1048576 bytes), which keeps the reads of the endless devices short
    // and fixes the size that the check at the end of the loop compares with.
    fio_maxspecial = 1 << 20;
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = path("sock");
    const int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    setfield(*reinterpret_cast<std::array<char, sizeof addr.sun_path> *>(addr.sun_path), sock);
    ASSERT_EQ(bind(sfd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Remembers whether a lock directory was in /dev before the test, so that the closing check
    // compares before and after and does not blame readin for one that was already there.
    const bool devlock = access("/dev/_xlk", F_OK) == 0;
    struct Case {
        const char *what;
        std::string file;
        int status;
        // Only the beginning is compared, because the number of lines that fit under the bound in
        // random data differs from run to run.
        std::string message;   // the start of it
        uint8_t truncated;
    };
    // The zeros contain no newline before the bound, so the summary counts 0 lines although data
    // was read. The pipe has no writer, so a read that does not wait meets its end at once and
    // gives an ordinary empty result without the truncated flag.
    const Case cases[] = {
        {"endless zeros, one line", "/dev/zero", TRUE, "[DEVICE OR PIPE CUT SHORT, Read 0 line]",
         BUF_TRUNCATED},
        {"endless random lines", "/dev/urandom", TRUE, "[DEVICE OR PIPE CUT SHORT, Read ",
         BUF_TRUNCATED},
        {"an empty device", "/dev/null", TRUE, "[Read 0 line]", 0},
        {"a pipe without a writer", fifo, TRUE, "[Read 0 line]", 0},
        {"a socket", sock, FALSE, "%Cannot read file: ", BUF_TRUNCATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // TRUE asks for editing, which for a regular file would take the lock. Passing FALSE here
        // would make the checks for lock directories below pass for the wrong reason.
        EXPECT_EQ(readin(c.file.c_str(), TRUE), c.status);
        EXPECT_EQ(msg().substr(0, c.message.size()), c.message);
        EXPECT_EQ(curbp->flags & BUF_TRUNCATED, c.truncated);
        // The limit need not be exact to the byte: the text may exceed it by up to 1024 bytes,
        // newlines added by text_of included.
        EXPECT_LE(text_of(curbp).size(), static_cast<std::size_t>(fio_maxspecial) + 1024);
    }
    // The whole set of names is compared, so a "_xlk" directory, or any other file left beside the
    // pipe and the socket, fails the test.
    EXPECT_EQ(entries(dir), (std::set<std::string>{"pipe", "sock"})) << "no lock beside them";
    EXPECT_EQ(access("/dev/_xlk", F_OK) == 0, devlock) << "no lock in /dev";
    close(sfd);
}

// A key waiting while a file is read is looked at between blocks: the abort
// key stops the reading, also of a pipe whose writer says nothing more.
TEST_F(ReadTest, TheAbortKeyStopsReadingAPipe) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This end keeps a writer on the pipe, which then never ends.
    const int w = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(w, 0);
    // These 8 bytes are in the pipe before the read starts, so the reader gets two whole lines
    // first and then finds nothing more while the writer stays open.
    ASSERT_EQ(write(w, "one\ntwo\n", 8), 8);
    // The key arrives once the reader has had to wait for more.
    static int looks;
    // The counter is static because the lambda below captures nothing. It therefore outlives the
    // test body and has to be set back, or a repeated run would report a waiting key at the first
    // look.
    looks = 0;
    // The first two looks answer FALSE and the third TRUE. The reader must come back to look
    // several times while the pipe is silent; one that blocked in the read would never see the
    // key.
    keywaiting = [] { return ++looks >= 3 ? TRUE : FALSE; };
    feed("\x07");
    // Aborting is not an undo: the status is ABORT, but the two lines already read stay in the
    // buffer, which is marked truncated so that it is not taken for the complete file.
    EXPECT_EQ(readin(fifo.c_str(), TRUE), ABORT);
    EXPECT_GE(looks, 3);
    EXPECT_EQ(msg(), "[ABORTED, Read 2 lines]");
    EXPECT_EQ(text_of(curbp), "one\ntwo\n");
    EXPECT_NE(curbp->flags & BUF_TRUNCATED, 0);
    // A regular file: a key typed ahead is not looked at before a whole
    // block has come; then the abort key stops it and another is kept for
    // the command loop.
    std::string big;
    // The 40000 lines come to 1268890 bytes, so the file spans more than one block and the reader
    // gets a chance to look at the keyboard before the end.
    for (int i = 0; i < 40000; ++i)
        big += "line number " + std::to_string(i) + " of a big file\n";
    const std::string small = make("small", "a\nb\n"), large = make("large", big);
    struct Case {
        const char *what;
        std::string file;
        const char *key;
        int status;
        const char *message;   // the start of it
        int pending;           // the key left for the command loop, 0: none
    };
    const Case cases[] = {
        {"small file, abort key", small, "\x07", TRUE, "[Read 2 lines]", 0},
        {"big file, abort key", large, "\x07", ABORT, "[ABORTED, Read ", 0},
        {"big file, another key", large, "x", TRUE, "[Read 40000 lines]", 'x'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // A key is reported as waiting from the very first look, so the outcome depends only on
        // whether the reader looks at all: for the two-line file it does not, and the abort key
        // has no effect.
        keywaiting = [] { return TRUE; };
        feed(c.key);
        EXPECT_EQ(readin(c.file.c_str(), FALSE), c.status);
        EXPECT_EQ(msg().substr(0, std::strlen(c.message)), c.message);
        // A key other than the abort key was taken from the input by the look, so it must be
        // handed on through cpending and charpending; otherwise a character typed ahead would be
        // lost.
        EXPECT_EQ(cpending, c.pending != 0 ? TRUE : FALSE);
        if (c.pending != 0) {
            EXPECT_EQ(charpending, c.pending);
        }
        if (c.status == ABORT) {
            EXPECT_LT(text_of(curbp).size(), big.size());
            EXPECT_GT(text_of(curbp).size(), 0u);
            // The kept text must be a prefix of the file. As text_of ends each line with a
            // newline, a line cut in the middle would break the match, so this also proves that
            // the last kept line is whole.
            EXPECT_EQ(big.substr(0, text_of(curbp).size()), text_of(curbp));
        }
        // Clears the key kept for the command loop, so that it cannot be taken as input by
        // anything that runs afterwards.
        cpending = FALSE;
    }
    close(w);
}

// Root may read and write whatever the mode bits say, so the reads run in a child started with
// in_child(true, ...), as in the lock tests that need another user. The child returns its
// complaints as text because a failed expectation in a forked process would not be counted by the
// parent; an empty string means success.
TEST_F(ReadTest, PermissionsDecideReadingAndViewMode) {
    const std::string secret = make("secret", "s\n");
    chmod(secret.c_str(), 0);
    const std::string ro = make("readonly", "r\n");
    chmod(ro.c_str(), 0444);
    const std::string rw = make("writable", "w\n");
    // The child is not the owner of the file, so the write bit for others is what makes it
    // writable there; 0644 would open it in VIEW mode.
    chmod(rw.c_str(), 0666);
    EXPECT_EQ(in_child(true, [&] {
                  std::string out;
                  if (readin(secret.c_str(), FALSE) != FALSE || msg() != "%Cannot read file: Permission denied")
                      out += "unreadable: " + msg() + "; ";
                  if (readin(ro.c_str(), FALSE) != TRUE || !(curbp->modes & MODE_VIEW) ||
                      text_of(curbp) != "r\n")
                      out += "read-only file not in VIEW mode; ";
                  // The read-only file has just put this same buffer in VIEW mode. Clearing the
                  // modes makes the next check speak about the writable file alone.
                  curbp->modes = 0;
                  if (readin(rw.c_str(), FALSE) != TRUE || (curbp->modes & MODE_VIEW))
                      out += "writable file in VIEW mode; ";
                  return out;
              }),
              "");
}

// Each allocation in turn fails: the lines read before it stay, in order,
// the buffer is marked truncated and the summary says so.
// Lines come from shared blocks, so memory runs out only now and then while
// reading: whenever it does, the lines read so far are kept whole, the
// summary counts them, and the buffer is marked truncated.
std::string numbered_lines(int n) {
    // Each line is 48 bytes with its newline, so 100000 of them make 4.8 million bytes. The
    // running number makes a lost, doubled or swapped line show up in a plain comparison of the
    // text.
    std::string all;
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "line %06d of a file that needs several blocks\n", i);
        all += line;
    }
    return all;
}

// Counting newlines equals counting lines only because text_of closes every line with one, the
// last included.
long count_lines(const std::string &s) { return static_cast<long>(std::count(s.begin(), s.end(), '\n')); }

// 0 and 1 take the singular.
std::string lines_word(long n) { return n > 1 ? " lines]" : " line]"; }

TEST_F(ReadTest, OutOfMemoryWhileReadingKeepsTheLinesRead) {
    const std::string all = numbered_lines(100000);
    const std::string f = make("many", all);
    bool partial = false;
    // Pass k lets allocation number k fail, so the passes move the failure later and later through
    // the read. The loop ends with the first pass that needs fewer than k allocations and
    // therefore reads the complete file.
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        // Stops a loop that would otherwise not end if every pass kept failing. It also keeps
        // allocation per line out: 100000 lines must be read with fewer than 40 allocations.
        ASSERT_LT(k, 40);
        // The pass before may have left BUF_TRUNCATED set; it must be gone so that the flag seen
        // below belongs to this pass.
        curbp->flags = 0;
        alloc_fail_countdown = k;
        const int s = readin(f.c_str(), FALSE);
        // The countdown reaches 0 only when the chosen allocation was asked for and refused. A
        // value above 0 means the read finished first, and it is then disarmed so that no later
        // allocation fails.
        const bool failed = alloc_fail_countdown == 0;
        alloc_fail_countdown = 0;
        // Running out of memory does not turn the status into a failure: callers get TRUE with a
        // shortened buffer, and only the flag and the message tell that text is missing.
        EXPECT_EQ(s, TRUE);
        const std::string got = text_of(curbp);
        if (!failed) {
            EXPECT_EQ(got, all);
            EXPECT_EQ(msg(), "[Read 100000 lines]");
            EXPECT_EQ(curbp->flags & BUF_TRUNCATED, 0);
            break;
        }
        const long n = count_lines(got);
        partial = partial || n > 0;
        EXPECT_EQ(got, all.substr(0, got.size()));
        EXPECT_LT(n, 100000);
        EXPECT_EQ(msg(), "[OUT OF MEMORY, Read " + std::to_string(n) + lines_word(n));
        EXPECT_NE(curbp->flags & BUF_TRUNCATED, 0);
        // The ring must be closed even when the failure came in the middle of adding a line: the
        // last line's next has to be the header, or every walk over the buffer would run astray.
        EXPECT_EQ(curbp->header->prev->next, curbp->header);
    }
    // Without this the test could pass with every failure falling before the first line, and would
    // say nothing about keeping lines already read.
    EXPECT_TRUE(partial) << "memory never ran out part way through";
}

TEST_F(ReadTest, OutOfMemoryWhileInsertingKeepsTheLinesInserted) {
    const std::string all = numbered_lines(100000);
    const std::string f = make("ins", all);
    bool partial = false;
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 40);
        set_text("top\nbottom\n");
        curbp->flags = 0;
        // Puts the point on "bottom", so the file goes in between the two lines and damage on
        // either side of the insertion can be seen.
        curwp->dotline = curbp->header->next->next;
        alloc_fail_countdown = k;
        const int s = ifile(f.c_str());
        const bool failed = alloc_fail_countdown == 0;
        alloc_fail_countdown = 0;
        EXPECT_EQ(s, TRUE);
        const std::string got = text_of(curbp);
        if (!failed) {
            EXPECT_EQ(got, "top\n" + all + "bottom\n");
            EXPECT_EQ(msg(), "[Inserted 100000 lines]");
            EXPECT_EQ(curbp->flags & BUF_TRUNCATED, 0);
            break;
        }
        // 11 is the length of "top\n" (4) plus "bottom\n" (7). Anything shorter has lost a line of
        // the buffer's own, and the subtraction on the next line would wrap around.
        ASSERT_GE(got.size(), 11u);
        const std::string middle = got.substr(4, got.size() - 11);
        const long n = count_lines(middle);
        partial = partial || n > 0;
        EXPECT_EQ(got.substr(0, 4), "top\n");
        EXPECT_EQ(got.substr(got.size() - 7), "bottom\n");
        EXPECT_EQ(middle, all.substr(0, middle.size()));
        EXPECT_EQ(msg(), "[OUT OF MEMORY, Inserted " + std::to_string(n) + lines_word(n));
        EXPECT_NE(curbp->flags & BUF_TRUNCATED, 0);
        EXPECT_EQ(point_line(curwp), static_cast<int>(n + 2));
    }
    EXPECT_TRUE(partial) << "memory never ran out part way through";
}

// A file named on the command line is read when its buffer is first shown.
TEST_F(ReadTest, CommandLineFileIsReadWhenFirstShown) {
    const std::string f = make("arg.txt", "from the\ncommand line\n");
    const std::string v = make("viewed", "v\n");
    // The arguments are named strings because argv needs writable character pointers that stay
    // valid during the call; the null at the end follows the convention of main and is not part of
    // the count of 4.
    std::string a0 = "velmora", a1 = "-v", a2 = v, a3 = f;
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    dcline(4, argv, TRUE);
    EXPECT_STREQ(curbp->name.data(), "viewed");
    EXPECT_EQ(text_of(curbp), "v\n");
    EXPECT_NE(curbp->modes & MODE_VIEW, 0u);
    EXPECT_EQ(msg(), "[Read 1 line]");
    EXPECT_EQ(bfind("main", FALSE, 0), nullptr);
    Buffer *second = bfind("arg.txt", FALSE, 0);
    ASSERT_NE(second, nullptr);
    // The second file has a buffer with a name but no text and active 0. The first switch to it
    // triggers the read, so a long command line does not read every file at the start.
    EXPECT_EQ(second->active, 0);
    EXPECT_EQ(text_of(second), "");
    swbuffer(second);
    EXPECT_EQ(second->active, 1);
    EXPECT_EQ(text_of(second), "from the\ncommand line\n");
    EXPECT_EQ(curwp->dotline, second->header->next);
    EXPECT_NE(second->modes & MODE_VIEW, 0u) << "-v applies to every file after it";
}

// One file reached through another name (a symbolic link, "..", a second
// hard link, or for a file not on disk yet another spelling of its path)
// is the buffer that already holds it, from find-file and from the command
// line alike.
TEST_F(ReadTest, TheSameFileUnderAnotherNameIsTheSameBuffer) {
    mkdir(path("sub").c_str(), 0755);
    const std::string f = make("notes.txt", "n\n");
    ASSERT_EQ(symlink("notes.txt", path("link").c_str()), 0);
    ASSERT_EQ(link(f.c_str(), path("hard").c_str()), 0);
    struct Case {
        const char *what;
        std::string first, second;
        bool same;
    };
    // The missing file can only be matched by its resolved path, since there is no file on disk to
    // identify. "sub/new.txt" shares just the last component with "new.txt", which must not be
    // enough to match.
    const Case cases[] = {
        {"symbolic link", f, path("link"), true},
        {"dot-dot", f, dir + "/sub/../notes.txt", true},
        {"hard link", f, path("hard"), true},
        {"missing file, two spellings", path("new.txt"), dir + "/sub/.././new.txt", true},
        {"missing file and its directory", path("new.txt"), path("sub/new.txt"), false},
        {"different files", f, path("new.txt"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // getfile returns TRUE for the file that exists and FALSE for one that is new, though both
        // get a buffer. The status therefore says nothing about whether the buffer was made.
        EXPECT_EQ(getfile(c.first.c_str(), FALSE), c.first == f ? TRUE : FALSE);
        Buffer *one = curbp;
        if (!c.same)
            feed("\r");   // takes the buffer name proposed for a second "new.txt"
        getfile(c.second.c_str(), FALSE);
        EXPECT_EQ(curbp == one, c.same);
        EXPECT_EQ(msg() == "[Old buffer]", c.same);
        // Reaching the file by its second name must not rename it: the buffer keeps the name it
        // was first opened under.
        EXPECT_STREQ(one->filename.data(), c.first.c_str());
        // The command line: one buffer for both names.
        restart();
        std::string a0 = "velmora";
        char *argv[] = {a0.data(), const_cast<char *>(c.first.c_str()),
                        const_cast<char *>(c.second.c_str()), nullptr};
        dcline(3, argv, TRUE);
        int files = 0;
        // Counts only buffers that carry a file name, so an unnamed buffer such as the initial one
        // does not disturb the result.
        for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
            files += bp->filename[0] != '\0';
        EXPECT_EQ(files, c.same ? 1 : 2);
    }
}

// A directory, or a name ending in "/", makes no buffer.
// The file names of a command line are looked up as a batch, through an
// index instead of a comparison with every buffer: every answer must be the
// one the plain scan gives, whatever name reaches the file, also when the
// index runs out of memory part way.
TEST_F(ReadTest, ABatchOfFileNamesFindsWhatTheScanFinds) {
    mkdir(path("sub").c_str(), 0755);
    make("a", "text\n");
    make("b", "other\n");
    ASSERT_EQ(symlink("a", path("la").c_str()), 0);
    ASSERT_EQ(link(path("a").c_str(), path("ha").c_str()), 0);
    struct Holder {
        const char *buffer;
        std::string file;
    };
    const Holder holders[] = {
        {"one", path("a")}, {"two", path("m")}, {"three", "nodir/x"}, {"four", path("b")},
    };
    struct Query {
        std::string name;
        const char *holder;   // nullptr: none
    };
    // "nodir/x" is found by its exact spelling alone. "nodir/./x" differs in spelling and its
    // directory does not exist, so nothing can resolve it and no holder is expected. "sub/../m"
    // does match, because its directory exists although the file m does not.
    const Query queries[] = {
        {path("a"), "one"},          {path("la"), "one"},       {path("ha"), "one"},
        {path("sub/../a"), "one"},   {path("m"), "two"},        {path("./m"), "two"},
        {path("sub/../m"), "two"},   {"nodir/x", "three"},      {"nodir/./x", nullptr},
        {path("b"), "four"},         {path("c"), nullptr},      {path("sub/a"), nullptr},
    };
    auto answers = [&] {
        std::vector<std::string> out;
        for (const Query &q : queries) {
            // The second argument names a buffer to leave out of the search. Passing the holder
            // just found asks whether anybody else has the file, which must be nobody while each
            // file has one buffer.
            const Buffer *bp = bholding(q.name.c_str(), nullptr);
            out.emplace_back(bp != nullptr ? bp->name.data() : "-");
            // Another buffer than the one that holds it: none here.
            if (bp != nullptr && bholding(q.name.c_str(), bp) != nullptr)
                out.back() += " and another";
        }
        return out;
    };
    std::vector<std::string> expected;
    for (const Query &q : queries)
        expected.emplace_back(q.holder != nullptr ? q.holder : "-");
    // Pass 0 runs with no failure armed, yet failed comes out true because the countdown simply
    // stays at 0, so the loop goes on to pass 1. It ends at the first k that filebatch_begin does
    // not use up.
    for (long k = 0;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 20);
        restart();
        // Two buffers there before the batch, two made in it.
        for (int i = 0; i < 2; ++i) {
            Buffer *bp = bfind(holders[i].buffer, TRUE, 0);
            ASSERT_NE(bp, nullptr);
            setfield(bp->filename, holders[i].file);
        }
        // Armed only around filebatch_begin, which has to index the two buffers already present.
        // The answers must be right whether the index was built, built in part or not built at
        // all.
        alloc_fail_countdown = k;
        filebatch_begin();
        const bool failed = alloc_fail_countdown == 0;
        alloc_fail_countdown = 0;
        for (int i = 2; i < 4; ++i) {
            Buffer *bp = bfind(holders[i].buffer, TRUE, 0);
            ASSERT_NE(bp, nullptr);
            setfield(bp->filename, holders[i].file);
            filebatch_add(bp);
        }
        // The same queries are asked with the batch open and again after it ended, so the index
        // and the scan are held to one list of expected holders.
        EXPECT_EQ(answers(), expected) << "in the batch";
        filebatch_end();
        EXPECT_EQ(answers(), expected) << "after it";
        if (!failed)
            break;
    }
    // A second buffer on the same file: the one named exactly first, else
    // the first in the list, and each is another's other holder.
    filebatch_begin();
    Buffer *again = bfind("alias", TRUE, 0);
    setfield(again->filename, path("la"));
    filebatch_add(again);
    // The buffers of the last pass are still there. "alias" holds "la", the same file as "a" of
    // buffer "one". The query "ha" matches neither spelling, so the list order decides, and
    // "alias" sorts before "one".
    EXPECT_STREQ(bholding(path("la").c_str(), nullptr)->name.data(), "alias");
    EXPECT_STREQ(bholding(path("ha").c_str(), nullptr)->name.data(), "alias");
    EXPECT_STREQ(bholding(path("a").c_str(), nullptr)->name.data(), "one");
    EXPECT_EQ(bholding(path("a").c_str(), bfind("one", FALSE, 0)), again);
    EXPECT_STREQ(bholding(path("la").c_str(), again)->name.data(), "one");
    filebatch_end();
    EXPECT_STREQ(bholding(path("ha").c_str(), nullptr)->name.data(), "alias");
    EXPECT_EQ(bholding(path("a").c_str(), bfind("one", FALSE, 0)), again);
}

// Buffers made during a batch go into the list where they would without
// one, also when the list is out of order after a rename.
TEST_F(ReadTest, ABatchKeepsTheBufferListInOrder) {
    // The names fall before, between and after "k" and "main", include pairs where one is the
    // beginning of the other ("m" and "mm", "main" and "main0"), and come in no order, so
    // insertion is tried at the front, inside and at the end of the list.
    const char *const made[] = {"m", "b", "zz", "a0", "main0", "c", "a", "y", "mm"};
    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed);
        // lists[0] is filled without a batch and lists[1] with one; the first is the reference, so
        // the test needs no written-out order for the renamed list.
        std::vector<std::string> lists[2];
        for (int batch = 0; batch < 2; ++batch) {
            restart();
            Buffer *extra = bfind("k", TRUE, 0);
            // The name is overwritten in place and the buffer is not moved, so "zzz" now stands
            // where "k" belongs. Insertion must then choose the same spots in this unsorted list
            // with and without the batch.
            if (renamed)
                setfield(extra->name, "zzz");   // as name-buffer leaves it
            if (batch)
                filebatch_begin();
            for (const char *n : made) {
                ASSERT_NE(bfind(n, TRUE, 0), nullptr);
                // Looks each buffer up right after it was made, so one added during the batch must
                // be findable before the batch ends.
                ASSERT_NE(bfind(n, FALSE, 0), nullptr);
            }
            EXPECT_EQ(bfind("nosuch", FALSE, 0), nullptr);
            // Runs in both rounds, so ending a batch that was never begun has to be accepted as
            // well.
            filebatch_end();
            for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
                lists[batch].emplace_back(bp->name.data());
        }
        EXPECT_EQ(lists[1], lists[0]);
        for (const char *n : made)
            EXPECT_EQ(std::count(lists[1].begin(), lists[1].end(), n), 1) << n;
        // Equal lists could both be wrong in the same way. Sorted order is therefore checked on
        // its own, and the renamed list must fail it, which proves that this round really worked
        // on an unsorted list.
        EXPECT_EQ(std::is_sorted(lists[1].begin(), lists[1].end()), !renamed);
    }
}

TEST_F(ReadTest, FindFileRefusesDirectories) {
    mkdir(path("sub").c_str(), 0755);
    for (const std::string &d : {path("sub"), path("sub/"), path("none/"), std::string("/")}) {
        SCOPED_TRACE(d);
        restart();
        set_text("kept\n");
        feed("\x18\x06" + d + "\r");
        run_loop();
        EXPECT_EQ(msg(), "%Cannot edit a directory: " + d);
        EXPECT_STREQ(curbp->name.data(), "main");
        EXPECT_EQ(text_of(curbp), "kept\n");
        // A refused directory must not leave a buffer behind even when the current one looks
        // untouched. Invisible buffers are not counted, as the editor may keep some of its own.
        int buffers = 0;
        for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
            buffers += (bp->flags & BUF_INVISIBLE) == 0;
        EXPECT_EQ(buffers, 1);
    }
}

// A name typed at a prompt longer than a file name may be is refused, never
// cut to another file's name.
TEST_F(ReadTest, FileNamesTooLongForThePromptAreRefused) {
    set_text("text\n");
    const std::string base = dir + "/";
    // Fills the name up to NFILEN - 1 characters, the most that fits with its closing NUL. One
    // more character gives NFILEN, the shortest name that must be refused.
    const std::string fits = base + std::string(NFILEN - 1 - base.size(), 'x');
    const std::string longer = fits + "y";
    struct Case {
        const char *what;
        const char *keys;
        std::string name;
        const char *message;
    };
    // In the case with the rubout the name is back to the permitted length when Return comes. Its
    // message comes from opening the file, which shows that the length is judged on the final
    // answer and not on the longest state of the typing.
    const Case cases[] = {
        {"write-file, one too many", "\x18\x17", longer, "%File name too long"},
        {"find-file, one too many", "\x18\x06", longer, "%File name too long"},
        {"append-file, far too many", "\x18\x01", longer + std::string(500, 'z'),
         "%File name too long"},
        {"the extra typing rubbed out", "\x18\x17", longer + "\x7f", "Cannot open file for writing"},
        {"change-file-name", "\x18n", longer, "%File name too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.keys + c.name + "\r");
        run_loop();
        EXPECT_EQ(msg(), c.message);
        EXPECT_STREQ(curbp->name.data(), "main");
        EXPECT_STREQ(curbp->filename.data(), "");
        // A name cut to the limit would have been written or opened as another file; the directory
        // has to stay empty after every case.
        EXPECT_TRUE(entries(dir).empty());
    }
}

TEST_F(ReadTest, FindFileReadsOnceThenSwitchesToTheBuffer) {
    const std::string f = make("data.txt", "alpha\nbeta\n");
    feed("\x18\x06" + f + "\r");
    run_loop();
    EXPECT_STREQ(curbp->name.data(), "data.txt");
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_EQ(text_of(curbp), "alpha\nbeta\n");
    EXPECT_EQ(msg(), "[Read 2 lines]");
    // The file changes while its buffer exists. Going back to it must keep the text in memory and
    // only warn, because reading it again would throw away what the user may have edited.
    spit(f, "changed on disk\n");
    const std::string g = make("other", "x\n");
    feed("\x18\x06" + g + "\r" "\x18\x06" + f + "\r");
    run_loop();
    EXPECT_EQ(msg(), "[Old buffer; its file changed on disk since it was read]");
    EXPECT_STREQ(curbp->name.data(), "data.txt");
    EXPECT_EQ(text_of(curbp), "alpha\nbeta\n");
    // An invisible buffer holding the same file is not taken.
    Buffer *hidden = bfind("hidden", TRUE, BUF_INVISIBLE);
    setfield(hidden->filename, g);
    // With "other" removed, the invisible buffer is the only one left that holds this file.
    // find-file must read it anew, and since the name is free again the new buffer gets it without
    // a question.
    zotbuf(bfind("other", FALSE, 0));
    EXPECT_EQ(getfile(g.c_str(), FALSE), TRUE);
    EXPECT_STREQ(curbp->name.data(), "other");
    EXPECT_EQ(msg(), "[Read 1 line]");
}

// With "$newscreen" on, each new buffer of find-file opens on a screen of
// its own, named like the buffer; an old buffer is shown where one is.
TEST_F(ReadTest, NewScreenGivesEachNewBufferItsScreen) {
    const std::string f = make("data.txt", "alpha\n");
    const std::string g = make("more.txt", "beta\n");
    // The flag is global and outlasts the calls, so it is switched off again at the end of the
    // test.
    newscreenflag = TRUE;
    ASSERT_EQ(getfile(f.c_str(), FALSE), TRUE);
    EXPECT_STREQ(first_screen->name, "data.txt");
    EXPECT_STREQ(curbp->name.data(), "data.txt");
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_EQ(text_of(curbp), "alpha\n");
    ASSERT_EQ(getfile(g.c_str(), FALSE), TRUE);
    EXPECT_STREQ(first_screen->name, "more.txt");
    EXPECT_EQ(text_of(curbp), "beta\n");
    ASSERT_EQ(getfile(f.c_str(), FALSE), TRUE);   // old: no screen of its own
    EXPECT_STREQ(first_screen->name, "more.txt");
    EXPECT_STREQ(curbp->name.data(), "data.txt");
    int screens = 0;
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        ++screens;
    // One screen from the start plus one for each of the two new buffers. Going back to data.txt
    // added none: it changed the buffer shown on the screen named more.txt, whose name stayed.
    EXPECT_EQ(screens, 3);
    expect_windows_consistent();
    newscreenflag = FALSE;
}

TEST_F(ReadTest, OldBufferIsFramedWithThePointInTheMiddle) {
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    const std::string f = make("long", text);
    ASSERT_EQ(getfile(f.c_str(), FALSE), TRUE);
    for (int i = 0; i < 50; ++i)
        curwp->dotline = curwp->dotline->next;
    ASSERT_EQ(getfile(f.c_str(), FALSE), TRUE);
    EXPECT_EQ(msg(), "[Old buffer]");
    int above = 0;
    for (Line *lp = curwp->topline; lp != curwp->dotline; lp = lp->next)
        ++above;
    // The distance from the top line to the point is counted along the list, so the result has to
    // be exactly half the window's rows, rounded down.
    EXPECT_EQ(above, curwp->rows / 2);
}

TEST_F(ReadTest, FindFileNamesTheNewBuffer) {
    struct Case {
        const char *what;
        bool macro;
        const char *keys;
        const char *name;   // nullptr: aborted, no buffer made
    };
    const Case cases[] = {
        {"from a macro the unique name is taken", true, "", "data.txt0"},
        {"Return takes the proposed name", false, "\r", "data.txt0"},
        {"a fresh answer is taken", false, "mine\r", "mine"},
        {"a taken answer is asked about again", false, "main\rown\r", "own"},
        {"abort", false, "\x07", nullptr},
    };
    mkdir(path("b").c_str(), 0755);
    const std::string f = make("b/data.txt", "d\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Takes the name "data.txt" for a buffer without a file. The file therefore has no holder,
        // but its natural buffer name is in use, which is what makes find-file look for another.
        bfind("data.txt", TRUE, 0);
        // clexec marks the command as coming from a macro, where nobody can answer: the unique
        // name is used without asking. It is cleared straight after the call so that the other
        // cases are asked.
        clexec = c.macro;
        feed(c.keys);
        const int s = getfile(f.c_str(), FALSE);
        clexec = FALSE;
        // An abort at the name question must leave no trace in the current buffer: "main" is still
        // shown and nothing was read.
        if (c.name == nullptr) {
            EXPECT_EQ(s, ABORT);
            EXPECT_STREQ(curbp->name.data(), "main");
            continue;
        }
        EXPECT_EQ(s, TRUE);
        EXPECT_STREQ(curbp->name.data(), c.name);
        EXPECT_EQ(text_of(curbp), "d\n");
        EXPECT_EQ(rec.output.find("Buffer name[data.txt0]: ") != std::string::npos, !c.macro);
    }
}

TEST_F(ReadTest, MakenameTakesTheLastComponentUpToASemicolon) {
    struct Case {
        std::string file;
        std::string name;
        std::size_t base;   // offset of the last component
    };
    // In "/a/b/data.txt" the last component starts after 5 characters. For "name;3" the buffer
    // name stops before the semicolon while the returned pointer still leads to the whole
    // "name;3". A long component is cut to NBUFN - 1 characters.
    const Case cases[] = {
        {"/a/b/data.txt", "data.txt", 5},
        {"/a/b/name;3", "name", 5},
        {"plain", "plain", 0},
        {"dir/", "", 4},
        {"/" + std::string(200, 'n'), std::string(NBUFN - 1, 'n'), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::array<char, NBUFN> name{};
        // The result is compared as a pointer: makename returns a place inside the caller's string
        // and not a copy, so it is valid only as long as that string.
        EXPECT_EQ(makename(name, c.file.c_str()), c.file.c_str() + c.base);
        EXPECT_EQ(std::string(name.data()), c.name);
    }
}

TEST_F(ReadTest, UnqnameCountsUpTheEnd) {
    const std::string full(NBUFN - 1, 'a');
    const std::string full9 = std::string(NBUFN - 2, 'a') + "9";
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string unique;
    };
    // A name that does not end in a digit gets "0" added, and a last digit below 9 counts up: foo,
    // foo0, foo1, foo2. After foo9 there is room, so another "0" follows: foo90. At full length
    // nothing can be added: a last letter is replaced by "0", and a 9 turns to 0 and carries to
    // its left, so "a9" ends as "10" and "a99" as "100".
    const Case cases[] = {
        {"free", {}, "free"},
        {"foo", {"foo"}, "foo0"},
        {"foo", {"foo", "foo0", "foo1"}, "foo2"},
        {"foo", {"foo", "foo0", "foo1", "foo2", "foo3", "foo4", "foo5", "foo6", "foo7", "foo8", "foo9"},
         "foo90"},
        {"x9", {"x9"}, "x90"},
        {"", {""}, "0"},
        {full, {full}, full.substr(0, NBUFN - 2) + "0"},
        {full, {full, full.substr(0, NBUFN - 2) + "0"}, full.substr(0, NBUFN - 2) + "1"},
        {full9, {full9}, std::string(NBUFN - 3, 'a') + "10"},
        {std::string(NBUFN - 3, 'a') + "99", {std::string(NBUFN - 3, 'a') + "99"},
         std::string(NBUFN - 4, 'a') + "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " -> " + c.unique);
        restart();
        // The buffers are made without files; only their names matter, and an empty name counts as
        // taken like any other.
        for (const auto &t : c.taken)
            ASSERT_NE(bfind(t.c_str(), TRUE, 0), nullptr);
        std::array<char, NBUFN> name{};
        setfield(name, c.name);
        unqname(name);
        EXPECT_EQ(std::string(name.data()), c.unique);
    }
}

TEST_F(ReadTest, ViewFile) {
    const std::string f = make("seen", "look\n");
    feed("\x18\x16" + f + "\r");
    run_loop();
    EXPECT_STREQ(curbp->name.data(), "seen");
    EXPECT_NE(curbp->modes & MODE_VIEW, 0u);
    feed("\x18\x16" + path("absent") + "\r");
    run_loop();
    EXPECT_EQ(msg(), "[New file]");
    EXPECT_STREQ(curbp->name.data(), "absent");
    // A file that does not exist has nothing to protect, so view-file leaves its new buffer
    // editable.
    EXPECT_EQ(curbp->modes & MODE_VIEW, 0u);
}

TEST_F(ReadTest, ReadFileAsksBeforeDiscardingChanges) {
    const std::string f = make("r", "from disk\n");
    set_text("mine\n");
    curbp->flags |= BUF_CHANGED;
    // The name is asked for first and the question about the changes follows, so the answer stands
    // after the Return. With "n" nothing has been read yet and the text is still the user's.
    feed(f + "\r" "n");
    EXPECT_EQ(fileread(FALSE, 1), FALSE);
    EXPECT_EQ(text_of(curbp), "mine\n");
    EXPECT_NE(rec.output.find("Discard changes [y/n]? "), std::string::npos);
    feed(f + "\r" "y");
    EXPECT_EQ(fileread(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "from disk\n");
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
}

TEST_F(ReadTest, InsertFileAboveThePointLine) {
    struct Case {
        const char *what;
        int pointline;   // 4: end of the buffer
        bool yank;
        std::string file;
        std::string text;
        int after;   // point line afterwards
        const char *message;
    };
    const Case cases[] = {
        {"middle of a line", 2, false, "A\nB\n", "one\nA\nB\ntwo\nthree\n", 4, "[Inserted 2 lines]"},
        {"first line", 1, false, "A\n", "A\none\ntwo\nthree\n", 2, "[Inserted 1 line]"},
        {"end of buffer", 4, false, "A\nB", "one\ntwo\nthree\nA\nB\n", 6, "[Inserted 2 lines]"},
        {"empty file", 2, false, "", "one\ntwo\nthree\n", 2, "[Inserted 0 line]"},
        {"yankflag", 2, true, "A\nB\n", "one\nA\nB\ntwo\nthree\n", 2, "[Inserted 2 lines]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        set_text("one\ntwo\nthree\n");
        Line *pl = curbp->header->next;
        // Four lines are counted for a text of three: the fourth step lands on the header, which
        // stands for the end of the buffer and has no text, so the position there must be 0.
        for (int i = 1; i < c.pointline; ++i)
            pl = pl->next;
        // Noted before the insertion, because afterwards pl->prev is the last inserted line. For
        // the first line this is the header.
        Line *above = pl->prev;
        Line *third = curbp->header->next->next->next;
        curwp->dotline = pl;
        curwp->dotpos = pl == curbp->header ? 0 : 1;
        curwp->marklines[0] = curwp->marklines[3] = pl;
        curwp->markpos[0] = curwp->markpos[3] = curwp->dotpos;
        // A mark on a line other than the point line must keep both its line and its position, in
        // contrast to marks 0 and 3, which sit exactly at the point.
        curwp->marklines[1] = third;
        curwp->markpos[1] = 2;
        yankflag = c.yank;
        feed(make("ins", c.file) + "\r");
        EXPECT_EQ(insfile(FALSE, 1), TRUE);
        EXPECT_EQ(text_of(curbp), c.text);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(point_line(curwp), c.after);
        EXPECT_EQ(curwp->dotpos, 0);
        // The buffer counts as changed after every successful insertion, also after that of an
        // empty file.
        EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
        // Marks on the point line move to the start of the line above the insertion, so the new
        // text lies between mark and point.
        EXPECT_EQ(curwp->marklines[0], above);
        EXPECT_EQ(curwp->marklines[3], above);
        EXPECT_EQ(curwp->markpos[0], 0);
        if (third != pl) {
            EXPECT_EQ(curwp->marklines[1], third);
            EXPECT_EQ(curwp->markpos[1], 2);
        }
        // The buffer keeps its own copy of the point and the marks; both copies must agree after
        // the insertion, whichever one is used next.
        EXPECT_EQ(curbp->dotline, curwp->dotline);
        EXPECT_EQ(curbp->marklines, curwp->marklines);
    }
}

// Undo records find their text by line number; lines inserted without
// records would make the older ones land on the wrong lines.
TEST_F(ReadTest, InsertFileDropsTheUndoRecordsItWouldMislead) {
    set_text("one\ntwo\n");
    curwp->dotline = curbp->header->next->next;
    undo_insert(UNDO_INSC, 1, 'x');
    ASSERT_NE(curbp->undolist, nullptr);
    feed(make("ins", "new\n") + "\r");
    EXPECT_EQ(insfile(FALSE, 1), TRUE);
    EXPECT_EQ(text_of(curbp), "one\nnew\ntwo\n");
    EXPECT_EQ(curbp->undolist, nullptr);
    EXPECT_EQ(curbp->undocount, 0);
}

TEST_F(ReadTest, InsertFileRefusals) {
    set_text("keep\n");
    feed(path("none") + "\r");
    EXPECT_EQ(insfile(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "[No such file]");
    EXPECT_EQ(text_of(curbp), "keep\n");
    EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
    mkdir(path("sub").c_str(), 0755);
    // Cleared so that a truncated flag found below could come only from the failed attempt on the
    // directory.
    curbp->flags = 0;
    feed(path("sub") + "\r");
    EXPECT_EQ(insfile(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%Cannot read file: Is a directory");
    EXPECT_EQ(text_of(curbp), "keep\n");
    EXPECT_EQ(curbp->flags & BUF_TRUNCATED, 0) << "the buffer's own text is whole";
    curbp->modes |= MODE_VIEW;
    const int beeps = rec.beeps;
    // No keys are fed here: VIEW mode has to refuse the command before it asks for a name, with
    // exactly one beep.
    EXPECT_EQ(insfile(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(rec.beeps, beeps + 1);
}

TEST_F(ReadTest, ChangeFileName) {
    setfield(curbp->filename, "old.txt");
    curbp->modes |= MODE_VIEW;
    feed("\x18n" "new.txt\r");
    run_loop();
    EXPECT_STREQ(curbp->filename.data(), "new.txt");
    // VIEW mode protected the old file; under another name the text may be edited again.
    EXPECT_EQ(curbp->modes & MODE_VIEW, 0u);
    feed("\x18n" "\r");
    run_loop();
    EXPECT_STREQ(curbp->filename.data(), "");
    setfield(curbp->filename, "kept");
    feed("\x07");
    // Called directly so that the ABORT status can be seen. An abort keeps the old name, unlike an
    // empty answer, which clears it.
    EXPECT_EQ(filename(FALSE, 1), ABORT);
    EXPECT_STREQ(curbp->filename.data(), "kept");
}

TEST_F(ReadTest, ShowFilesListsTheDirectory) {
    make("a", "");
    make("b", "");
    mkdir(path("sub").c_str(), 0755);
    mkfifo(path("pipe").c_str(), 0644);
    popflag = FALSE;   // the list goes into a window, not a pop-up
    feed(dir + "/\r");
    EXPECT_EQ(showfiles(FALSE, 1), TRUE);
    Buffer *bp = bfind("File List", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_NE(bp->flags & BUF_INVISIBLE, 0);
    std::set<std::string> got;
    // Each line is taken by its stored length, and a set is used because the order of the listing
    // is not part of what is checked.
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        got.insert(std::string(lp->text(), static_cast<std::size_t>(lp->length)));
    const std::string d = dir + "/";
    // Directories, "." and ".." included, end in a slash, and the pipe does not appear at all.
    EXPECT_EQ(got, (std::set<std::string>{d + "./", d + "../", d + "a", d + "b", d + "sub/"}));
}

TEST_F(ReadTest, RestrictedModeRefusesAllButSaveAndShow) {
    struct Case {
        const char *name;
        CmdFn fn;
    };
    const Case refused[] = {
        {"find-file", filefind},   {"view-file", viewfile},   {"read-file", fileread},
        {"insert-file", insfile},  {"write-file", filewrite}, {"append-file", fileapp},
        {"change-file-name", filename},
    };
    restflag = TRUE;
    // The commands are called without any keys fed, so the refusal has to come before the first
    // prompt. The last message is cleared each time, or the one from the previous command would
    // satisfy the check.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        lastmesg.fill('\0');
        EXPECT_EQ(c.fn(FALSE, 1), FALSE);
        EXPECT_EQ(msg(), "[That command is RESTRICTED]");
    }
    lastmesg.fill('\0');
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(msg(), "");
    feed(dir + "/\r");
    EXPECT_EQ(showfiles(FALSE, 1), TRUE);
}

TEST_F(ReadTest, FileNamesLongerThanThePathLimitAreRefused) {
    // With NFILEN characters the name has no room for its closing NUL, which makes it the shortest
    // one that is too long.
    const std::string name(NFILEN, 'n');
    set_text("text\n");
    struct Case {
        const char *what;
        int (*op)(const char *);
    };
    // The lambdas give functions with different parameters one common signature; as they capture
    // nothing they convert to plain function pointers.
    const Case cases[] = {
        {"readin", [](const char *f) { return readin(f, FALSE); }},
        {"getfile", [](const char *f) { return getfile(f, FALSE); }},
        {"ifile", [](const char *f) { return ifile(f); }},
        {"writeout", [](const char *f) { return writeout(f, "w"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lastmesg.fill('\0');
        EXPECT_EQ(c.op(name.c_str()), FALSE);
        EXPECT_EQ(msg(), "%File name too long");
        EXPECT_EQ(text_of(curbp), "text\n");
        EXPECT_STREQ(curbp->name.data(), "main");
    }
    // One character less is an ordinary (missing) file.
    std::string longest = dir;
    // Each pass adds a slash and at most 200 characters; the last one adds just what is missing,
    // so the length ends at exactly NFILEN - 1. The name is split into components because a single
    // one of that length would be refused by the file system as too long instead of being reported
    // as missing.
    while (longest.size() < NFILEN - 1)
        longest += "/" + std::string(std::min<std::size_t>(200, NFILEN - 2 - longest.size()), 'n');
    ASSERT_EQ(longest.size(), static_cast<std::size_t>(NFILEN - 1));
    EXPECT_EQ(readin(longest.c_str(), FALSE), FALSE);
    EXPECT_EQ(msg(), "[New file]");
    EXPECT_STREQ(curbp->filename.data(), longest.c_str());
}

}  // namespace
