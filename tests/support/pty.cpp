// The pseudo-terminal harness: the child set-up, the emulated screen, and
// the waits that watch the editor through /proc.
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The system's <pty.h> is hidden by this harness's own header of that name.
extern "C" int openpty(int *amaster, int *aslave, char *name, const struct termios *termp,
                       const struct winsize *winp);

namespace vpty {

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// How long the editor must stay silent before it counts as idle.
constexpr int quiet_ms = 40;

// Opens a throwaway terminal pair just to read the kernel's default settings. When that fails, the
// flags below are set on an all-zero structure instead.
struct termios cooked_modes() {
    // What a fresh pseudo-terminal starts with, plus input flow control.
    struct termios t {};
    int m = -1, s = -1;
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(s, &t);
        close(m);
        close(s);
    }
    t.c_iflag |= IXON | IXOFF | ICRNL;
    t.c_lflag |= ISIG | ICANON | ECHO;
    return t;
}

// Returns "" when no directory could be made, which callers take as a failed set-up. mkdtemp fills
// in the X's in place, so the result points into the local array and is copied before returning.
std::string make_home(const Options &opt) {
    char templ[] = "/tmp/velmora-pty-XXXXXX";
    const char *d = mkdtemp(templ);
    if (d == nullptr)
        return "";
    const std::string home = d;
    for (const auto &[name, text] : opt.files) {
        std::ofstream f(home + "/" + name, std::ios::binary);
        f << text;
    }
    return home;
}

// The child's environment: a clean one with HOME, PATH, TERM and the extras.
std::vector<std::string> child_env(const Options &opt, const std::string &home) {
    std::vector<std::string> env;
    env.push_back("HOME=" + home);
    const char *path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
    env.push_back("LANG=C");
    if (!opt.unset_term)
        env.push_back("TERM=" + opt.termname);
    for (const std::string &e : opt.env) {
        // The '=' is kept in the name so that only a whole name matches: "TERM=vt100" replaces
        // "TERM=xterm", while "TERMINFO=/x" is appended beside it.
        const std::string name = e.substr(0, e.find('=') + 1);
        bool replaced = false;
        for (std::string &d : env)
            if (d.compare(0, name.size(), name) == 0) {
                d = e;
                replaced = true;
            }
        if (!replaced)
            env.push_back(e);
    }
    return env;
}

// Runs in the forked child and ends it on failure with _exit, so that the parent's exit handlers
// and buffered output are not run twice: 126 for the directory, 127 for the program. envp and argv
// point into the strings of env, name and args, which must not be changed or resized once the
// pointers are taken.
[[noreturn]] void exec_editor(const Options &opt, const std::string &home) {
    std::vector<std::string> env = child_env(opt, home);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = opt.args;
    std::vector<char *> argv;
    std::string name = VELMORA_BINARY;
    argv.push_back(name.data());
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (chdir(opt.cwd.empty() ? home.c_str() : opt.cwd.c_str()) != 0)
        _exit(126);
    execve(VELMORA_BINARY, argv.data(), envp.data());
    _exit(127);
}

// Receives the emulator's own replies, such as answers to a cursor position query. They are
// dropped and never reach the editor as input.
void vterm_drop(const char *, size_t len, void *) { (void)len; }

// The emulator's properties: only the title is kept.
int vterm_prop(VTermProp prop, VTermValue *val, void *user) {
    if (prop == VTERM_PROP_TITLE && val->string != nullptr)
        *static_cast<std::string *>(user) = val->string;
    return 1;
}

// libvterm keeps the pointer to this table rather than a copy, so it has to outlive every
// Terminal.
const VTermScreenCallbacks screen_callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = vterm_prop;
    return c;
}();

// Reads to the end of the stream instead of asking for a size, because files under /proc report a
// size of 0. A file that cannot be opened gives "".
std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The bytes a process has read so far, or -1 when the system does not say.
long long read_count(pid_t pid) {
    const std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("rchar:");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

// Asleep in a call that waits for terminal input: read(0, ...) or one of
// the polling calls.
bool asleep_on_input(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = read_file(base + "/stat");
    // The process name stands in parentheses and may itself contain some, so the search runs from
    // the end: in "42 (a) b) S 1" the last ')' is at 8 and the state letter at 10.
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat.size() ||
        stat[close_paren + 2] != 'S')
        return false;
    const std::string call = read_file(base + "/syscall");
    if (call.empty())
        return true;   // the system does not tell: asleep must do
    // The line holds the call's number, then its arguments in hexadecimal. For a process that is
    // not blocked it is the word "running", on which reading a number fails.
    std::istringstream sc(call);
    long nr = -1;
    std::string arg0;
    if (!(sc >> nr >> arg0))
        return false;   // running
    if (nr == SYS_read)
        return arg0 == "0x0";
#ifdef SYS_poll
    if (nr == SYS_poll)
        return true;
#endif
    // A wait resumed after the process was stopped shows as a restart.
    return nr == SYS_ppoll || nr == SYS_pselect6 || nr == SYS_restart_syscall;
}

// Reads what the child wrote to fd until it is closed, waits for the child,
// records its status and removes its home directory.
void finish_plain(int fd, pid_t pid, const std::string &home, Plain &result) {
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    // The end of the data comes only when every write end is closed, so the caller must have
    // closed its own copy first.
    char buf[1024];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by SIGKILL, signal 9, is recorded as 137.
    result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

}  // namespace

// Each early return leaves pid_ at -1, so started() is false, and the destructor releases whatever
// was already made. The parent keeps the slave side open too: modes() and settle() use it, and
// output can still be read from the master after the editor has ended.
Terminal::Terminal(const Options &opt) : rows_(opt.rows), cols_(opt.cols) {
    home_ = make_home(opt);
    if (home_.empty())
        return;
    before_ = opt.modes != nullptr ? *opt.modes : cooked_modes();
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    if (openpty(&master_, &slave_, nullptr, &before_, &ws) != 0)
        return;
    // Reads the settings back, so that before_ holds what the terminal really took and can be
    // compared with a later modes().
    tcgetattr(slave_, &before_);
    // Other editors started while this one runs must not inherit these descriptors: a stray copy
    // of the master would keep the terminal alive after hangup().
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, vterm_drop, nullptr);
    vs_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(vs_, &screen_callbacks, &title_);
    vterm_screen_reset(vs_, 1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master_);
        // login_tty starts a new session, makes the terminal its controlling one and puts it on
        // descriptors 0, 1 and 2.
        const int s = dup(slave_);   // the copy is close-on-exec no more
        if (login_tty(s) != 0)
            _exit(125);
        exec_editor(opt, home_);
    }
    pid_ = pid;
}

// The editor is killed and reaped before its home is removed, so that it cannot write there during
// the removal and leaves no zombie.
Terminal::~Terminal() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
    if (vt_ != nullptr)
        vterm_free(vt_);
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

// Waits up to wait_ms for the first bytes only. After that the timeout is 0, so the loop takes
// what is already there and returns. Each chunk goes both to out_ and to the emulator, which keeps
// the screen in step with the recorded output.
bool Terminal::pump(int wait_ms) {
    if (master_ < 0)
        return false;
    bool got = false;
    pollfd pfd{master_, POLLIN, 0};
    int timeout = wait_ms;
    while (poll(&pfd, 1, timeout) > 0 && (pfd.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out_.append(buf, static_cast<std::size_t>(n));
        vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
        got = true;
        timeout = 0;
    }
    return got;
}

// Remembers the exit, because a reaped pid may be given to another process and must not be waited
// for or signalled again.
bool Terminal::reap(bool block) {
    if (pid_ <= 0 || exited_)
        return exited_;
    int st = 0;
    const pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r == pid_) {
        exited_ = true;
        status_ = st;
    }
    return exited_;
}

long long Terminal::rchar() const { return read_count(pid_); }

void Terminal::send(std::string_view bytes) {
    if (master_ < 0)
        return;
    // The base count is taken only when no earlier bytes are outstanding. Sending 3 bytes at a
    // count of 1000 and then 2 more makes settle() wait for 1005.
    if (unread_ == 0)
        rbase_ = rchar();
    unread_ += static_cast<long long>(bytes.size());
    while (!bytes.empty()) {
        // Output is drained before each write, so that an editor blocked on a full terminal can go
        // on and read its input. A write may take only part of the bytes; the rest goes round
        // again.
        pump(0);
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Output restarts both the silence and the confirmations, while a failed idle check clears only
// the confirmations and is tried again after the next pump. Success needs two checks with 40 ms of
// silence before each, so it takes at least about 80 ms.
bool Terminal::settle(int limit_ms) {
    const auto start = Clock::now();
    auto last = Clock::now();
    int confirmed = 0;
    while (ms_since(start) < limit_ms) {
        if (pump(10)) {
            last = Clock::now();
            confirmed = 0;
            continue;
        }
        if (reap(false))
            return false;
        if (ms_since(last) < quiet_ms)
            continue;
        int pending_in = 0, pending_out = 0;
        // On the slave side this counts input the editor has not read yet, on the master side
        // output that pump() has not collected.
        ioctl(slave_, FIONREAD, &pending_in);
        ioctl(master_, FIONREAD, &pending_out);
        const long long now_read = rchar();
        // A negative count means the system does not tell; the other conditions then decide alone.
        const bool all_read = now_read < 0 || rbase_ < 0 || now_read - rbase_ >= unread_;
        const bool idle = pending_in == 0 && pending_out == 0 && all_read && asleep_on_input(pid_);
        if (!idle) {
            confirmed = 0;
            continue;
        }
        if (++confirmed == 2) {
            // The sent bytes are accounted for, so the next send() takes a new base.
            unread_ = 0;
            return true;
        }
        last = Clock::now();
    }
    return false;
}

bool Terminal::wait_exit(int limit_ms) {
    const auto start = Clock::now();
    while (ms_since(start) < limit_ms) {
        // Pumping while waiting keeps an editor that is still writing its last output from
        // blocking on a full terminal.
        pump(10);
        if (reap(false)) {
            // Collects what was written between the last pump and the exit.
            pump(0);
            return true;
        }
    }
    return false;
}

int Terminal::exit_status() const {
    if (!exited_)
        return -1;
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_))
        return 128 + WTERMSIG(status_);
    return -1;
}

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of 0.
bool Terminal::wait_for(const std::function<bool()> &pred, int limit_ms) {
    const auto start = Clock::now();
    while (!pred()) {
        if (ms_since(start) >= limit_ms)
            return false;
        pump(10);
    }
    return true;
}

// Gives one byte per character, with '?' for anything beyond ASCII. A wide character fills two
// cells but yields one '?', so later offsets in the string are then smaller than their columns: a
// wide character followed by "a" in column 2 gives "?a".
std::string Terminal::row(int r) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
        const uint32_t ch = cell.chars[0];
        if (ch == 0) {
            s.push_back(' ');
        } else if (ch < 0x80) {
            s.push_back(static_cast<char>(ch));
        } else {
            s.push_back('?');
        }
        if (cell.width > 1)
            c += cell.width - 1;
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

namespace {

// libvterm's mark for the cell under the right half of a wide character.
constexpr uint32_t righthalf = 0xFFFFFFFF;

// The lead byte carries the top bits and each further byte six more: 0xE9 becomes 0xC3 0xA9.
void put_utf8(std::string &s, uint32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string Terminal::cell(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    std::string s;
    // The characters end at a 0 only when the cell is not full, hence the bound as well.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0 && cell.chars[i] != righthalf;
         ++i)
        put_utf8(s, cell.chars[i]);
    return s;
}

int Terminal::width(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    // The mark is tested first, so that a right half gives 0 whatever width the cell itself
    // reports.
    return cell.chars[0] == righthalf ? 0 : cell.width;
}

std::string Terminal::text(int r) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
        const std::string ch = cell(r, c);
        // Right halves are left out entirely, while an empty cell becomes a blank so that the text
        // after it keeps its place.
        if (width(r, c) != 0)
            s += ch.empty() ? " " : ch;
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string Terminal::screen() const {
    std::string s;
    for (int r = 0; r < rows_; ++r)
        s += row(r) + "\n";
    return s;
}

bool Terminal::reverse(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    return cell.attrs.reverse != 0;
}

namespace {

// The default is tested first because libvterm marks it with a flag beside the colour's indexed or
// RGB kind; a default colour could otherwise be reported as a number.
int colour_number(const VTermColor &c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    return -2;   // a colour given as red, green and blue
}

}  // namespace

int Terminal::fg(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    return colour_number(cell.fg, true);
}

int Terminal::bg(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs_, VTermPos{r, c}, &cell);
    return colour_number(cell.bg, false);
}

int Terminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Terminal::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

// The emulator changes size before the kernel is told, so that what the editor redraws on SIGWINCH
// lands on a screen of the new size.
void Terminal::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

// Asks through the parent's own slave descriptor, so the settings the editor left behind can still
// be read after it has ended.
struct termios Terminal::modes() const {
    struct termios t {};
    tcgetattr(slave_, &t);
    return t;
}

void Terminal::set_modes(const struct termios &t) { tcsetattr(slave_, TCSANOW, &t); }

void Terminal::signal(int sig) {
    // The guard matters: kill with a pid of -1 would signal every process the user may signal.
    if (pid_ > 0 && !exited_)
        kill(pid_, sig);
}

// An editor that has ended but is not yet reaped still has its entry and shows as 'Z'.
char Terminal::state() const {
    const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat.size())
        return '?';
    return stat[close_paren + 2];
}

// The bytes go to the emulator alone: output() does not show them and the editor is not told.
void Terminal::scribble(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Terminal::hangup() {
    // Output still waiting would be lost with the descriptor, so it is taken first. Setting
    // master_ to -1 then turns later calls of pump() and send() into no-ops.
    pump(0);
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

Plain run_plain(const Options &opt) {
    Plain result;
    const std::string home = make_home(opt);
    int out[2];
    if (home.empty() || pipe(out) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        exec_editor(opt, home);
    }
    // Without this the parent would hold a write end itself, and finish_plain would never see the
    // end of the output.
    close(out[1]);
    finish_plain(out[0], pid, home, result);
    return result;
}

}  // namespace vpty

namespace vpty {

Plain run_lost_input(const Options &opt, std::string_view keys, int limit_ms) {
    Plain result;
    const std::string home = make_home(opt);
    int m = -1, sl = -1, out[2];
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(opt.rows);
    ws.ws_col = static_cast<unsigned short>(opt.cols);
    if (home.empty() || openpty(&m, &sl, nullptr, nullptr, &ws) != 0 || pipe(out) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own with no controlling terminal: the terminal
        // going away is then seen only as a failing read.
        setsid();
        dup2(sl, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // The child must give up its copy of the master, or the parent's close would not take the
        // terminal away.
        close(m);
        close(sl);
        close(out[0]);
        close(out[1]);
        exec_editor(opt, home);
    }
    close(sl);
    close(out[1]);
    // Both waits below share this start, so limit_ms bounds them together.
    const auto start = Clock::now();
    // Asleep waiting for input, having read at least `least` bytes more
    // than `base`.
    auto wait_asleep = [&](long long base, long long least) {
        while (ms_since(start) < limit_ms) {
            const long long now = read_count(pid);
            if ((now < 0 || base < 0 || now - base >= least) && asleep_on_input(pid))
                return true;
            // With no descriptors to watch, this is simply a 10 ms sleep.
            poll(nullptr, 0, 10);
        }
        return false;
    };
    // With a base and a minimum of 0 the count is no hurdle, so this waits only for the editor to
    // sleep. If it does not in time, the keys are skipped and the terminal is closed all the same.
    if (wait_asleep(0, 0) && !keys.empty()) {
        const long long base = read_count(pid);
        const ssize_t w = write(m, keys.data(), keys.size());
        (void)w;
        wait_asleep(base, static_cast<long long>(keys.size()));
    }
    close(m);
    finish_plain(out[0], pid, home, result);
    return result;
}

// The kernel lists the children of the main thread here. The name it keeps in comm is cut to 15
// characters, and reading stops at a space.
std::string child_program(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream children(base + "/children");
    long child = 0;
    if (!(children >> child))
        return "";
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    comm >> name;
    return name;
}

void quit(Terminal &t) {
    if (t.exited())
        return;
    t.send("\x07\x18\x03");
    // The y is sent only if the editor is still there and waiting for a key; when it left at once,
    // settle returns false.
    if (t.settle(5000) && !t.exited())
        t.send("y");
    t.wait_exit();
}

}  // namespace vpty
