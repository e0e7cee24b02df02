// Quit signals (SIGHUP, SIGTERM, SIGINT, SIGPIPE) and a terminal that goes
// away, through the built editor in a pseudo-terminal: two signals in every
// order and spacing, and the terminal closed (or the editor told to end)
// while it is busy in long work. Every case must end with every changed
// buffer in its emergency file ("NAME.save" beside the file), complete, and
// with no lock directory ("_xlk") left behind. Under a real tmux, the
// editor run as a job of a shell is told to end during a filter whose shell
// forked its command: nothing of the filter may outlive it.
//
// The waits follow the editor: its screen, the files it has open, its
// process state and what it has read. Only the spacings between two signals
// are deliberate sleeps.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "pty.h"
#include "tmux.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines of text up to about `bytes` bytes, each telling its number.
std::string make_text(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 64);
    for (long n = 1; s.size() < bytes; ++n)
        s += "line " + std::to_string(n) + " of the text that must not be lost\n";
    return s;
}

bool exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in dir, "." and ".." left out.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// What the process's open file descriptors name.
std::vector<std::string> open_files(pid_t pid) {
    std::vector<std::string> files;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &n : names_in(fds)) {
        char target[4096];
        const ssize_t len = ::readlink((fds + "/" + n).c_str(), target, sizeof target - 1);
        if (len > 0)
            files.emplace_back(target, static_cast<std::size_t>(len));
    }
    return files;
}

bool has_open(pid_t pid, const std::string &prefix) {
    for (const std::string &f : open_files(pid))
        if (f.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}



// The file at path holds exactly head followed by the file at tail (or
// nothing more when tail is empty); compared in blocks, the files may be
// large.
bool holds(const std::string &path, const std::string &head, const std::string &tail = "") {
    std::ifstream got(path, std::ios::binary);
    if (!got)
        return false;
    std::string block(head.size(), '\0');
    if (!got.read(block.data(), static_cast<std::streamsize>(head.size())) || block != head)
        return false;
    if (!tail.empty()) {
        std::ifstream want(tail, std::ios::binary);
        std::vector<char> a(1 << 20), b(1 << 20);
        for (;;) {
            want.read(b.data(), static_cast<std::streamsize>(b.size()));
            const std::streamsize n = want.gcount();
            if (n == 0)
                break;
            got.read(a.data(), n);
            if (got.gcount() != n || !std::equal(a.begin(), a.begin() + n, b.begin()))
                return false;
        }
    }
    return got.peek() == std::char_traits<char>::eof();
}

const char *signame(int sig) {
    switch (sig) {
    case SIGHUP: return "HUP";
    case SIGTERM: return "TERM";
    case SIGINT: return "INT";
    case SIGPIPE: return "PIPE";
    default: return "?";
    }
}

constexpr int quit_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

// ---- Two signals ----

// Every second signal and spacing after a given first one, the editor idle
// with a changed buffer of 16 MB (whose save takes a few milliseconds, so
// that the later signals come before, during and after it).
class TwoSignals : public ::testing::TestWithParam<int> {};

TEST_P(TwoSignals, InEveryOrderAndSpacingTheBufferIsSavedWhole) {
    const int first = GetParam();
    const std::string text = make_text(16 << 20);
    for (const int second : quit_signals) {
        for (const int spacing : {0, 1, 10, 50}) {
            SCOPED_TRACE(std::string(signame(first)) + " then " + signame(second) + " " +
                         std::to_string(spacing) + " ms later");
            vpty::Options o;
            o.args = {"f.txt"};
            o.files = {{"f.txt", text}};
            vpty::Terminal t(o);
            ASSERT_TRUE(t.settle());
            ASSERT_TRUE(exists(t.home() + "/_xlk"));   // the lock is taken
            t.send("Q");
            ASSERT_TRUE(t.settle());
            t.signal(first);
            if (spacing > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(spacing));
            t.signal(second);
            ASSERT_TRUE(t.wait_exit(60000));
            // It dies of one of them (sent at once, they may arrive in
            // either order), after the save.
            const int status = t.exit_status();
            EXPECT_TRUE(status == 128 + first || status == 128 + second) << status;
            EXPECT_TRUE(holds(t.home() + "/f.txt.save", "Q" + text));
            EXPECT_TRUE(holds(t.home() + "/f.txt", text));
            EXPECT_FALSE(exists(t.home() + "/_xlk"));
            std::vector<std::string> names = names_in(t.home());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "f.txt.save"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(First, TwoSignals, ::testing::ValuesIn(quit_signals),
                         [](const ::testing::TestParamInfo<int> &p) { return signame(p.param); });

// ---- Long work ----

constexpr const char *KEPT = "kept text\n";

// How a case ends the editor: the terminal closed, or a signal.
constexpr int HANGUP = 0;

struct Work {
    const char *what;
    const char *setup;   // typed once the editor is idle, waited for
    const char *start;   // typed to begin the long work
    // The long work is under way (looked at after each burst of output).
    bool (*busy)(vpty::Terminal &t, long long readbase, std::size_t typed);
    int end;             // HANGUP or the signal
    // What f.txt.save must hold: exactly this, or, when unit is given, this
    // after copies of unit (more than one: the work had begun).
    const char *saved;
    const char *unit;
};

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

// Running, having read every key typed.
bool running_after_keys(vpty::Terminal &t, long long base, std::size_t typed) {
    const long long now = t.rchar();
    return t.state() == 'R' && (now < 0 || base < 0 || now - base >= static_cast<long long>(typed));
}

bool saying_looping(vpty::Terminal &t, long long base, std::size_t typed) {
    return message(t) == "looping" && running_after_keys(t, base, typed);
}

bool saying_playing(vpty::Terminal &t, long long base, std::size_t typed) {
    return message(t) == "playing" && running_after_keys(t, base, typed);
}

bool filter_running(vpty::Terminal &t, long long, std::size_t) {
    return vpty::child_program(t.pid()) == "sleep";
}

// The keyboard macro types "abc" and says "playing" (on the message line,
// where the recording left "[End macro]"); it is played a hundred million
// times.
constexpr const char *RECORD = "\x18(abc\x1bxwrite-message\rplaying\r\x18)";
constexpr const char *PLAY = "\x15" "99999999\x18" "e";

const Work small_work[] = {
    {"macro loop, terminal closed", "X", "\x1bxexecute-file\rloop.cmd\r", saying_looping, HANGUP,
     "Xkept text\n", nullptr},
    {"macro loop, termination", "X", "\x1bxexecute-file\rloop.cmd\r", saying_looping, SIGTERM,
     "Xkept text\n", nullptr},
    {"keyboard macro playback, terminal closed", RECORD, PLAY, saying_playing, HANGUP, KEPT, "abc"},
    {"keyboard macro playback, hang-up", RECORD, PLAY, saying_playing, SIGHUP, KEPT, "abc"},
    {"keyboard macro playback, termination", RECORD, PLAY, saying_playing, SIGTERM, KEPT, "abc"},
    {"filter, terminal closed", "X", "\x18#exec sleep 600\r", filter_running, HANGUP, "Xkept text\n",
     nullptr},
    {"filter, termination", "X", "\x18#exec sleep 600\r", filter_running, SIGTERM, "Xkept text\n",
     nullptr},
};

// A private directory, removed with whatever is in it however the case ends.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/velmora-quit-tmp-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
};

// f.txt.save holds w.saved, after copies of w.unit when it has one. The
// playback is stopped between two of its keys, so the last copy may be
// only begun: the buffer is saved as it was at that key.
void expect_saved(const Work &w, const std::string &path) {
    const std::string got = slurp(path);
    if (w.unit == nullptr) {
        EXPECT_EQ(got, w.saved);
        return;
    }
    const std::string unit = w.unit;
    const std::string kept = w.saved;
    ASSERT_GT(got.size(), kept.size() + unit.size());
    EXPECT_EQ(got.substr(got.size() - kept.size()), kept);
    const std::size_t typed = got.size() - kept.size();
    const std::size_t copies = typed / unit.size();
    for (std::size_t i = 0; i < copies; ++i)
        if (got.compare(i * unit.size(), unit.size(), unit) != 0) {
            ADD_FAILURE() << "copy " << i << " is not \"" << unit << "\"";
            break;
        }
    const std::size_t begun = typed - copies * unit.size();
    EXPECT_EQ(got.substr(copies * unit.size(), begun), unit.substr(0, begun)) << "the copy last begun";
    EXPECT_GT(copies, 1u) << "the playback had not begun";
}

// Runs the editor on f.txt in a home of its own, with a private TMPDIR
// inside it: after the case, the home holds f.txt, its emergency file and
// the files the case gave, nothing more (no lock, no temporary file).
TEST(LongWork, EndsWithEveryChangedBufferSavedAndNoLock) {
    for (const Work &w : small_work) {
        SCOPED_TRACE(w.what);
        vpty::Options o;
        o.args = {"f.txt"};
        o.files = {{"f.txt", KEPT},
                   {"loop.cmd", "write-message \"looping\"\n!while TRUE\n!endwhile\n"}};
        const TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        const std::string &tmpdir = tmp.path;
        o.env = {"TMPDIR=" + tmpdir};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        t.send(w.setup);
        ASSERT_TRUE(t.settle());
        const long long base = t.rchar();
        t.send(w.start);
        const std::size_t typed = std::string(w.start).size();
        ASSERT_TRUE(t.wait_for([&] { return w.busy(t, base, typed); }, 20000)) << t.screen();
        const auto ended = Clock::now();
        if (w.end == HANGUP)
            t.hangup();
        else
            t.signal(w.end);
        ASSERT_TRUE(t.wait_exit(20000)) << "still running after the end of its terminal";
        // Noticed at once, not when the work ends (it would not); a filter's
        // child is given 2 s to end.
        EXPECT_LT(Clock::now() - ended, std::chrono::seconds(10));
        if (w.end != HANGUP) {
            EXPECT_EQ(t.exit_status(), 128 + w.end);
        }
        expect_saved(w, t.home() + "/f.txt.save");
        EXPECT_EQ(slurp(t.home() + "/f.txt"), KEPT);
        EXPECT_FALSE(exists(t.home() + "/_xlk"));
        std::vector<std::string> names = names_in(t.home());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "f.txt.save", "loop.cmd"}));
        EXPECT_EQ(names_in(tmpdir), std::vector<std::string>{});
    }
}

// ---- A job of an interactive shell ----

// A file under /proc, "" when it cannot be read: the process it tells of
// may end while it is read (an error a stream would throw).
std::string proc_file(const std::string &path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The state letter of a process ('S', 'R', 'Z', ...), '?' when it is gone.
char state_of(pid_t pid) {
    const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t at = stat.rfind(')');
    return at == std::string::npos || at + 2 >= stat.size() ? '?' : stat[at + 2];
}

// Gone, or a zombie no one has reaped yet: it runs no more.
bool ended(pid_t pid) {
    const char st = state_of(pid);
    return st == '?' || st == 'Z';
}

// The process group and session of a process, from its stat line (the
// fifth and sixth fields), -1 when unknown.
std::pair<long, long> group_and_session(pid_t pid) {
    const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t at = stat.rfind(')');
    char state = 0;
    long ppid = 0, pgrp = -1, sid = -1;
    if (at == std::string::npos ||
        std::sscanf(stat.c_str() + at + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &sid) != 4)
        return {-1, -1};
    return {pgrp, sid};
}

// The running processes whose argument list is exactly args, each argument
// with its NUL; and, when cwd is given, that run in that directory.
std::vector<pid_t> running(std::string_view args, const std::string &cwd = "") {
    std::vector<pid_t> found;
    for (const std::string &n : names_in("/proc")) {
        char *end = nullptr;
        const long pid = std::strtol(n.c_str(), &end, 10);
        if (end == n.c_str() || *end != '\0' || ended(static_cast<pid_t>(pid)))
            continue;
        const std::string proc = "/proc/" + n;
        if (proc_file(proc + "/cmdline") != args)
            continue;
        std::error_code ec;
        if (!cwd.empty() && std::filesystem::read_symlink(proc + "/cwd", ec).string() != cwd)
            continue;
        found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

// Polls every 20 ms until pred holds; false when the limit passed first.
template <typename Pred>
bool poll_until(Pred pred, int limit_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (!pred()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The filter's command, forked by its shell (a command follows it) and
// found by its arguments; none of it is left running when the test ends,
// whatever it found.
constexpr std::string_view FILTER = "sleep 601.25; true";
constexpr std::string_view FILTER_ARGS{"sleep\0" "601.25\0", 13};

struct FilterReaper {
    ~FilterReaper() {
        for (const pid_t pid : running(FILTER_ARGS))
            ::kill(pid, SIGKILL);
    }
};

// The editor as a job of an interactive shell under tmux: in a process
// group of its own, not the session's leader, which stays after it. Told
// to end during a filter, it ends the filter's shell and the command that
// shell forked, and saves its changed buffer.
TEST(LongWork, AFilterAndWhatItsShellForkedEndWithTheEditor) {
    if (!vtmux::available())
        GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    const FilterReaper reaper;
    ASSERT_TRUE(running(FILTER_ARGS).empty()) << "a sleep 601.25 is already running";
    vtmux::Tmux tm;
    ASSERT_TRUE(tm.ok());
    const std::string home = tm.home();
    std::ofstream(home + "/f.txt") << KEPT;
    const std::string job = "set -m; " + tm.editor_command("xterm-256color", "f.txt") + "; sleep 30";
    ASSERT_TRUE(tm.run_in_pane("sh -c " + vtmux::shq(job)));
    ASSERT_TRUE(tm.await("kept text")) << tm.pane();
    const std::vector<pid_t> editors =
        running(std::string(VELMORA_BINARY) + '\0' + "f.txt" + '\0', home);
    ASSERT_EQ(editors.size(), 1u);
    const pid_t editor = editors[0];
    const auto [pgrp, sid] = group_and_session(editor);
    ASSERT_EQ(pgrp, editor) << "the editor does not lead its process group";
    ASSERT_NE(sid, editor) << "the editor leads its session";

    tm.text("X");
    ASSERT_TRUE(tm.await("Xkept text")) << tm.pane();
    tm.keys("C-x");
    tm.text("#");
    ASSERT_TRUE(tm.await("\n#")) << tm.pane();
    tm.text(FILTER);
    tm.keys("Enter");
    std::vector<pid_t> sleeps;
    ASSERT_TRUE(poll_until([&] { return !(sleeps = running(FILTER_ARGS)).empty(); }, 20000))
        << tm.pane();
    ASSERT_EQ(sleeps.size(), 1u);

    ASSERT_EQ(::kill(editor, SIGTERM), 0);
    ASSERT_TRUE(poll_until([&] { return ended(editor); }, 20000)) << "the editor is still running";
    EXPECT_TRUE(poll_until([&] { return ended(sleeps[0]); }, 10000))
        << "the filter's command outlived the editor";
    EXPECT_EQ(slurp(home + "/f.txt.save"), std::string("X") + KEPT);
    EXPECT_EQ(slurp(home + "/f.txt"), KEPT);
    EXPECT_FALSE(exists(home + "/_xlk"));
}

// ---- A large file ----

// One 200 MB file, made once for the cases below in a directory of its own
// (where its lock and its emergency file go too) and removed at the end.
class BigFile : public ::testing::Test {
protected:
    std::string dir;
    std::string big;
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-quit-big-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        big = dir + "/big.txt";
        std::ofstream out(big, std::ios::binary);
        const std::string block = make_text(1 << 20);
        for (std::size_t n = 0; n < (200u << 20) / block.size(); ++n)
            out << block;
        ASSERT_TRUE(out.good());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Nothing in the big file's directory but the file itself.
    void expect_alone() {
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"big.txt"});
    }
};

TEST_F(BigFile, WorkOnItEndsWithEverythingSavedAndNoLock) {
    // The terminal closed while the 200 MB file is being read, with another
    // buffer changed: that one is saved, and neither file keeps a lock.
    {
        SCOPED_TRACE("reading");
        vpty::Options o;
        o.args = {"f.txt"};
        o.files = {{"f.txt", KEPT}};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        t.send("X");
        ASSERT_TRUE(t.settle());
        t.send("\x18\x06" + big + "\r");
        // (Should the test be held up longer than the read takes, it finds
        // the read over and the case is one of an idle editor.)
        ASSERT_TRUE(t.wait_for(
            [&] { return has_open(t.pid(), big) || message(t).rfind("[Read", 0) == 0; }, 20000));
        t.hangup();
        ASSERT_TRUE(t.wait_exit(20000));
        EXPECT_EQ(slurp(t.home() + "/f.txt.save"), "Xkept text\n");
        EXPECT_FALSE(exists(t.home() + "/_xlk"));
        expect_alone();
    }
    // The terminal closed during a search through the 200 MB (one that
    // takes seconds): noticed at once, the changed buffer saved.
    {
        SCOPED_TRACE("searching");
        vpty::Options o;
        o.args = {"f.txt"};
        o.files = {{"f.txt", KEPT}};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        t.send("X\x18\x06" + big + "\r");
        ASSERT_TRUE(t.settle(60000));
        t.send("\x18mmagic\r");
        ASSERT_TRUE(t.settle());
        // The pattern ends with ESC (a RET would be part of it).
        const std::string keys = "\x13o.*o.*o.*o.*o.*Z\x1b";
        const long long base = t.rchar();
        t.send(keys);
        ASSERT_TRUE(t.wait_for([&] { return running_after_keys(t, base, keys.size()); }, 20000));
        const auto ended = Clock::now();
        t.hangup();
        ASSERT_TRUE(t.wait_exit(20000));
        EXPECT_LT(Clock::now() - ended, std::chrono::seconds(5));
        EXPECT_EQ(slurp(t.home() + "/f.txt.save"), "Xkept text\n");
        EXPECT_FALSE(exists(t.home() + "/_xlk"));
        expect_alone();
    }
    // The terminal closed while the changed 200 MB buffer is written to a
    // new file: the write completes, and the text is there whole.
    {
        SCOPED_TRACE("saving");
        vpty::Options o;
        o.args = {big};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle(60000));
        t.send("X");
        ASSERT_TRUE(t.settle());
        const std::string out = t.home() + "/out.txt";
        t.send("\x18\x17" + out + "\r");
        ASSERT_TRUE(t.wait_for([&] { return exists(out); }, 20000));
        t.hangup();
        ASSERT_TRUE(t.wait_exit(60000));
        EXPECT_TRUE(holds(out, "X", big));
        // Saved by the command, the buffer is no longer changed; were it
        // still, its emergency file would have to be whole.
        if (exists(out + ".save")) {
            EXPECT_TRUE(holds(out + ".save", "X", big));
        }
        EXPECT_FALSE(exists(t.home() + "/_xlk"));
        expect_alone();
    }
    // Every other quit signal while the emergency save of the 200 MB is
    // being written (its file is open in the file's directory) changes
    // nothing: the save completes, and the editor dies of the first.
    {
        SCOPED_TRACE("signals during the emergency save");
        vpty::Options o;
        o.args = {big};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle(60000));
        t.send("X");
        ASSERT_TRUE(t.settle());
        t.signal(SIGTERM);
        // (Or the save is already complete, should the test be held up.)
        ASSERT_TRUE(t.wait_for(
            [&] { return has_open(t.pid(), dir + "/") || exists(dir + "/big.txt.save"); }, 20000));
        for (const int sig : {SIGHUP, SIGINT, SIGPIPE, SIGTERM})
            t.signal(sig);
        ASSERT_TRUE(t.wait_exit(60000));
        EXPECT_EQ(t.exit_status(), 128 + SIGTERM);
        EXPECT_TRUE(holds(dir + "/big.txt.save", "X", big));
        std::filesystem::remove(dir + "/big.txt.save");
        expect_alone();
    }
}

}  // namespace
