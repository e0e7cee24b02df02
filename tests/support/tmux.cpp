// The tmux harness: every request is one tmux command run through the
// shell against the private socket.
#include "tmux.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vtmux {

namespace {

struct Output {
    std::string out;
    int status = -1;   // the exit status, -1 when it did not exit
};

// Reads the pipe to its end before pclose, so a command with much output cannot block on a full
// pipe. If popen fails, the result keeps empty text and -1.
Output run(const std::string &cmd) {
    Output r;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int st = pclose(p);
    // Death by a signal also gives -1, so a status of 0 means a normal, successful exit.
    r.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace

bool available() { return run("command -v tmux >/dev/null 2>&1").status == 0; }

// A quote inside closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s',
// and an empty s becomes ''.
std::string shq(std::string_view s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

Tmux::Tmux(std::string_view conf) {
    char tmpl[] = "/tmp/velmora-tmux-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return;
    dir_ = tmpl;
    // The temporary stream closes at the end of this statement, so the file is written before a
    // tmux command reads it.
    std::ofstream(dir_ + "/tmux.conf") << conf;
    std::error_code ec;
    std::filesystem::create_directory(home(), ec);
}

Tmux::~Tmux() {
    if (dir_.empty())
        return;
    // Runs before the directory goes, because the server is reached through the socket in it.
    if (started_)
        run(tmux() + " kill-server 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string Tmux::tmux() const {
    return "tmux -S " + shq(dir_ + "/sock") + " -f " + shq(dir_ + "/tmux.conf");
}

bool Tmux::run_in_pane(const std::string &cmd) {
    if (dir_.empty())
        return false;
    // Set before the command runs, so the destructor tries to kill the server even if new-session
    // reports failure.
    started_ = true;
    return run(tmux() + " new-session -d -s v -x 80 -y 24 " + shq(cmd) + " 2>&1").status == 0;
}

// args stays unquoted so that the shell splits it into words; callers quote what needs it with
// shq.
std::string Tmux::editor_command(const std::string &termname, const std::string &args) const {
    return "cd " + shq(home()) + " && env HOME=" + shq(home()) + " TERM=" + shq(termname) +
           " LANG=C.UTF-8 " + shq(VELMORA_BINARY) + (args.empty() ? "" : " " + args);
}

bool Tmux::start(const std::string &termname, const std::string &args) {
    return run_in_pane(editor_command(termname, args));
}

void Tmux::keys(const std::string &args) { run(tmux() + " send-keys -t v " + args); }

// With -l, "Enter" is typed as five letters instead of pressing the key.
void Tmux::text(std::string_view s) { run(tmux() + " send-keys -t v -l " + shq(s)); }

std::string Tmux::pane() { return run(tmux() + " capture-pane -p -t v 2>/dev/null").out; }

pid_t Tmux::pane_pid() {
    const std::string out = run(tmux() + " display-message -p -t v '#{pane_pid}' 2>/dev/null").out;
    char *end = nullptr;
    const long pid = std::strtol(out.c_str(), &end, 10);
    // Output without a leading number leaves end at the start, which gives -1.
    return end != out.c_str() && pid > 0 ? static_cast<pid_t>(pid) : -1;
}

// The deadline is tested before each look, so a limit of 0 returns false without calling pred.
bool Tmux::wait_for(const std::function<bool(const std::string &)> &pred, int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred(pane()))
            return true;
        poll(nullptr, 0, 20);
    }
    return false;
}

bool Tmux::await(std::string_view what, int limit_ms) {
    // Rows are separated by '\n', so text wrapped across two rows is not found, while "\n!" finds
    // a '!' that starts a later row.
    return wait_for([what](const std::string &s) { return s.find(what) != std::string::npos; },
                    limit_ms);
}

}  // namespace vtmux
