// Children on a real terminal: the terminal handed back as it was found
// while a child runs, and raw mode, keypad mode and the screen taken back
// afterwards, whatever the child did: failed, died of a signal, changed
// the line settings, was interrupted from the keyboard. Also an
// interactive shell, and a filter and a pipe seen on the screen.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "pty.h"

namespace {

bool same_modes(const struct termios &a, const struct termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

bool shows(const vpty::Terminal &t, const std::string &text) {
    return t.screen().find(text) != std::string::npos;
}

int count(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

constexpr const char *KEYPAD_ON = "\x1b[?1h\x1b=";

vpty::Options on_notes(const char *text = "line one\n") {
    vpty::Options o;
    o.files = {{"notes.txt", text}};
    o.args = {"notes.txt"};
    return o;
}

// Types a letter, checks it lands in the text, and leaves without saving;
// the terminal ends as it was found.
void still_usable(vpty::Terminal &t) {
    t.send("Z");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "Zline one") << t.screen();
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

TEST(ShellTty, TerminalComesBackWhateverTheChildDid) {
    struct Case {
        const char *what;
        const char *command;
        const char *shown;   // in the child's output, or nullptr
    };
    const Case cases[] = {
        {"plain output", "echo hello-from-child", "hello-from-child"},
        {"non-zero status", "false", nullptr},
        {"killed by a signal", "echo dying; kill -KILL $$", "dying"},
        {"odd line settings", "stty raw -echo -isig -opost -icrnl", nullptr},
        {"odd settings, then a crash", "stty -icanon -echo min 0 time 3; kill -SEGV $$", nullptr},
        {"keypad and cursor switched", "printf '\\033[?1l\\033>\\033[?25l'", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vpty::Terminal t(on_notes());
        ASSERT_TRUE(t.settle());
        const struct termios raw = t.modes();
        const int keypads = count(t.output(), KEYPAD_ON);
        t.send(std::string("\x18!") + c.command + "\r");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t), "[End]") << t.screen();
        if (c.shown != nullptr) {
            EXPECT_TRUE(shows(t, c.shown)) << t.screen();
        }
        EXPECT_TRUE(same_modes(t.modes(), raw)) << "raw mode not back while waiting";
        EXPECT_GT(count(t.output(), KEYPAD_ON), keypads);
        t.send("q");   // the key after [End]: read, not inserted
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "line one") << t.screen();
        EXPECT_EQ(message(t), "");
        still_usable(t);
    }
}


TEST(ShellTty, InterruptReachesTheChildOnly) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("\x18!exec sleep 30\r");
    ASSERT_TRUE(t.wait_for([&] { return vpty::child_program(t.pid()) == "sleep"; }, 10000));
    // The child has the terminal as it was found: signals from keys on.
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
    // What the terminal does on ^C then: an interrupt to the whole
    // foreground process group, the editor included. (Sent as a key, the
    // byte would never be read and the harness would wait for it.)
    const pid_t group = getpgid(t.pid());
    ASSERT_GT(group, 0);
    ASSERT_EQ(kill(-group, SIGINT), 0);
    ASSERT_TRUE(t.settle(10000));
    EXPECT_EQ(message(t), "[End]");
    t.send(" ");
    ASSERT_TRUE(t.settle());
    still_usable(t);
}

TEST(ShellTty, InteractiveShellWithoutSHELLIsBinSh) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("\x18" "C");
    // Keys typed before the shell reads are the editor's: wait for its
    // prompt.
    ASSERT_TRUE(t.wait_for(
        [&] {
            const std::string r = t.row(t.cursor_row());
            return r == "#" || r == "$";
        },
        10000))
        << t.screen();
    t.send("echo $((6*7))\r");
    ASSERT_TRUE(t.wait_for(
        [&] {
            for (int r = 0; r < t.rows(); ++r)
                if (t.row(r) == "42")
                    return true;
            return false;
        },
        10000))
        << t.screen();
    t.send("exit\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "line one") << t.screen();
    still_usable(t);
}

// A failed filter's message outlives the redraw that follows the child, and
// the text stays; a filter that worked is undone on the screen.
TEST(ShellTty, FilterFailureStaysOnTheMessageLine) {
    for (const char *command : {"false", "no-such-program-anywhere", "sort; exit 4"}) {
        SCOPED_TRACE(command);
        vpty::Terminal t(on_notes("pear\napple\n"));
        ASSERT_TRUE(t.settle());
        t.send(std::string("\x18#") + command + "\r");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t), "[Execution failed]") << t.screen();
        EXPECT_EQ(t.row(0), "pear") << t.screen();
        EXPECT_EQ(t.row(1), "apple") << t.screen();
        t.send("\x18#sort\r");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "apple") << t.screen();
        t.send("\x1f");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(0), "pear") << t.screen();
        EXPECT_EQ(t.row(1), "apple") << t.screen();
        t.send("\x18\x03y");
        ASSERT_TRUE(t.wait_exit());
    }
}

TEST(ShellTty, FilterAndPipeOnTheScreen) {
    char tmpl[] = "/tmp/velmora-tmpdir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmpdir = tmpl;
    vpty::Options o = on_notes("pear\napple\nfig\n");
    o.files.push_back({"command", "mine\n"});
    o.files.push_back({"fltinp", "mine too\n"});
    o.env = {"TMPDIR=" + tmpdir};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x18#sort\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "apple");
    EXPECT_EQ(t.row(1), "fig");
    EXPECT_EQ(t.row(2), "pear");
    t.send("\x18@echo piped output\r");
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(shows(t, "piped output")) << t.screen();
    EXPECT_TRUE(shows(t, "apple")) << t.screen();
    EXPECT_EQ(count(t.screen(), "command"), 1) << t.screen();   // its mode line
    EXPECT_TRUE(shows(t, "VIEW")) << t.screen();
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    auto slurp = [](const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(slurp(t.home() + "/command"), "mine\n");
    EXPECT_EQ(slurp(t.home() + "/fltinp"), "mine too\n");
    EXPECT_FALSE(std::filesystem::exists(t.home() + "/fltout"));
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir)) << "a temporary file was left";
    std::filesystem::remove_all(tmpdir);
}

}  // namespace
