// Shell commands and filters. A child gets the terminal as the editor found
// it and the editor takes it back afterwards, whatever state the child left
// it in. The files handed to and taken from commands are private temporary
// files (in TMPDIR, else /tmp, readable by the user only) removed on every
// path: a file of the user's is never written or deleted here.
#include "terminal/shell.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "files/crypt.h"
#include "files/file.h"
#include "files/fileio.h"
#include "terminal/quit.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

void (*handoffhook)(int giving) = nullptr;

namespace {

constexpr const char *SHELLBUF = "command";

// ---- Children ----

// Waits for the child; its status as waitpid gives it, or -1. A quit
// signal meanwhile (see terminal/quit.h) is passed on as a hang-up, and a
// child still there 2 s later is killed: the editor then saves and ends
// where it next looks.
int waitchild(pid_t pid) {
    int status = -1;
    int told = 0;   // 10 ms steps since the child was told
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, quit_signal != 0 ? WNOHANG : 0);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (quit_signal == 0)
            continue;
        if (told == 0) {
            ::kill(pid, SIGHUP);
            // A shell that forked its command leaves a grandchild, which a
            // hang-up of the child alone would leave running without a
            // parent. Where the editor leads its own process group (a job
            // of an interactive shell, a terminal's session), its children
            // share the group and are all told; the editor's own handler
            // sees a second quit signal and does nothing with it. A group
            // that others lead (a script without job control) is left
            // alone.
            if (::getpgrp() == ::getpid())
                ::kill(0, SIGHUP);
        }
        else if (told == 200)
            ::kill(pid, SIGKILL);
        ++told;
        const struct timespec step = {0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

// Forks and runs cmd; the exit status as waitpid gives it, or -1 when no
// child could be made. While it runs, the keyboard's interrupt and quit
// signals reach the child only.
int runchild(const char *cmd, int infd, int outfd) {
    struct sigaction ign {}, oldint {}, oldquit {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &oldint);
    sigaction(SIGQUIT, &ign, &oldquit);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        crypt_corelimit_restore();
        if ((infd >= 0 && ::dup2(infd, 0) < 0) || (outfd >= 0 && ::dup2(outfd, 1) < 0))
            _exit(127);
        ::execl("/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        _exit(127);
    }
    const int status = pid > 0 ? waitchild(pid) : -1;
    sigaction(SIGINT, &oldint, nullptr);
    sigaction(SIGQUIT, &oldquit, nullptr);
    return status;
}

// ---- Temporary files ----

struct TempFile {
    std::array<char, NFILEN> name{};
    int fd = -1;
};

bool tryopen(TempFile &t, const char *dir) {
    if (dir == nullptr || dir[0] == '\0')
        return false;
    setfield(t.name, dir);
    const std::size_t n = std::strlen(t.name.data());
    constexpr std::string_view stem = "/velmora-XXXXXX";
    if (n + stem.size() + 1 > t.name.size())
        return false;
    std::memcpy(t.name.data() + n, stem.data(), stem.size() + 1);
    t.fd = ::mkostemp(t.name.data(), O_CLOEXEC);
    return t.fd >= 0;
}

// A new private file; false when none can be made.
bool maketemp(TempFile &t) {
    return tryopen(t, std::getenv("TMPDIR")) || tryopen(t, "/tmp");
}

void droptemp(TempFile &t) {
    if (t.fd < 0)
        return;
    ::close(t.fd);
    ::unlink(t.name.data());
    t.fd = -1;
}

// Writes the current buffer's lines, in clear, to t. False on failure
// (the file layer has shown why).
bool writetemp(const TempFile &t) {
    cryptflag = FALSE;
    if (ffwopen(t.name.data(), "w") != fiook)
        return false;
    for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
        if (ffputline(lp->text(), lp->length) != fiook) {
            ffclose();
            return false;
        }
    return ffclose() == fiook;
}

// ---- Replacing a buffer's text ----

void freechain(Line *head) {
    while (head->next != head) {
        Line *lp = head->next;
        head->next = lp->next;
        lrelease(lp);
    }
    lrelease(head);
}

// Reads the file name into a chain of new lines behind a header of its own;
// nullptr (nothing kept) when it cannot be read whole.
Line *readchain(const char *name) {
    cryptflag = FALSE;
    if (ffropen(name) != fiook)
        return nullptr;
    Line *head = lalloc(0);
    if (head == nullptr) {
        ffclose();
        return nullptr;
    }
    head->next = head->prev = head;
    int status;
    int32_t n = 0;
    while ((status = ffgetline(&n)) == fiook) {
        Line *lp = lalloc_packed(n);
        if (lp == nullptr)
            break;
        std::memcpy(lp->text(), fline, static_cast<std::size_t>(n));
        lp->prev = head->prev;
        lp->next = head;
        head->prev->next = lp;
        head->prev = lp;
    }
    ffclose();
    if (status != fioeof) {
        freechain(head);
        return nullptr;
    }
    return head;
}

// The undo records of a whole-text replacement are those the line
// primitives would log deleting the old text and inserting the new, so that
// one undo gives the old text back exactly. Before the old lines go:
//     l1 .. lL        CPOS at the point, then DSTR of each li at (i, 0)
// once they are gone and the region shown is empty, at its end:
//     (nothing)       DELC of L line breaks, then INSC of the new text (its
//                     characters and the breaks between its lines)
// Undo removes the new text, makes L empty lines and puts each text back in
// its line, then the point. Each step checks that every record was made: a
// log missing one would give back the wrong text.

// Logs the old text, moving the current window's point onto each line; the
// number of old lines, or -1 when a record could not be made.
int logold(Buffer *bp) {
    Window *wp = curwp;
    int made = 0;
    const long before = bp->undocount;
    undo_insert(UNDO_CPOS, 0);
    ++made;
    int i = 0;
    for (Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++i) {
        if (lp->length == 0)
            continue;
        wp->dotline = lp;
        wp->dotpos = 0;
        undo_insert(UNDO_DSTR, lp->length, lp->text());
        ++made;
    }
    return bp->undocount - before == made ? i : -1;
}

// Logs the new text of the chain head in place of oldlines lines, with the
// point at the end of the emptied region; false when a record could not be
// made.
bool lognew(Buffer *bp, int oldlines, const Line *head) {
    Window *wp = curwp;
    wp->dotline = bp->header;
    wp->dotpos = 0;
    const long before = bp->undocount;
    int made = 0;
    if (oldlines > 0) {
        undo_insert(UNDO_DELC, oldlines, LINEBREAK);
        ++made;
    }
    long count = -1;
    for (const Line *lp = head->next; lp != head; lp = lp->next)
        count += 1 + lp->length;
    if (count >= 0) {
        undo_insert(UNDO_INSC, count);
        ++made;
    }
    return bp->undocount - before == made;
}

// The text of bp that is not narrowed away becomes the chain's lines; the
// lines hidden by narrowing stay. The change is one step of the undo log
// (logging on, the current window on bp); when a record of it cannot be
// made, the log is dropped instead, as it could not give the text back.
void replacetext(Buffer *bp, Line *head) {
    const bool logging = undoflag && !undoing && curwp->buffer == bp && bp == curbp;
    const int oldlines = logging ? logold(bp) : 0;
    lines_changed();
    while (bp->header->next != bp->header)
        lfree(bp->header->next);
    if (logging && (oldlines < 0 || !lognew(bp, oldlines, head)))
        undo_zot(bp);
    if (head->next != head) {
        Line *first = head->next;
        Line *last = head->prev;
        first->prev = bp->header;
        last->next = bp->header;
        bp->header->next = first;
        bp->header->prev = last;
    }
    lrelease(head);
    lines_changed();
    if (!logging)
        undo_zot(bp);
    bp->flags |= BUF_CHANGED;
    resetwindows(bp);
}

}  // namespace

const char *timeset() {
    static std::array<char, 64> text{};
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (::localtime_r(&now, &parts) == nullptr ||
        std::strftime(text.data(), text.size(), "%a %b %e %H:%M:%S %Y", &parts) == 0)
        setfield(text, "<unknown time>");
    return text.data();
}

int calloutfd(const char *cmd, int infd, int outfd) {
    term.move(term.rows, 0);
    term.flush();
    if (handoffhook != nullptr)
        handoffhook(TRUE);
    term.kbdclose();
    ttgive();
    const int status = runchild(cmd, infd, outfd);
    // The child moved the cursor and wrote where it liked.
    sgarbf = TRUE;
    ttrow = ttcol = 1000;
    // A terminal that went away while the child had it: the caller still
    // removes its temporary files, and the editor saves and ends where it
    // next looks (the quit signal of the hang-up is noted).
    if (tttake() != 0 && quit_signal == 0)
        ttlost("** Error reopening terminal device **");
    term.kbdopen();
    if (handoffhook != nullptr)
        handoffhook(FALSE);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TRUE : FALSE;
}

int callout(const char *cmd) { return calloutfd(cmd, -1, -1); }

// ---- The commands ----

int spawncli(int, int) {
    if (restflag)
        return resterr();
    const char *shell = std::getenv("SHELL");
    return callout(shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh");
}

int spawn(int, int) {
    if (restflag)
        return resterr();
    std::array<char, NLINE> line{};
    const int s = mlreply("!", line.data(), NLINE);
    if (s != TRUE)
        return s;
    const int status = callout(line.data());
    if (!clexec) {
        mlwrite("[End]");
        term.flush();
        // Any key ends the wait, read whole: the rest of a mouse report or
        // function key must not run afterwards as keys.
        (void)holdkey(term.readchar);
    }
    return status;
}

int execprg(int f, int n) { return spawn(f, n); }

int pipecmd(int, int) {
    if (restflag)
        return resterr();
    std::array<char, NLINE> line{};
    int s = mlreply("@", line.data(), NLINE);
    if (s != TRUE)
        return s;
    Buffer *bp = bfind(SHELLBUF, FALSE, 0);
    if (bp != nullptr) {
        // The old output in the current window cannot give way; the
        // windows are left as they are then.
        if (curwp->buffer == bp) {
            mlwrite("Buffer is being displayed");
            return FALSE;
        }
        for (const Window *wp = wheadp; wp != nullptr; wp = wp->next)
            if (wp->buffer == bp) {
                onlywind(FALSE, 1);
                break;
            }
        if (zotbuf(bp) != TRUE)
            return FALSE;
    }
    TempFile out;
    if (!maketemp(out)) {
        mlwrite("[Cannot make a temporary file]");
        return FALSE;
    }
    if (calloutfd(line.data(), -1, out.fd) != TRUE || splitwind(FALSE, 1) != TRUE ||
        (bp = bfind(SHELLBUF, TRUE, 0)) == nullptr) {
        droptemp(out);
        return FALSE;
    }
    swbuffer(bp);
    bp->modes &= ~MODE_CRYPT;   // the output is clear text
    s = readin(out.name.data(), FALSE);
    // The buffer is named after its command, not after a file: there is no
    // file to save it back to.
    bp->filename[0] = '\0';
    droptemp(out);
    if (s != TRUE)
        return FALSE;
    bp->modes |= MODE_VIEW;
    upmode();
    return TRUE;
}

int filter(int, int) {
    if (restflag)
        return resterr();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    std::array<char, NLINE> line{};
    const int s = mlreply("#", line.data(), NLINE);
    if (s != TRUE)
        return s;
    // A blank command would succeed with no output and empty the buffer.
    if (line[std::strspn(line.data(), " \t")] == '\0')
        return FALSE;
    TempFile in, out;
    if (!maketemp(in) || !maketemp(out) || !writetemp(in)) {
        droptemp(in);
        droptemp(out);
        mlwrite("[Cannot write filter file]");
        return FALSE;
    }
    Buffer *bp = curbp;
    Line *head = nullptr;
    if (calloutfd(line.data(), in.fd, out.fd) == TRUE)
        head = readchain(out.name.data());
    droptemp(in);
    droptemp(out);
    if (head == nullptr) {
        // The child may have written anywhere: the screen is redrawn now,
        // so that the redraw the command asked for does not wipe the
        // message at once.
        update(TRUE);
        mlwrite("[Execution failed]");
        return FALSE;
    }
    replacetext(bp, head);
    return TRUE;
}
