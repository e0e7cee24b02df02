// The macro debugger: while "$debug" is on, buffer execution stops before
// each line it is about to run and shows it on the message line; the user
// runs it, aborts, evaluates an expression, runs a command, or sets a
// tracking expression whose value is shown with every later line.
#include <cstring>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "terminal/term.h"

namespace {

// The tracking command, "set %track " and at most 116 characters of
// expression; empty while nothing is tracked.
std::array<char, NSTRING> track{};
std::array<char, NSTRING> outline{};   // the text being shown
constexpr int NEXPR = 117;             // an expression: 116 characters

constexpr const char *debughelp =
    "(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug";

struct Text {
    std::array<char, NSTRING> &buf;
    std::size_t n = 0;
    void add(const char *s) {
        for (; *s != '\0' && n < buf.size() - 1; ++s)
            buf[n++] = *s;
        buf[n] = '\0';
    }
};

// Shows outline cut to the terminal's width less one column and waits for
// a key.
int showandwait() {
    std::array<char, NSTRING> shown = outline;
    const int width = term.cols - 1;
    if (width >= 0 && width < NSTRING)
        shown[static_cast<std::size_t>(width)] = '\0';
    mlforce(shown.data());
    update(TRUE);
    return getkey();
}

// Runs a command line for the debugger, keeping "$status".
void quietcmd(const char *line) {
    const int saved = cmdstatus;
    docmd(line);
    cmdstatus = saved;
}

void build(Buffer *bp, const char *line) {
    Text t{outline};
    t.add("<<<");
    if (track[0] != '\0') {
        quietcmd(track.data());
        t.add("[=");
        t.add(gtusr("track"));
        t.add("]");
    }
    t.add(bp->name.data());
    t.add(":");
    t.add(line);
    t.add(">>>");
}

// Reads an expression after prompt from the keyboard into track-style
// "set %track expr". FALSE when nothing was read.
int readexpr(const char *prompt, std::array<char, NSTRING> &cmd) {
    const int saved = disinp;
    disinp = TRUE;
    mlforce(prompt);
    std::array<char, NEXPR> expr{};
    const int s = getstring(expr.data(), NEXPR, KCONTROL | 'M');
    disinp = saved;
    if (s == ABORT)
        return FALSE;
    Text t{cmd};
    t.add("set %track ");
    t.add(expr.data());
    return TRUE;
}

// Runs a command from the keyboard with prompts shown.
void keyboardcmd(CmdFn fn, bool keepstatus) {
    const int sdiscmd = discmd, sdisinp = disinp, sstatus = cmdstatus;
    discmd = disinp = TRUE;
    fn(FALSE, 1);
    discmd = sdiscmd;
    disinp = sdisinp;
    if (keepstatus)
        cmdstatus = sstatus;
}

}  // namespace

int debug(Buffer *bp, const char *line, int *stepped) {
    // The debugger's own questions are typed, whatever line is running.
    const int oldcle = clexec;
    const char *oldestr = execstr;
    clexec = FALSE;
    int result = -1;
    build(bp, line);
    while (result < 0) {
        const int c = showandwait();
        if (c & KMOUSE)
            continue;
        const KeyBinding *kb = getbind(c);
        if (kb != nullptr && kb->kind == KB_COMMAND && kb->function == meta) {
            macbug = FALSE;
            result = TRUE;
        } else if (c == abortc) {
            result = FALSE;
        } else if (c == ' ') {
            result = TRUE;
        } else if (c == '?') {
            std::array<char, NSTRING> help{};
            Text t{help};
            t.add(debughelp);
            outline = help;
        } else if (c == 'c' || c == 'x') {
            keyboardcmd(c == 'c' ? execcmd : namedcmd, c == 'x');
            build(bp, line);
        } else if (c == 'e') {
            std::array<char, NSTRING> cmd{};
            if (readexpr("Exp:", cmd) == TRUE) {
                quietcmd(cmd.data());
                std::array<char, NSTRING> shown{};
                Text t{shown};
                t.add(" = [");
                t.add(gtusr("track"));
                t.add("]");
                mlforce(shown.data());
                update(TRUE);
                getkey();
            }
        } else if (c == 't') {
            std::array<char, NSTRING> cmd{};
            if (readexpr("Exp: ", cmd) == TRUE)
                track = cmd;
            build(bp, line);
        } else if (c == 's') {
            *stepped = TRUE;
            macbug = FALSE;
            result = TRUE;
        } else {
            term.beep();
            build(bp, line);
        }
    }
    clexec = oldcle;
    execstr = oldestr;
    return result;
}

void debug_reset() {
    track[0] = '\0';
    outline[0] = '\0';
}

int debug_show(const char *text) {
    update(TRUE);
    mlforce(text);
    if (getkey() == abortc) {
        mlforce("[Macro aborted]");
        return FALSE;
    }
    return TRUE;
}
