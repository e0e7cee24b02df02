// Files without an end that comes, opened from the command line of the real
// editor: a pipe whose writer goes quiet and a device that never stops. The
// editor does not hang in the open or the read, the abort key stops the
// reading, and nothing is locked beside them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty.h"

namespace {

namespace fs = std::filesystem;

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

class SpecialFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-special-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(SpecialFiles, TheAbortKeyStopsReadingAQuietPipe) {
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A writer that has said two lines and then nothing, and never ends.
    const int w = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "one\ntwo\n", 8), 8);
    vpty::Options o;
    o.args = {fifo};
    vpty::Terminal t(o);
    // The file is read before the first screen is drawn.
    ASSERT_TRUE(t.wait_for([&] { return message(t) == "[Reading file]"; }, 20000));
    t.send("\x07");
    ASSERT_TRUE(t.wait_for([&] { return message(t) == "[ABORTED, Read 2 lines]"; }, 20000))
        << t.screen();
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "one");
    EXPECT_EQ(t.row(1), "two");
    // The editor is itself again: a key edits, the quit question comes.
    t.send("x");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "xone");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    close(w);
    EXPECT_FALSE(fs::exists(dir + "/_xlk")) << "no lock beside a pipe";
}

TEST_F(SpecialFiles, AnEndlessDeviceIsReadUpToItsBound) {
    vpty::Options o;
    o.args = {"/dev/urandom"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle(60000));
    const std::string cut = "[DEVICE OR PIPE CUT SHORT, Read ";
    EXPECT_EQ(message(t).substr(0, cut.size()), cut) << t.screen();
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
