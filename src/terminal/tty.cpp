// The controlling terminal: raw mode and its restoration on every way out,
// the output buffer, the blocking and timed reads of single bytes, and the
// signals that concern the terminal. Signal handlers only note what
// happened (and wake the waiting read through a pipe); the work is done
// where the editor waits for a key, and for a quit signal also where long
// work looks for the abort key (quitcheck). Only a fatal signal or a stop
// changes the terminal's settings from inside the handler, with calls that
// are safe there.
#include "terminal/term.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "display/display.h"
#include "display/screen.h"
#include "files/file.h"
#include "files/lock.h"
#include "terminal/quit.h"

std::array<unsigned char, NOBUF> outbuf{};
int outbuft = 0;
struct termios oldterm {};
struct termios curterm {};

namespace {

// Raw mode is in force: oldterm holds what must come back.
volatile sig_atomic_t rawmode = 0;
// Set by the handlers; looked at where the editor waits for a key.
volatile sig_atomic_t winch_pending = 0;
volatile sig_atomic_t cont_pending = 0;
// The handlers write a byte here so that a wait in poll() wakes up even when
// the signal came just before it began.
int wakefd[2] = {-1, -1};

// Writes all of n bytes, going on after interruptions; false on failure.
bool writeall(const unsigned char *p, int n) {
    while (n > 0) {
        const ssize_t w = write(1, p, static_cast<std::size_t>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<int>(w);
    }
    return true;
}

// Safe inside a signal handler: write(), strlen() and tcsetattr() only.
void restore_now() {
    if (!rawmode)
        return;
    rawmode = 0;
    xterm_off_now();
    if (reset != nullptr) {
        const ssize_t w = write(1, reset, std::strlen(reset));
        (void)w;
    }
    tcsetattr(0, TCSANOW, &oldterm);
}

void atexit_restore() { restore_now(); }

}  // namespace

volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t quit_saving = 0;

int ttputc(int c) {
    if (outbuft >= NOBUF)
        ttflush();
    outbuf[outbuft++] = static_cast<unsigned char>(c);
    return 0;
}

int ttflush() {
    if (outbuft == 0)
        return 0;
    const bool ok = writeall(outbuf.data(), outbuft);
    outbuft = 0;
    return ok ? 0 : 1;
}

int ttopen() {
    static bool registered = false;
    os = "UNIX";
    if (rawmode)
        return 0;
    if (tcgetattr(0, &oldterm) != 0) {
        std::perror("Cannot TCGETA");
        return -1;
    }
    curterm = oldterm;
    curterm.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IXON | IXOFF);
    curterm.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO);
    curterm.c_cc[VMIN] = 1;
    curterm.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &curterm) != 0) {
        std::perror("Cannot TCSETA");
        return -1;
    }
    rawmode = 1;
    if (!registered) {
        registered = true;
        std::atexit(atexit_restore);
    }
    return 0;
}

int ttisraw() { return rawmode ? TRUE : FALSE; }

int ttclose() {
    if (!rawmode)
        return 0;
    rawmode = 0;
    if (reset != nullptr)
        writeall(reinterpret_cast<const unsigned char *>(reset),
                 static_cast<int>(std::strlen(reset)));
    return tcsetattr(0, TCSADRAIN, &oldterm) == 0 ? 0 : -1;
}

namespace {
bool given = false;   // ttgive found raw mode in force
}  // namespace

void ttgive() {
    given = rawmode != 0;
    if (given)
        ttclose();
}

int tttake() {
    if (!given)
        return 0;
    given = false;
    // A child with job control may have kept the terminal for its own
    // process group; reading would then stop the editor.
    const pid_t group = getpgrp();
    if (isatty(0) && tcgetpgrp(0) != group) {
        struct sigaction ign {}, before {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGTTOU, &ign, &before);
        tcsetpgrp(0, group);
        sigaction(SIGTTOU, &before, nullptr);
    }
    scafterchild();
    if (tcsetattr(0, TCSANOW, &curterm) != 0)
        return -1;
    rawmode = 1;
    return 0;
}

// ---- Signals ----

namespace {

constexpr int fatal_signals[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE,
                                 SIGSEGV, SIGBUS, SIGSYS};
// Hang-up, termination, interrupt (from outside: the keys send none) and a
// broken pipe: the changed buffers are saved, then the editor ends.
constexpr int quit_signals[] = {SIGHUP, SIGTERM, SIGINT, SIGPIPE};
struct sigaction fatal_before[sizeof fatal_signals / sizeof fatal_signals[0]];

void wake() {
    if (wakefd[1] >= 0) {
        const char b = 0;
        const ssize_t w = write(wakefd[1], &b, 1);
        (void)w;
    }
}

void on_winch(int) {
    const int saved = errno;
    winch_pending = 1;
    wake();
    errno = saved;
}

// Stopped from outside (no key stops the editor, signals from keys being
// off): the terminal goes back to how it was found while the editor is
// stopped; raw mode comes back as soon as it runs again, and the screen is
// redrawn where the editor waits for a key.
void on_stop(int sig) {
    const int saved = errno;
    if (rawmode) {
        xterm_off_now();
        tcsetattr(0, TCSANOW, &oldterm);
    }
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);   // stops here (unless nobody could continue the editor)
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    if (rawmode)
        tcsetattr(0, TCSANOW, &curterm);
    cont_pending = 1;
    wake();
    errno = saved;
}

// Continued after any stop, also one that could not be caught: whoever had
// the terminal meanwhile may have changed its settings and its screen.
void on_cont(int) {
    const int saved = errno;
    cont_pending = 1;
    wake();
    errno = saved;
}

// The first quit signal is noted here and attended to where the editor
// waits for a key or where long work looks for the abort key; any later
// one, before or during the emergency save, changes nothing (a session
// manager sends TERM and HUP together, and the save must not be cut short).
void on_quit(int sig) {
    const int saved = errno;
    if (quit_signal == 0) {
        quit_signal = sig;
        wake();
    }
    errno = saved;
}

// The terminal is put back, then the action in place before ours (the
// default, or a checking tool's report) runs for the same signal.
void on_fatal(int sig) {
    restore_now();
    for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        if (fatal_signals[i] == sig)
            sigaction(sig, &fatal_before[i], nullptr);
    raise(sig);
}

// The fatal handler runs on a stack of its own, so that it still runs when
// the fault was the stack running out.
alignas(16) char altstack[64 * 1024];

void install(int sig, void (*handler)(int), struct sigaction *before, int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;   // no restart: a waiting read must see the signal
    sigaction(sig, &sa, before);
}

}  // namespace

void ttsignals() {
    if (wakefd[0] < 0 && pipe2(wakefd, O_NONBLOCK | O_CLOEXEC) != 0)
        wakefd[0] = wakefd[1] = -1;
    stack_t ss {};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    const int onstack = sigaltstack(&ss, nullptr) == 0 ? SA_ONSTACK : 0;
    install(SIGWINCH, on_winch, nullptr, 0);
    for (const int sig : quit_signals)
        install(sig, on_quit, nullptr, 0);
    install(SIGTSTP, on_stop, nullptr, 0);
    install(SIGCONT, on_cont, nullptr, 0);
    for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        install(fatal_signals[i], on_fatal, &fatal_before[i], onstack);
}

// ---- Reading ----

namespace {

// The terminal is gone or unusable, or the editor was told to end: save
// what can be saved, release the locks, put the terminal back as far as it
// still answers, and end. From here on the quit signals are ignored, so
// that none cuts the save short (nor interrupts its writes).
[[noreturn]] void ttgone(const char *message, int sig) {
    quit_saving = 1;
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    for (const int q : quit_signals)
        sigaction(q, &ign, nullptr);
    emergency_save();
    const int olddiscmd = discmd;
    discmd = FALSE;
    lockrel();
    discmd = olddiscmd;
    if (rawmode) {
        sckclose();
        ttclose();
    }
    if (message != nullptr) {
        std::fputs(message, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    if (sig != 0) {
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
    std::exit(1);
}

[[noreturn]] void readerror() { ttgone("** Horrible read error occured **", 0); }

}  // namespace

void quitnow() {
    if (quit_signal != 0 && !quit_saving)
        ttgone(nullptr, quit_signal);
}

[[noreturn]] void ttlost(const char *message) {
    ttgone(message, quit_signal);
}

namespace {

void setmode(int vmin, int vtime) {
    if (curterm.c_cc[VMIN] == vmin && curterm.c_cc[VTIME] == vtime)
        return;
    curterm.c_cc[VMIN] = static_cast<cc_t>(vmin);
    curterm.c_cc[VTIME] = static_cast<cc_t>(vtime);
    tcsetattr(0, TCSANOW, &curterm);
}

void drainwake() {
    char b[64];
    while (wakefd[0] >= 0 && read(wakefd[0], b, sizeof b) > 0) {
    }
}

// Acts on the signals noted since the last look.
void attend() {
    if (quit_signal != 0)
        ttgone(nullptr, quit_signal);
    if (cont_pending) {
        cont_pending = 0;
        if (rawmode) {
            tcsetattr(0, TCSANOW, &curterm);
            sckopen();
        }
        winch_pending = 1;   // the size may have changed meanwhile; redraw
    }
    if (winch_pending) {
        winch_pending = 0;
        struct winsize ws {};
        if (ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            ttresize(ws.ws_row, ws.ws_col);
    }
}

}  // namespace

void ttresize(int lines, int cols) {
    ttlines = lines;
    if (lines - 1 > term.maxrows)
        term.maxrows = static_cast<short>(lines - 1);
    if (cols > term.maxcols)
        term.maxcols = static_cast<short>(cols);
    const bool message = mpresf;
    const std::array<char, NSTRING> shown = lastmesg;
    apply_terminal_size(lines, cols);
    sgarbf = TRUE;
    update(TRUE);
    if (message)
        mlforce(shown.data());
    term.flush();
}

// Bytes read from the terminal and not yet handed out. A paste arrives in
// bursts of thousands of bytes; reading what is there in one call, instead
// of one call per byte, keeps a paste from costing a system call per key.
namespace {
std::array<unsigned char, 4096> ahead{};
std::size_t aheadh = 0, aheadt = 0;

// Reads what the terminal holds (at least one byte, or 0 / -1 as read does)
// and hands out the first byte.
ssize_t fill_ahead(unsigned char &b) {
    const ssize_t n = read(0, ahead.data(), ahead.size());
    if (n <= 0)
        return n;
    aheadh = 1;
    aheadt = static_cast<std::size_t>(n);
    b = ahead[0];
    return 1;
}
}  // namespace

std::size_t ttpending() { return aheadt - aheadh; }

int grabwait() {
    if (aheadh < aheadt) {
        attend();
        return ahead[aheadh++];
    }
    setmode(1, 0);
    for (;;) {
        attend();
        pollfd fds[2] = {{0, POLLIN, 0}, {wakefd[0], POLLIN, 0}};
        const int r = poll(fds, wakefd[0] >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            readerror();
        }
        if (wakefd[0] >= 0 && fds[1].revents != 0) {
            drainwake();
            continue;
        }
        if (fds[0].revents == 0)
            continue;
        unsigned char b = 0;
        const ssize_t n = fill_ahead(b);
        if (n == 1)
            return b;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        readerror();
    }
}

int grabnowait() {
    if (aheadh < aheadt)
        return ahead[aheadh++];
    // Timed mode says the editor is waiting for the rest of a sequence; the
    // wait itself is a poll, to the millisecond.
    const int wait = std::clamp(esctime, 0, MAXESCTIME);
    setmode(0, std::clamp((wait + 99) / 100, 1, 255));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    for (;;) {
        if (quit_signal != 0)
            ttgone(nullptr, quit_signal);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd fd = {0, POLLIN, 0};
        const int r = poll(&fd, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (r < 0) {
            if (errno == EINTR)
                continue;   // a signal: the wait goes on to its end
            readerror();
        }
        if (r == 0)
            return -1;
        unsigned char b = 0;
        const ssize_t n = fill_ahead(b);
        if (n == 1)
            return b;
        if (n == 0)
            return -1;
        if (errno != EINTR)
            readerror();
    }
}
