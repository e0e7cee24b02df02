// Keys as real terminals send them, through the built editor: the one wait
// after a lone ESC and "$esctime", modified and VT220 keys that type
// nothing, and the keys of a real tmux server with TERM=xterm-256color.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "pty.h"

namespace {

using vpty::Terminal;

bool timed(const Terminal &t) { return t.modes().c_cc[VTIME] != 0; }

// A lone ESC ends a search pattern after one wait of "$esctime" (set in
// the startup file): the editor waits in timed mode, does nothing yet, and
// acts once that wait is over, not after a second one.
TEST(EscKeys, ALoneEscapeIsActedOnAfterOneWait) {
    vpty::Options o;
    o.files = {{".velmorarc", "set $esctime 2000\n"}};
    Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x13zz");
    ASSERT_TRUE(t.settle());
    const std::string prompt = t.row(t.rows() - 1);
    const auto sent = std::chrono::steady_clock::now();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for([&] { return timed(t); }, 5000));
    EXPECT_EQ(t.row(t.rows() - 1), prompt);   // still the prompt: nothing done yet
    ASSERT_TRUE(t.wait_for([&] { return !timed(t); }, 10000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent).count();
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 3900);   // two waits would be at least 4000
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 1).rfind("Not found", 0), 0u) << t.row(t.rows() - 1);
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// With "-i$esctime 10" the ESC that ends a pattern needs no key after it,
// and ESC typed slowly before a key is still the meta prefix.
TEST(EscKeys, AShortWaitFromTheCommandLine) {
    vpty::Options o;
    o.args = {"-i$esctime", "10"};
    Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x13zz\x1b");
    ASSERT_TRUE(t.wait_for([&] { return t.row(t.rows() - 1).rfind("Not found", 0) == 0; }, 5000))
        << t.row(t.rows() - 1);
    t.send("\x1b");
    ASSERT_TRUE(t.settle());
    ASSERT_TRUE(t.wait_for([&] { return !timed(t); }, 5000));
    t.send("5");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 1), "Arg: 5");
    t.send("\x07\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// Keys the xterm entry does not list reach their commands or nothing, and
// none of their bytes is typed: control-left is previous-word, tmux's Home
// is beginning-of-file; a focus report and unknown keys leave the text.
TEST(EscKeys, KeysOutsideTheEntryTypeNothing) {
    Terminal t;
    ASSERT_TRUE(t.settle());
    t.send("one two three");
    t.send("\x1b[1;5D" "X");            // FN^B previous-word
    t.send("\x1b[1~" "Y");              // FN< beginning-of-file
    t.send("\x1b[I\x1b[O\x1b[99~\x1b[1;5X\x1b[25~");
    t.send("\x1b[1;5C" "Z");            // FN^F next-word
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "Yone Ztwo Xthree");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
}

// ---- A real tmux server ----

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// A tmux server of the test's own (its own socket and no configuration
// but the test's), removed with everything in its directory at the end.
class Tmux {
public:
    Tmux() {
        char tmpl[] = "/tmp/velmora-tmux-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        std::ofstream(dir_ + "/tmux.conf") << "set -g default-terminal xterm-256color\n"
                                           << "set -g status off\n";
        std::filesystem::create_directory(dir_ + "/home");
    }
    ~Tmux() {
        if (!dir_.empty()) {
            run(tmux() + " kill-server 2>/dev/null");
            std::filesystem::remove_all(dir_);
        }
    }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;
    std::string tmux() const {
        return "tmux -S " + quoted(dir_ + "/sock") + " -f " + quoted(dir_ + "/tmux.conf");
    }
    bool start(const std::string &args) {
        const std::string cmd = "cd " + quoted(dir_ + "/home") + " && env HOME=" + quoted(dir_ + "/home") +
                                " " + VELMORA_BINARY + " " + args;
        return std::system((tmux() + " new-session -d -x 80 -y 24 -s keys " + quoted(cmd)).c_str()) == 0;
    }
    void keys(const std::string &keys) { run(tmux() + " send-keys -t keys " + keys); }
    std::string screen() { return run(tmux() + " capture-pane -p -t keys 2>/dev/null"); }
    // Checks the pane until pred holds or the limit passes.
    bool wait_for(const std::function<bool(const std::string &)> &pred, int limit_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (pred(screen()))
                return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }
    bool ok() const { return !dir_.empty(); }

private:
    std::string dir_;
};

// Under tmux with TERM=xterm-256color, tmux sends Home and End as CSI 1~
// and CSI 4~, which that entry does not list; they move the point and type
// nothing, like the modified cursor keys.
TEST(EscKeys, TmuxKeysWithTheXtermEntry) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    Tmux mux;
    ASSERT_TRUE(mux.ok());
    ASSERT_TRUE(mux.start("-i\\$esctime 50"));
    ASSERT_TRUE(mux.wait_for([](const std::string &s) { return s.find("main") != std::string::npos; }, 10000))
        << mux.screen();
    mux.keys("'one two three' C-Left X Home Y End Z");
    auto first_row = [](const std::string &s) { return s.substr(0, s.find('\n')); };
    EXPECT_TRUE(mux.wait_for([&](const std::string &s) { return first_row(s) == "Yone two Xthree"; }, 10000))
        << mux.screen();
    // End is end-of-file: the Z goes on the line after the last.
    EXPECT_TRUE(mux.wait_for([](const std::string &s) { return s.find("\nZ") != std::string::npos; }, 10000))
        << mux.screen();
    mux.keys("C-x C-c y");
}

}  // namespace
