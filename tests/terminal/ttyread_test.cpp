// The real byte source under the key translation: raw mode on a terminal
// of the test's own, blocking and timed reads, and type-ahead counted by
// the terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "headless.h"
#include "terminal/term.h"

extern "C" int openpty(int *amaster, int *aslave, char *name, const struct termios *termp,
                       const struct winsize *winp);

namespace {

// Puts a fresh pseudo-terminal on standard input for the test's length.
class TtyReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        saved_in = dup(0);
        ASSERT_GE(saved_in, 0);
        ASSERT_EQ(dup2(slave, 0), 0);
        saved_reset = reset;
        reset = nullptr;
        keyreset();
        keysource = KeySource{grabwait, grabnowait};
        ASSERT_EQ(ttopen(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(ttclose(), 0);
        dup2(saved_in, 0);
        close(saved_in);
        close(master);
        close(slave);
        reset = saved_reset;
        keyreset();
        esctime = 500;
    }
    // Types bytes and waits until the terminal has them all for reading.
    void type(const std::string &bytes) {
        int before = 0;
        ioctl(slave, FIONREAD, &before);
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 500; ++i) {
            int n = 0;
            ioctl(slave, FIONREAD, &n);
            if (n >= before + static_cast<int>(bytes.size()))
                return;
            pollfd p{slave, POLLIN, 0};
            poll(&p, 1, 10);
        }
        FAIL() << "the terminal never had the bytes";
    }
    int master = -1, slave = -1, saved_in = -1;
    const char *saved_reset = nullptr;
};

TEST_F(TtyReadTest, RawModeOnTheTerminal) {
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_TRUE(ttisraw());
    // Carriage return arrives as 13, not turned into a newline.
    type("\r");
    EXPECT_EQ(ttgetc(), 13);
}

TEST_F(TtyReadTest, TypeaheadCountsWaitingBytes) {
    EXPECT_EQ(typahead(), 0);
    type("abc");
    EXPECT_EQ(typahead(), 3);
    EXPECT_EQ(ttgetc(), 'a');
    EXPECT_EQ(typahead(), 2);
    EXPECT_EQ(ttgetc(), 'b');
    EXPECT_EQ(ttgetc(), 'c');
    EXPECT_EQ(typahead(), 0);
}

TEST_F(TtyReadTest, SequencesAndTheTimeout) {
    addkey("\x1bOA", 0x0850);
    type("\x1bOAx");
    EXPECT_EQ(ttgetc(), 0x0850);
    EXPECT_EQ(ttgetc(), 'x');
    // A lone ESC comes out after the half-second wait, and the terminal is
    // back to waiting without a limit afterwards.
    type("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ttgetc(), 0x1b);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 450);
    type("y");
    EXPECT_EQ(ttgetc(), 'y');
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // 0xFF continuing a possible sequence is a key of its own.
    type("\x1b\xff");
    EXPECT_EQ(ttgetc(), 0x1b);
    EXPECT_EQ(ttgetc(), 0xff);
}

// The wait for the rest of a sequence is "$esctime": one wait for a lone
// ESC, and bytes of a sequence split by less than the wait still decode
// (here the second part is typed 0.7 s after the first, longer than the
// default wait, in a wait of three seconds).
TEST_F(TtyReadTest, TheWaitIsEsctimeAndASplitSequenceDecodes) {
    esctime = 3000;
    type("\x1b[1;5");
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const ssize_t w = write(master, "D", 1);
        (void)w;
    });
    const int key = ttgetc();
    later.join();
    EXPECT_EQ(key, 0x0942);   // FN^B
    esctime = 60;
    type("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ttgetc(), 0x1b);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count(), 55);
    // With no wait at all a sequence typed in one burst still decodes.
    esctime = 0;
    type("\x1b[4~\x1b");
    EXPECT_EQ(ttgetc(), 0x083E);
    EXPECT_EQ(ttgetc(), 0x1b);
    type("x");
    EXPECT_EQ(ttgetc(), 'x');
}

// A paste that comes in two bursts a tenth of a second apart stays one
// paste with a short "$esctime": a control character in its second part is
// text, not a key.
TEST_F(TtyReadTest, APasteInBurstsIsOnePasteWithAShortWait) {
    esctime = 10;
    xtermkeys = TRUE;
    type("\x1b[200~abc");
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string rest = "\x01" "def\x1b[201~x";
        const ssize_t w = write(master, rest.data(), rest.size());
        (void)w;
    });
    const int key = ttgetc();
    later.join();
    xtermkeys = FALSE;
    EXPECT_EQ(key, KPASTE);
    EXPECT_EQ(std::string(pastebuf.data(), static_cast<std::size_t>(pastelen)), "abc\x01" "def");
    EXPECT_EQ(ttgetc(), 'x');
}

}  // namespace
