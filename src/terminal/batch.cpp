// The batch terminal driver: no screen, no keyboard. What the editor writes
// on the message line is collected and, once the message ends (the next
// one begins, a key is asked for, or the terminal closes), printed to
// standard error as one line. A request for a key prints why it cannot be
// answered and returns the abort key, which makes the asking command fail.
#include "terminal/batch.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "files/fileio.h"
#include "files/lock.h"
#include "macro/exec.h"
#include "terminal/term.h"
#include "text/utf8.h"

int batchmode = FALSE;

namespace {

std::array<char, NFILEN> script{};
bool scriptgiven = false;
bool live = false;        // messages are printed (the script runs)
bool onmsgrow = false;    // the cursor is on the message line
std::array<char, 512> msg{};
std::size_t msglen = 0;
std::array<char, 512> held{};   // the last message not printed
std::size_t heldlen = 0;
int keyrequests = 0;
// A script that keeps asking for keys is stopped after this many refusals.
constexpr int MAXKEYREQUESTS = 100;

void emit() {
    if (msglen == 0)
        return;
    const char *p = msg.data();
    std::size_t n = msglen;
    while (n > 0 && *p == '\n') {   // error reports begin with a line feed
        ++p;
        --n;
    }
    if (live && n > 0) {
        // The message line shows every byte in its form already; this
        // keeps a byte the line would have sent as it is (a rubout's
        // backspace) off standard error too.
        std::array<char, 4 * 512 + 1> shown{};
        const std::size_t len = textform(p, n, shown.data(), shown.size());
        std::fwrite(shown.data(), 1, len, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        heldlen = 0;
    } else if (n > 0) {
        std::memcpy(held.data(), p, n);
        heldlen = n;
    }
    msglen = 0;
}

int b_nothing() { return 0; }
int b_nothing1(int) { return 0; }
int b_close() {
    emit();
    return 0;
}
// A message ends when the next one begins at the start of the line: some
// are written in pieces, each piece ending with an erase (a question with
// its pattern echoed after it).
int b_move(int row, int col) {
    onmsgrow = row == term.rows;
    if (onmsgrow && col == 0)
        emit();
    if (onmsgrow && static_cast<std::size_t>(col) < msglen)
        msglen = static_cast<std::size_t>(col);
    return 0;
}
int b_writechar(int c) {
    if (onmsgrow && msglen < msg.size())
        msg[msglen++] = static_cast<char>(c);
    return 0;
}
// A byte shown as hex digits is drawn in reverse video on a screen; on
// standard error its digits follow "\x" instead, as in every other report.
int b_reverse(int on) {
    if (on && onmsgrow && msglen + 2 <= msg.size()) {
        msg[msglen++] = '\\';
        msg[msglen++] = 'x';
    }
    return 0;
}
int b_eraseeol() { return 0; }
int b_readchar() {
    // A question is shown with its refusal even before the script runs (a
    // file on the command line locked by another editor): it tells why the
    // answer is no.
    const bool was = live;
    live = true;
    if (msglen == 0 && heldlen > 0) {
        std::memcpy(msg.data(), held.data(), heldlen);
        msglen = heldlen;
    }
    emit();
    std::fputs("velmora: no terminal in batch mode: a command asked for a key and was refused\n", stderr);
    live = was;
    if (++keyrequests >= MAXKEYREQUESTS)
        reqexit(1);
    return ectoc(abortc);
}

}  // namespace

namespace {

void cannotread() {
    std::array<char, 4 * NFILEN + 1> shown{};
    textform(script.data(), std::strlen(script.data()), shown.data(), shown.size());
    std::fprintf(stderr, "velmora: cannot read the script %s\n", shown.data());
}

}  // namespace

int batch_requested(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && (argv[i][1] == 'b' || argv[i][1] == 'B'))
            return TRUE;
    return FALSE;
}

void batch_install() {
    TermDriver d{};
    d.maxrows = d.rows = 23;
    d.maxcols = d.cols = 160;   // room for a whole message
    d.margin = 8;
    d.scrollsize = 64;
    d.pause = 0;
    d.open = d.kbdopen = d.kbdclose = d.flush = d.cleardesk = d.eraseeop = d.beep = b_nothing;
    d.close = b_close;
    d.readchar = b_readchar;
    d.writechar = b_writechar;
    d.move = b_move;
    d.eraseeol = b_eraseeol;
    d.resolution = d.setfg = d.setbg = b_nothing1;
    d.reverse = b_reverse;
    term = d;
    eolexist = TRUE;
    revexist = FALSE;
    batchmode = TRUE;
}

int batch_option(const char *name) {
    if (name == nullptr)
        return 0;
    scriptgiven = setfield(script, name);
    return 1;
}

namespace {

int runscript() {
    live = true;
    if (!scriptgiven) {
        std::fputs("velmora: -b needs the name of a script file\n", stderr);
        return 1;
    }
    if (!fexist(script.data())) {
        cannotread();
        return 1;
    }
    // Only what the script itself shows is printed, not the reading of it.
    live = false;
    Buffer *bp = nullptr;
    int s = readmacro(script.data(), &bp);
    emit();
    heldlen = 0;
    live = true;
    if (s == TRUE)
        s = runmacro(bp);
    else
        cannotread();
    emit();
    if (eexitflag)
        return eexitval;
    return s == TRUE ? 0 : 1;
}

}  // namespace

int batch_run() {
    // An exit requested while the files were loaded skips the script.
    const int status = eexitflag ? eexitval : runscript();
    // However the script ended, no lock outlives the run; one that cannot
    // be removed is reported and makes the status 1.
    live = true;
    if (lockrel() != TRUE) {
        emit();
        return 1;
    }
    return status;
}
