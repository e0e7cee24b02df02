// A tmux server of a test's own, for tests that run the built editor under
// a real terminal multiplexer: a private directory holding the server's
// socket, its configuration (only the lines the test gives) and a home for
// the editor. One session of one 80x24 pane; keys are sent and the pane is
// read back with tmux's own commands. The server is killed and the
// directory removed with everything in it when the harness goes.
//
// Waits follow the pane: its contents are polled until a predicate holds or
// the limit passes.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace vtmux {

// tmux can be run (it is installed by scripts/setup.sh; tests skip without).
bool available();

// s as one word of a shell command line.
std::string shq(std::string_view s);

class Tmux {
public:
    // conf: the lines of the server's configuration file.
    explicit Tmux(std::string_view conf = "");
    ~Tmux();
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    // The private directory could be made; nothing else works without it.
    bool ok() const { return !dir_.empty(); }
    // The editor's home and working directory, inside the private one.
    std::string home() const { return dir_ + "/home"; }

    // Starts the session with the pane running the shell command line cmd.
    bool run_in_pane(const std::string &cmd);
    // Starts the editor in the pane, in its home with HOME, TERM=termname
    // and LANG=C.UTF-8; args are shell words put after the program name.
    bool start(const std::string &termname, const std::string &args = "");
    // The command line start() gives the pane, for callers that wrap it.
    std::string editor_command(const std::string &termname, const std::string &args = "") const;

    // send-keys with args as tmux reads them (key names, quoted text).
    void keys(const std::string &args);
    // Types s literally.
    void text(std::string_view s);
    // The pane's text, a '\n' after each row; "" once the server is gone.
    std::string pane();
    // The process the pane runs (its session leader), -1 when unknown.
    pid_t pane_pid();
    // Polls the pane every 20 ms until pred holds; false when the limit
    // passed first.
    bool wait_for(const std::function<bool(const std::string &)> &pred, int limit_ms = 20000);
    // Waits until the pane shows the text.
    bool await(std::string_view what, int limit_ms = 20000);

private:
    std::string tmux() const;

    std::string dir_;
    bool started_ = false;
};

}  // namespace vtmux
