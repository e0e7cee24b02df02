// What a shell command writes stays on the screen until the user has read
// it: after the child the editor restores its own terminal state without
// anything that clears the screen. Checked on the test emulator and under a
// real tmux server (its own socket and configuration, killed at the end),
// where the terminal's initialisation string clears the screen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "pty.h"

namespace fs = std::filesystem;

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

TEST(ChildScreen, OutputStaysUntilAKeyOnTheEmulator) {
    for (const char *termname : {"xterm", "xterm-256color", "screen"}) {
        SCOPED_TRACE(termname);
        Options opt;
        opt.termname = termname;
        Terminal t(opt);
        ASSERT_TRUE(t.settle());
        t.send("text above");
        ASSERT_TRUE(t.settle());
        t.send("\x18!");
        ASSERT_TRUE(t.settle());
        t.send("echo child-said-hi\r");
        ASSERT_TRUE(t.settle());
        EXPECT_NE(t.screen().find("child-said-hi"), std::string::npos) << t.screen();
        EXPECT_EQ(t.row(23), "[End]");
        // Nothing after the child's output clears the screen or resets the
        // terminal.
        const std::string after = t.output().substr(t.output().rfind("child-said-hi"));
        for (const char *clearing : {"\x1b[?3l", "\x1b[?3;4l", "\x1b[!p", "\x1b" "c", "\x1b[2J"})
            EXPECT_EQ(after.find(clearing), std::string::npos) << clearing;
        // The key brings the editor's screen back.
        t.send(" ");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "text above");
        quit(t);
    }
}

// ---- Under a real tmux ----

struct Shell {
    std::string out;
    int status = -1;
};

Shell run(const std::string &cmd) {
    Shell r;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string shq(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A tmux server of its own: a private socket directory and no
// configuration file; the server is killed and its files removed at the end.
class Tmux {
public:
    Tmux() {
        char tmpl[] = "/tmp/velmora-tmux-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        fs::create_directory(dir_ + "/home");
        base_ = "TMUX_TMPDIR=" + shq(dir_) + " tmux -L velmora-" + std::to_string(getpid()) +
                " -f /dev/null ";
    }
    ~Tmux() {
        if (started_)
            run(base_ + "kill-server 2>/dev/null");
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    const std::string &home() const { return dir_; }
    // Starts the editor in an 80x24 pane with the given TERM.
    bool start(const std::string &termname) {
        const std::string editor = "env HOME=" + shq(dir_ + "/home") + " TERM=" + termname +
                                   " LANG=C.UTF-8 " + shq(VELMORA_BINARY);
        started_ = true;
        return run(base_ + "new-session -d -s v -x 80 -y 24 " + shq(editor) + " 2>&1").status == 0;
    }
    void keys(const std::string &args) { run(base_ + "send-keys -t v " + args); }
    void text(const std::string &s) { run(base_ + "send-keys -t v -l " + shq(s)); }
    std::string pane() { return run(base_ + "capture-pane -p -t v 2>/dev/null").out; }
    // Waits until the pane shows the text; the pane's content drives the
    // wait, polled until the limit.
    bool await(const std::string &what, int limit_ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (pane().find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string dir_;
    std::string base_;
    bool started_ = false;
};

TEST(ChildScreen, OutputStaysUntilAKeyUnderTmux) {
    if (run("command -v tmux >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    for (const char *termname : {"xterm-256color", "screen"}) {
        SCOPED_TRACE(termname);
        Tmux tm;
        ASSERT_TRUE(tm.start(termname));
        ASSERT_TRUE(tm.await("Velmora")) << tm.pane();
        tm.text("text above");
        ASSERT_TRUE(tm.await("text above")) << tm.pane();
        tm.keys("C-x !");
        ASSERT_TRUE(tm.await("\n!")) << tm.pane();
        tm.text("echo child-said-hi");
        tm.keys("Enter");
        ASSERT_TRUE(tm.await("[End]")) << tm.pane();
        const std::string shown = tm.pane();
        EXPECT_NE(shown.find("child-said-hi"), std::string::npos) << shown;
        // A key brings the editor's own screen back.
        tm.keys("Space");
        ASSERT_TRUE(tm.await("text above")) << tm.pane();
        EXPECT_EQ(tm.pane().find("child-said-hi"), std::string::npos) << tm.pane();
        tm.keys("C-x C-c");
        ASSERT_TRUE(tm.await("Modified buffers exist"));
        tm.keys("y");
    }
}

}  // namespace
