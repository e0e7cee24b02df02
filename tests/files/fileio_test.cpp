// The line-file layer on real files: line splitting and carriage returns,
// lines across the read blocks and longer than a block, the line limit, the
// terminator on writing, and the failures of opening, reading and writing.
#include <sys/resource.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "filetest.h"
#include "text/undo.h"

using namespace filetest;

namespace {

class FileIoTest : public FileTest {
protected:
    // Every line of the file, the status that ended the reading in *last.
    std::vector<bool> heap;   // per line: it went through the long-line buffer

    std::vector<std::string> readall(const std::string &file, int *last) {
        std::vector<std::string> lines;
        heap.clear();
        EXPECT_EQ(ffropen(file.c_str()), fiook);
        int32_t n = -1;
        int s;
        while ((s = ffgetline(&n)) == fiook) {
            EXPECT_EQ(fline[n], '\0');
            lines.emplace_back(fline, static_cast<std::size_t>(n));
            heap.push_back(flen != 0);
        }
        *last = s;
        if (s == fioeof) {
            EXPECT_EQ(ffgetline(&n), fioeof) << "end of file is reported again";
        }
        EXPECT_EQ(ffclose(), fiook);
        return lines;
    }

    // The same through ffgetlines, max lines a call.
    std::vector<std::string> readbatched(const std::string &file, int max, int *last) {
        std::vector<std::string> lines;
        EXPECT_EQ(ffropen(file.c_str()), fiook);
        std::vector<FileLine> batch(static_cast<std::size_t>(max));
        int got = -1;
        int s;
        while ((s = ffgetlines(batch.data(), max, &got)) == fiook) {
            EXPECT_GE(got, 1);
            EXPECT_LE(got, max);
            for (int i = 0; i < got; ++i) {
                const FileLine &fl = batch[static_cast<std::size_t>(i)];
                EXPECT_EQ(fl.text[fl.length], '\0');
                lines.emplace_back(fl.text, static_cast<std::size_t>(fl.length));
            }
        }
        EXPECT_EQ(got, 0);
        *last = s;
        EXPECT_EQ(ffclose(), fiook);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(FileIoTest, SplitsLinesAndDropsOnlyTrailingCarriageReturns) {
    struct Case {
        const char *what;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"no final newline", "abc", {"abc"}},
        {"final newline", "abc\n", {"abc"}},
        {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
        {"CR CR LF", "abc\r\r\n", {"abc"}},
        {"CR inside a line", "a\rb\n", {"a\rb"}},
        {"lone CRs, no newline", "a\rb\r", {"a\rb"}},
        {"CR after the last newline", "abc\n\r", {"abc"}},
        {"empty lines", "\n\n\nx\n", {"", "", "", "x"}},
        {"a line of CRs only", "\r\r\nx\n", {"", "x"}},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
        {"high bytes", "\xe9t\xe9\n\xff\x80\n", {"\xe9t\xe9", "\xff\x80"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int last = -1;
        const std::string f = make("f", c.bytes);
        EXPECT_EQ(readall(f, &last), c.lines);
        EXPECT_EQ(last, fioeof);
        for (int max : {1, 2, 512}) {
            EXPECT_EQ(readbatched(f, max, &last), c.lines) << max << " a call";
            EXPECT_EQ(last, fioeof);
        }
    }
}

// Lines of every length around the block size, a CR LF split over a block
// boundary, and a last line without newline after a block boundary: the
// lines come out exactly as a plain split gives them.
TEST_F(FileIoTest, LinesAcrossAndBeyondTheReadBlock) {
    constexpr std::size_t block = 256 * 1024;
    std::mt19937 rng(7);
    std::string bytes;
    Lines expect;
    auto add = [&](std::size_t len, const char *end) {
        std::string line(len, 'x');
        for (char &ch : line)
            ch = static_cast<char>('a' + rng() % 26);
        bytes += line;
        bytes += end;
        expect.push_back(line);
    };
    for (int i = 0; i < 5000; ++i)
        add(rng() % 120, "\n");
    // The CR of this line is the block's last byte, its newline the next
    // block's first.
    add(block - 1 - bytes.size() % block, "\r\n");
    for (std::size_t len : {block - 1, block, block + 1, std::size_t{200000}, 3 * block + 17})
        add(len, len % 2 ? "\r\n" : "\n");
    for (int i = 0; i < 3000; ++i)
        add(rng() % 200, "\n");
    add(block + 5, "");   // the last line, longer than a block, no newline
    int last = -1;
    const std::string file = make("big", bytes);
    // In batches of every size the lines are the same.
    for (int max : {1, 3, 64, 512, 100000}) {
        SCOPED_TRACE(max);
        EXPECT_EQ(readbatched(file, max, &last), expect);
        EXPECT_EQ(last, fioeof);
    }
    const Lines got = readall(file, &last);
    EXPECT_EQ(last, fioeof);
    ASSERT_EQ(got.size(), expect.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != expect[i]) {
            ADD_FAILURE() << "line " << i << " differs: length " << got[i].size() << ", expected "
                          << expect[i].size();
            break;
        }
    // Only a line longer than a block needs the heap buffer; one that
    // merely crosses a block boundary does not.
    // (A line with its CR LF just over a block may go either way.)
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i].size() < block - 2 || got[i].size() >= block) {
            EXPECT_EQ(heap[i], got[i].size() >= block) << "line " << i << " of length " << got[i].size();
        }
}

// A buffer grown for a long line is released at the next line.
TEST_F(FileIoTest, LongLineBufferIsNotKept) {
    const std::string file = make("f", std::string(600000, 'q') + "\nshort\n");
    ASSERT_EQ(ffropen(file.c_str()), fiook);
    int32_t n = 0;
    ASSERT_EQ(ffgetline(&n), fiook);
    EXPECT_EQ(n, 600000);
    EXPECT_GE(flen, 600001);
    ASSERT_EQ(ffgetline(&n), fiook);
    EXPECT_EQ(std::string(fline, 5), "short");
    EXPECT_LE(flen, 128);
    EXPECT_EQ(ffgetline(&n), fioeof);
    EXPECT_EQ(ffclose(), fiook);
    EXPECT_EQ(fline, nullptr);
}

TEST_F(FileIoTest, LineLongerThanTheLimitOrMemoryStopsWithNoMemory) {
    struct Case {
        const char *what;
        int32_t limit;
        std::size_t length;
        long failalloc;   // fail this allocation, 0: none
    };
    const Case cases[] = {
        {"inside one block", 1000, 1001, 0},
        {"beyond one block", 300000, 400000, 0},
        {"at the limit is accepted", 1000, 1000, 0},
        {"long-line buffer cannot grow", MAXLINE, 700000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fio_maxline = c.limit;
        const std::string file = make("f", "first\n" + std::string(c.length, 'z') + "\nlast\n");
        ASSERT_EQ(ffropen(file.c_str()), fiook);
        int32_t n = 0;
        ASSERT_EQ(ffgetline(&n), fiook);
        alloc_fail_countdown = c.failalloc;
        const bool fits = c.length <= static_cast<std::size_t>(c.limit) && c.failalloc == 0;
        EXPECT_EQ(ffgetline(&n), fits ? fiook : fionomem);
        if (fits) {
            EXPECT_EQ(n, static_cast<int32_t>(c.length));
        }
        alloc_fail_countdown = 0;
        EXPECT_EQ(ffclose(), fiook);
        EXPECT_EQ(fline, nullptr);
    }
}

// A batch ends before a line longer than the limit, wherever it lies in the
// block: the lines before it are handed out, and the next call refuses it.
TEST_F(FileIoTest, BatchEndsBeforeALineOverTheLimit) {
    fio_maxline = 100;
    for (std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{200}}) {
        SCOPED_TRACE(before);
        std::string bytes;
        for (std::size_t i = 0; i < before; ++i)
            bytes += "line " + std::to_string(i) + "\r\n";
        bytes += std::string(101, 'z') + "\nafter\n";
        int last = -1;
        const Lines got = readbatched(make("f", bytes), 512, &last);
        EXPECT_EQ(last, fionomem);
        ASSERT_EQ(got.size(), before);
        if (before > 0) {
            EXPECT_EQ(got.back(), "line " + std::to_string(before - 1));
        }
    }
}

TEST_F(FileIoTest, OpeningForReading) {
    mkdir(path("sub").c_str(), 0755);
    EXPECT_EQ(ffropen(path("missing").c_str()), fionotfound);
    EXPECT_EQ(ffropen(path("missing/below").c_str()), fionotfound);
    make("plain", "x\n");
    EXPECT_EQ(ffropen(path("plain/below").c_str()), fionotfound);
    EXPECT_EQ(ffropen(path("sub").c_str()), fioerror);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(ffropen(path("plain").c_str()), fiook);
    EXPECT_EQ(ffclose(), fiook);
    EXPECT_EQ(fexist(path("plain").c_str()), TRUE);
    EXPECT_EQ(fexist(path("missing").c_str()), FALSE);
    // A pipe without a writer reads as empty instead of hanging the editor.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    int last = -1;
    EXPECT_EQ(FileIoTest::readall(path("fifo"), &last), Lines{});
    EXPECT_EQ(last, fioeof);
}

TEST_F(FileIoTest, UnreadableFileIsNotMissing) {
    const std::string file = make("secret", "x\n");
    chmod(file.c_str(), 0);
    EXPECT_EQ(in_child(true, [&] {
                  const int s = ffropen(file.c_str());
                  if (s != fioerror)
                      return "status " + std::to_string(s);
                  return std::string(errno == EACCES ? "" : "errno not EACCES");
              }),
              "");
}

TEST_F(FileIoTest, ReadErrorIsReported) {
    // Reading this file from its start fails with an input/output error.
    ASSERT_EQ(ffropen("/proc/self/mem"), fiook);
    int32_t n = 0;
    EXPECT_EQ(ffgetline(&n), fioerror);
    EXPECT_EQ(msg(), "File read error");
    EXPECT_EQ(ffclose(), fiook);
}

TEST_F(FileIoTest, WritesLinesWithTheTerminator) {
    struct Case {
        const char *what;
        const char *term;
        const char *mode;
        std::string before;
        std::string after;
    };
    const std::string text = std::string("one\0\r", 5);
    const Case cases[] = {
        {"newline", "", "w", "old\n", text + "\n\n"},
        {"CR LF", "\r\n", "w", "", text + "\r\n\r\n"},
        {"append", "", "a", "old\n", "old\n" + text + "\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setfield(lterm, c.term);
        const std::string file = make("out", c.before);
        ASSERT_EQ(ffwopen(file.c_str(), c.mode), fiook);
        EXPECT_EQ(ffputline(text.data(), static_cast<int32_t>(text.size())), fiook);
        EXPECT_EQ(ffputline("", 0), fiook);
        EXPECT_EQ(ffclose(), fiook);
        EXPECT_EQ(slurp(file), c.after);
    }
}

// Lines of every length around the write block, one longer than it, and
// more than the 8 MiB after which the disk is asked to start writing: the
// file holds exactly the lines and their terminators.
TEST_F(FileIoTest, ManyLinesAcrossTheWriteBlock) {
    constexpr std::size_t block = 64 * 1024;
    std::mt19937 rng(11);
    for (const char *term : {"", "\r\n"}) {
        SCOPED_TRACE(term[0] == '\0' ? "newline" : "CR LF");
        setfield(lterm, term);
        const std::string end = term[0] == '\0' ? "\n" : term;
        const std::string file = path("many");
        ASSERT_EQ(ffwopen(file.c_str(), "w"), fiook);
        std::string expect;
        auto put = [&](std::size_t len) {
            std::string line(len, 'x');
            for (char &ch : line)
                ch = static_cast<char>('a' + rng() % 26);
            EXPECT_EQ(ffputline(line.data(), static_cast<int32_t>(len)), fiook);
            expect += line + end;
        };
        put(block - 1);   // with its newline it fills the block exactly
        put(0);
        put(block + 10);
        while (expect.size() < 9 * 1024 * 1024)
            put(rng() % 300);
        EXPECT_EQ(ffclose(), fiook);
        EXPECT_TRUE(slurp(file) == expect) << "the file differs";
    }
}

TEST_F(FileIoTest, CreatingExclusivelyRefusesATakenName) {
    const std::string file = make("taken", "keep\n");
    EXPECT_EQ(ffxopen(file.c_str(), 0600), fioerror);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(slurp(file), "keep\n");
    ASSERT_EQ(ffxopen(path("fresh").c_str(), 0640), fiook);
    EXPECT_EQ(ffputline("x", 1), fiook);
    EXPECT_EQ(ffclose(), fiook);
    struct stat st;
    ASSERT_EQ(stat(path("fresh").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
    EXPECT_EQ(slurp(path("fresh")), "x\n");
}

TEST_F(FileIoTest, OpenForWritingFails) {
    mkdir(path("sub").c_str(), 0755);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    for (const char *name : {"no/such/dir", "sub", "fifo"}) {
        SCOPED_TRACE(name);
        lastmesg.fill('\0');
        EXPECT_EQ(ffwopen(path(name).c_str(), "w"), fioerror);
        EXPECT_EQ(msg(), "Cannot open file for writing");
        EXPECT_EQ(ffclose(), fiook);
    }
}

// A file-size limit makes write(2) fail as a full disk does.
TEST_F(FileIoTest, WriteErrorIsReportedOnceAndStaysAnError) {
    const std::string file = path("limited");
    EXPECT_EQ(in_child(false, [&] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit lim{4096, 4096};
                  if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                      return std::string("setrlimit");
                  if (ffwopen(file.c_str(), "w") != fiook)
                      return std::string("open");
                  const std::string line(999, 'w');
                  int failed_at = -1;
                  for (int i = 0; i < 200 && failed_at < 0; ++i)
                      if (ffputline(line.data(), 999) != fiook)
                          failed_at = i;
                  if (failed_at < 0)
                      return std::string("no line failed");
                  if (msg() != "Write I/O error")
                      return "message " + msg();
                  lastmesg.fill('\0');
                  if (ffputline("x", 1) != fioerror)
                      return std::string("a later line succeeded");
                  if (ffclose() != fioerror)
                      return std::string("close succeeded");
                  return msg().empty() ? std::string() : "second message " + msg();
              }),
              "");
}

}  // namespace
