// The real-terminal harness: the built editor runs in a pseudo-terminal of a
// chosen size with TERM=xterm and a clean temporary HOME (also its working
// directory); everything it writes is fed to a terminal emulator whose
// screen cells, attributes and cursor the tests read back.
//
// Waits follow the editor, not the clock: settle() returns once the editor
// has read every byte sent to it, is asleep waiting for terminal input, and
// has written nothing for a short while (checked twice). Only tests of the
// escape-sequence timeout wait for time to pass (wait_for).
#pragma once
#include <termios.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vpty {

struct Options {
    int rows = 24;
    int cols = 80;
    std::vector<std::string> args;   // after the program name
    std::vector<std::string> env;    // extra "NAME=value" entries; one
                                     // named like a default replaces it
    bool unset_term = false;         // start without TERM
    std::string termname = "xterm";
    // The directory the editor starts in, when not its home directory.
    std::string cwd;
    // Files written into the home directory before the editor starts:
    // name, then contents.
    std::vector<std::pair<std::string, std::string>> files;
    // Line settings of the terminal before the editor starts; the kernel's
    // usual cooked settings plus IXOFF when not given.
    const struct termios *modes = nullptr;
};

class Terminal {
public:
    explicit Terminal(const Options &opt = Options{});
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string &home() const { return home_; }

    // Writes bytes to the terminal as typed keys.
    void send(std::string_view bytes);
    // Waits until the editor is idle waiting for a key (see above); false
    // when it exited or the limit passed first.
    bool settle(int limit_ms = 20000);
    // Waits for the editor to end; false when the limit passed first.
    bool wait_exit(int limit_ms = 20000);
    bool exited() const { return exited_; }
    // The exit status, or 128 + the signal that ended it.
    int exit_status() const;
    // Checks pred after each burst of output (or every 10 ms) until it holds
    // or the limit passes; the one wait driven by the clock.
    bool wait_for(const std::function<bool()> &pred, int limit_ms);

    // Screen text of a row, trailing blanks removed; the whole screen with a
    // '\n' after each row.
    std::string row(int r) const;
    std::string screen() const;
    // The same as UTF-8 text: each cell's characters (a base with its
    // combining marks), a wide character once for its two cells.
    std::string text(int r) const;
    // The characters of one cell as UTF-8 ("" for the right half of a wide
    // character or an empty cell), and the columns the cell's character
    // takes (1 or 2; 0 for the right half of a wide one).
    std::string cell(int r, int c) const;
    int width(int r, int c) const;
    bool reverse(int r, int c) const;
    // A cell's foreground and background colour number (0-255), or -1 for
    // the terminal's default colour.
    int fg(int r, int c) const;
    int bg(int r, int c) const;
    int cursor_row() const;
    int cursor_col() const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Changes the terminal's size (the editor gets SIGWINCH).
    void resize(int rows, int cols);
    // The terminal's line settings now, and as they were before the editor
    // started.
    struct termios modes() const;
    const struct termios &modes_before() const { return before_; }
    // Changes the line settings, as another program using the terminal may.
    void set_modes(const struct termios &t);
    // Every byte the editor wrote.
    const std::string &output() const { return out_; }
    // The window title the emulator was last told to show ("" when never).
    const std::string &title() const { return title_; }
    // Ends the editor with a signal (it is reaped by wait_exit).
    void signal(int sig);
    // Closes the terminal's master side, as a lost connection does.
    void hangup();
    // The editor's process state as the system shows it ('S' asleep, 'T'
    // stopped, ...), or '?' when it is gone.
    char state() const;
    // Feeds bytes to the emulated screen as if another program sharing the
    // terminal had written them.
    void scribble(std::string_view bytes);
    // The bytes the editor has read so far (terminal and files), -1 when
    // unknown: a test waits until it has read what it was sent.
    long long rchar() const;

private:
    bool pump(int wait_ms);   // reads what is there; true if anything came
    bool reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int rows_ = 0;
    int cols_ = 0;
    VTerm *vt_ = nullptr;
    VTermScreen *vs_ = nullptr;
    std::string home_;
    std::string out_;
    std::string title_;
    struct termios before_ {};
    bool exited_ = false;
    int status_ = 0;
    long long rbase_ = 0;      // the editor's read count when unread keys began
    long long unread_ = 0;     // bytes sent since then
};

// Runs the built editor with stdin, stdout and stderr not on a terminal
// (stdin from /dev/null); returns its standard output and exit status.
struct Plain {
    std::string out;
    int status = -1;
};
Plain run_plain(const Options &opt);
// Runs the built editor with standard input on a terminal that is not its
// controlling terminal and standard output on a pipe; once it waits for a
// key (after the given keys), the terminal is closed, so that the editor's
// next read fails. Returns its standard output and exit status.
Plain run_lost_input(const Options &opt, std::string_view keys, int limit_ms = 20000);

// The program a child of pid runs now (its first child's name), "" when it
// has none: a shell command or filter the editor started.
std::string child_program(pid_t pid);

// Leaves the editor whatever it is doing: ^G ends a prompt, ^X^C asks to
// leave, and a question about changed buffers is answered y. Returns when
// the process has ended (at once when it already has).
void quit(Terminal &t);

}  // namespace vpty
