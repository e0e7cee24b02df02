// The spine of the editor: start-up, the command line, the command loop that
// reads one key sequence at a time, collects a numeric argument and runs the
// key, the self-insert path, and the exit path with its hook.
#include "command/main.h"

#include <climits>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <sys/stat.h>

#include "command/bind.h"
#include "command/input.h"
#include "command/trust.h"
#include "display/display.h"
#include "macro/exec.h"
#include "display/mouse.h"
#include "display/screen.h"
#include "edit/abbrev.h"
#include "edit/basic.h"
#include "edit/paste.h"
#include "edit/random.h"
#include "edit/word.h"
#include "files/crypt.h"
#include "files/file.h"
#include "files/lock.h"
#include "highlight/highlight.h"
#include "macro/eval.h"
#include "search/search.h"
#include "terminal/batch.h"
#include "terminal/quit.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

int eexitflag = FALSE;
int eexitval = 0;
int gflags = 1;
int restflag = FALSE;
int lastflag = 0;
int thisflag = 0;
int prefix = 0;
int predef = TRUE;
int prenum = 0;
int exec_error = FALSE;
int gacount = 256;
int gasave = 256;
const char *mainbuf = "main";

char *bytecopy(char *dst, const char *src, int max) {
    int i = 0;
    for (; i < max && src[i] != '\0'; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

char *copystr(const char *s) {
    const std::size_t n = std::strlen(s);
    auto *p = static_cast<char *>(room(n + 1));
    if (p != nullptr)
        std::memcpy(p, s, n + 1);
    return p;
}

int reqexit(int value) {
    eexitflag = TRUE;
    gflags |= 0x4;
    eexitval = value;
    return TRUE;
}

void edinit(const char *bname) {
    kinit();
    bindinit();
    Buffer *bp = bfind(bname, TRUE, 0);
    blistp = bfind("[Buffers]", TRUE, BUF_INVISIBLE);
    slistp = bfind("[Screens]", TRUE, BUF_INVISIBLE);
    ulistp = bfind("[Undos]", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || blistp == nullptr) {
        reqexit(1);
        return;
    }
    first_screen = nullptr;
    Screen *sp = init_screen("MAIN", bp);
    if (sp == nullptr) {
        reqexit(1);
        return;
    }
    curbp = bp;
    sp->curwin = sp->windows;
    wheadp = curwp = sp->windows;
}

// ---- The command line ----

namespace {

// What the options ask for, gathered while the arguments are read.
struct CommandLine {
    bool view = false;
    bool crypt = false;
    std::array<char, NKEY> key{};
    bool errorfile = false;
    bool gotoreq = false;
    long gline = 1;
    long gpos = 1;
    bool search = false;
    bool startran = false;   // an "@" file or "error.cmd" returned TRUE
    Buffer *first = nullptr;
    std::array<char, NSTRING> refused{};   // why a file name was refused
};

long number(const char *s) {
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
}

void filearg(CommandLine &cl, const char *fname) {
    const std::size_t n = std::strlen(fname);
    struct stat st{};
    if (n >= NFILEN || (n > 0 && fname[n - 1] == '/') ||
        (::stat(fname, &st) == 0 && S_ISDIR(st.st_mode))) {
        // Kept to be shown again once the first screen is drawn.
        if (n >= NFILEN)
            mlwrite("%%File name too long");
        else
            mlwrite("%%Cannot edit a directory: %s", fname);
        cl.refused = lastmesg;
        return;
    }
    // A file named twice, under any of its names, has one buffer.
    filebatch_begin();
    Buffer *bp = bfindfile(fname);
    if (bp == nullptr) {
        std::array<char, NBUFN> bname{};
        makename(bname, fname);
        unqname(bname);
        bp = bfind(bname.data(), TRUE, 0);
        if (bp == nullptr) {
            mlabort("%Out of memory");
            return;
        }
        setfield(bp->filename, fname);
        bp->active = 0;
        filebatch_add(bp);
    }
    if (cl.first == nullptr)
        cl.first = bp;
    if (cl.view)
        bp->modes |= MODE_VIEW;
    if (cl.crypt) {
        bp->modes |= MODE_CRYPT;
        crypt_storekey(bp->cryptkey, cl.key.data());
    }
}

// Handles one option; returns how many extra arguments it consumed.
int option(CommandLine &cl, char **argv, int i, int argc) {
    const char *arg = argv[i];
    const char *value = arg + 2;
    switch (upperc(arg[1])) {
    case 'B':   // batch mode: "-b script" or "-bscript"
        if (*value != '\0')
            return batch_option(value) - 1;
        return batch_option(i + 1 < argc ? argv[i + 1] : nullptr);
    case 'C': cl.view = false; break;
    case 'E': cl.errorfile = true; break;
    case 'G': cl.gotoreq = true; cl.gline = number(value); break;
    case 'I': {
        std::array<char, 17> name{};
        setfield(name, value);
        int consumed = 0;
        cmdline_setvar(name.data(), i + 1 < argc ? argv[i + 1] : nullptr, &consumed);
        return consumed;
    }
    case 'K':
        cl.crypt = true;
        setfield(cl.key, value);
        // The key is not left readable in the process's argument list.
        for (char *p = argv[i] + 2; *p != '\0'; ++p)
            *p = 'x';
        break;
    case 'M': mouseflag = TRUE; break;
    case 'P': cl.gotoreq = true; cl.gpos = number(value); break;
    case 'R': restflag = TRUE; break;
    case 'S': cl.search = true; setfield(pat, value); setjtable(); break;
    case 'V': cl.view = true; break;
    default: break;
    }
    return 0;
}

// Shows the first file named and drops "main", or gives "main" the global
// modes.
void showfirst(const CommandLine &cl) {
    Buffer *mainbp = bfind(mainbuf, FALSE, 0);
    if (cl.first != nullptr && (gflags & 0x1)) {
        // A failing startup file's report is what is shown again, not the
        // message of the file's reading, which would hide it.
        const bool failed = exec_error != FALSE || startnote != FALSE;
        const std::array<char, NSTRING> report = lastmesg;
        swbuffer(cl.first);
        curbp->modes |= gmode;
        update(TRUE);
        const std::array<char, NSTRING> again = failed ? report : lastmesg;
        mlwrite("%s", again.data());
        if (mainbp != nullptr && mainbp != curbp)
            zotbuf(mainbp);
    } else if (mainbp != nullptr) {
        mainbp->modes |= gmode;
    }
    if ((cl.first == nullptr || !(gflags & 0x1)) && startnote) {
        // Why the startup file did not run outlasts the first full redraw.
        const std::array<char, NSTRING> note = lastmesg;
        update(TRUE);
        mlwrite("%s", note.data());
    }
}

}  // namespace

void dcline(int argc, char **argv, int) {
    exec_error = FALSE;
    startnote = FALSE;
    untrusted_seen("");
    disphigh = FALSE;
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Only a run of file names is one batch: an option or a startup
        // file may change any file.
        const bool filename = (arg[0] != '-' || arg[1] == '\0') && arg[0] != '+' && arg[0] != '@';
        if (!filename)
            filebatch_end();
        if (arg[0] == '-' && arg[1] != '\0') {
            i += option(cl, argv, i, argc);
        } else if (arg[0] == '+') {
            cl.gotoreq = true;
            cl.gline = number(arg + 1);
        } else if (arg[0] == '@') {
            if (startup(arg + 1) == TRUE)
                cl.startran = true;
        } else {
            filearg(cl, arg);
        }
    }
    filebatch_end();
    if (cl.errorfile && startup("error.cmd") == TRUE)
        cl.startran = true;
    // A script run without a terminal does not depend on a user's settings.
    if (!cl.startran && !batchmode)
        startup("");
    showfirst(cl);
    if (cl.refused[0] != '\0') {
        update(FALSE);
        mlforce(cl.refused.data());
    }
    if (cl.gotoreq) {
        if (cl.search) {
            update(FALSE);
            mlwrite("[Can not search and goto at the same time!]");
        } else if (gotoline(TRUE, static_cast<int>(cl.gline)) != TRUE ||
                   forwchar(TRUE, static_cast<int>(cl.gpos - 1)) != TRUE) {
            update(FALSE);
            mlwrite("[Bogus goto argument]");
        }
    } else if (cl.search && forwhunt(FALSE, 0) != TRUE) {
        update(FALSE);
    }
}

// ---- The command loop ----

namespace {

bool isdigitkey(int c) { return c >= '0' && c <= '9'; }

// n * 10 + d, held at INT_MAX instead of overflowing.
int adddigit(int n, int d) {
    return n > (INT_MAX - d) / 10 ? INT_MAX : n * 10 + d;
}

// Meta digits: ESC 5 0 gives 50; a plain digit or "-" continues the number.
int metaarg(int c, int &n) {
    int sign = 1;
    n = 0;
    int key = c & ~KMETA;
    for (;;) {
        if (key == '-') {
            if (sign == -1 || n != 0)
                break;
            sign = -1;
        } else if (isdigitkey(key)) {
            n = adddigit(n, key - '0');
        } else {
            break;
        }
        if (n == 0 && sign == -1)
            mlwrite("Arg:");
        else
            mlwrite("Arg: %d", n * sign);
        key = getkey();
    }
    n *= sign;
    return key;
}

// The repeat key: each press multiplies by 4, digits give the number.
int reptarg(int &n) {
    enum class Sign { none, positive, negative } state = Sign::none;
    n = 4;
    mlwrite("Arg: 4");
    int key;
    for (;;) {
        key = getkey();
        if (key == reptc) {
            n = n > INT_MAX / 4 ? 1 : n * 4;
        } else if (isdigitkey(key)) {
            if (state == Sign::none) {
                n = 0;
                state = Sign::positive;
            }
            n = adddigit(n, key - '0');
        } else if (key == '-') {
            if (state != Sign::none)
                break;
            n = 0;
            state = Sign::negative;
        } else {
            break;
        }
        if (state == Sign::negative)
            mlwrite("Arg: %d", n == 0 ? -1 : -n);
        else
            mlwrite("Arg: %d", n);
    }
    if (state == Sign::negative)
        n = n == 0 ? -1 : -n;
    return key;
}

}  // namespace

namespace {

// Runs a hook from the loop itself: a hook that is a command is called
// directly, without the undo boundary execkey logs before a command, so that
// the hook run before every key does not cut a run of typing into pieces.
void runhook(KeyBinding *hook) {
    if (hook->kind == KB_COMMAND)
        hook->function(FALSE, 1);
    else
        execkey(hook, FALSE, 1);
}

}  // namespace

int editloop() {
    lastflag = 0;
    for (;;) {
        if (exec_error) {
            mlforce("\n--- Press any key to Continue ---");
            showreason();
            (void)holdkey(tgetc);
            sgarbf = TRUE;
            update(FALSE);
            mlferase();
            exec_error = FALSE;
        }
        if (eexitflag)
            return eexitval;
        const int saveflag = lastflag;
        runhook(&cmdhook);
        lastflag = saveflag;
        if (timeflag && !typahead() && timechanged())
            upmode();
        if (posflag && !typahead())
            upmode();
        update(FALSE);
        // While no key is waiting, the exact colours behind a window drawn
        // from a guessed state are worked out; a wrong guess is drawn again.
        while (kbdmode != 1 && hlbehind() && !typahead()) {
            quitcheck();
            if (hlidle())
                update(FALSE);
        }
        discmd = TRUE;
        disinp = TRUE;
        int c = getkey();
        // Input that ended while a key was awaited (the terminal went away)
        // has requested the exit already; nothing more runs.
        if (eexitflag)
            return eexitval;
        if (mpresf) {
            mlerase();
            update(FALSE);
        }
        int f = FALSE;
        int n = 1;
        if (prefix != 0) {
            c = prefixkey(c);
            c |= prefix;
            f = predef;
            n = prenum;
            prefix = 0;
        }
        const int plain = c & ~KMETA;
        if ((c & KMETA) && (isdigitkey(plain) || plain == '-') && getbind(c) == nullptr) {
            f = TRUE;
            c = metaarg(c, n);
        }
        if (c == reptc) {
            f = TRUE;
            c = reptarg(n);
        }
        execute(c, f, n);
    }
}

// ---- Running a key ----

namespace {

// One insertion of the self-insert path, with the C-mode brace and pound;
// a UTF-8 character (seq, when not empty) is inserted whole.
int insertchar(int ch, int n, const char *seq) {
    if (seq[0] != '\0') {
        for (; n > 0; --n)
            if (const int status = linstr(seq); status != TRUE)
                return status;
        return TRUE;
    }
    if (curbp->modes & MODE_CMODE) {
        if (ch == '}')
            return insbrace(n, '}');
        if (ch == '#')
            return inspound();
    }
    return linsert(n, ch);
}

// Typing over the text in "OVER" and "REP" modes; returns the status of the
// last insertion and leaves in n what is still to be inserted.
int overwrite(int ch, int &n, const char *seq) {
    int status = TRUE;
    while (n > 0) {
        undo_insert(UNDO_CPOS, 0);
        const Line *lp = curwp->dotline;
        const bool keeptab = (curbp->modes & MODE_REP) == 0 &&
                             lp->text()[curwp->dotpos] == '\t' && tabsize != 0 &&
                             getccol(FALSE) % tabsize != tabsize - 1;
        const long size = lnextc(lp, curwp->dotpos) - curwp->dotpos;
        if (!keeptab && (status = ldelete(size, FALSE)) != TRUE)
            return status;
        status = insertchar(ch, 1, seq);
        --n;
        if (status != TRUE || curwp->dotpos >= curwp->dotline->length)
            break;
    }
    return status;
}

int selfinsert(int c, int n) {
    const int ch = c & 0xFF;
    // The rest of a UTF-8 character typed or pasted arrives as the next
    // bytes, in this read or a later one.
    char seq[8] = {};
    const int seqlen = getu8rest(c, seq);
    if (seqlen > 0)
        seq[seqlen] = '\0';
    // In UTF-8 mode the word test takes the whole character (a byte of
    // none is no word character), and an abbreviation keeps all its bytes.
    int wordc = ch;
    if (utf8mode && ch >= 0x80 && (c & ~0xFF) == 0) {
        int32_t cp = U8_INVALID;
        if (seqlen > 0 && u8decode(seq, seqlen, &cp) != seqlen)
            cp = U8_INVALID;
        wordc = cp;
    }
    if (isinword(wordc)) {
        ab_save(ch);
        for (int i = 1; i < seqlen; ++i)
            ab_save(static_cast<unsigned char>(seq[i]));
    } else {
        ab_expand();
    }
    if (c == ' ' && (curbp->modes & MODE_WRAP) && fillcol > 0 && n >= 0 &&
        getccol(FALSE) > fillcol && (curbp->modes & MODE_VIEW) == 0)
        execkey(&wraphook, FALSE, 1);
    if (c < 0x20 || c > 0xFF) {
        term.beep();
        mlwrite("[Key not bound]");
        lastflag = 0;
        return FALSE;
    }
    if (n <= 0) {
        lastflag = 0;
        return n == 0 ? TRUE : FALSE;
    }
    thisflag = 0;
    int status = TRUE;
    if ((curwp->buffer->modes & (MODE_OVER | MODE_REP)) &&
        curwp->dotpos < curwp->dotline->length)
        status = overwrite(ch, n, seq);
    if (n > 0 && status == TRUE)
        status = insertchar(ch, n, seq);
    if ((curbp->modes & MODE_ABBREV) && ab_quick && ab_pending())
        ab_expand();
    if ((ch == ')' || ch == ']' || ch == '}') && (curbp->modes & MODE_CMODE))
        fmatch(ch);
    if ((curbp->modes & MODE_ASAVE) && --gacount <= 0) {
        upscreen(FALSE, 0);
        filesave(FALSE, 0);
        gacount = gasave;
    }
    lastflag = thisflag;
    return status;
}

}  // namespace

int execute(int c, int f, int n) {
    if (c == KPASTE)
        return paste_insert();
    KeyBinding *kp = getbind(c);
    if (kp == nullptr)
        return selfinsert(c, n);
    ab_expand();
    if (kp->kind == KB_COMMAND && (kp->function == meta || kp->function == cex))
        return execkey(kp, f, n);
    thisflag = 0;
    const int status = execkey(kp, f, n);
    lastflag = thisflag;
    return status;
}

// ---- Start-up and exit ----

namespace {

// Every option of the command line, one line of the usage each.
struct Usage {
    const char *option;
    const char *meaning;
};
constexpr std::array usage = {
    Usage{"+n, -gn", "go to line n of the first file"},
    Usage{"-pn", "go to character n of that line"},
    Usage{"-spattern", "search the first file for pattern"},
    Usage{"-v", "put the files named after it in VIEW mode"},
    Usage{"-c", "files named after it are not in VIEW mode"},
    Usage{"-kkey", "encrypt the files named after it with key"},
    Usage{"-iname value", "set the variable name to value"},
    Usage{"-r", "restricted: no shell commands, no file commands but saving"},
    Usage{"-e", "run the startup file error.cmd as well"},
    Usage{"-m", "use the mouse (on xterm-compatible terminals)"},
    Usage{"-b script", "run script on the files without a terminal (batch mode)"},
    Usage{"@file", "run the startup file file instead of .velmorarc"},
    Usage{"--help", "show this list and exit"},
    Usage{"--version", "show the version and exit"},
};

void out(const char *s) { std::fputs(s, stdout); }

// The long options, answered before any terminal is opened: the exit
// status, or -1 to start the editor.
int longoptions(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if ((arg[0] == '-') && (arg[1] == 'i' || arg[1] == 'I')) {
            ++i;   // its value is no option
        } else if (std::strcmp(arg, "--help") == 0) {
            out("usage: velmora [option ...] [file ...]\n");
            for (const Usage &u : usage) {
                out("  ");
                out(u.option);
                for (std::size_t n = std::strlen(u.option); n < 15; ++n)
                    out(" ");
                out(u.meaning);
                out("\n");
            }
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(arg, "--version") == 0) {
            out(PROGNAME);
            out(" ");
            out(VERSION);
            out("\n");
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (arg[0] == '-' && arg[1] == '-' && arg[2] != '\0') {
            std::array<char, 4 * NSTRING + 1> shown{};
            textform(arg, strnlen(arg, NSTRING), shown.data(), shown.size());
            std::fputs("velmora: unknown option ", stderr);
            std::fputs(shown.data(), stderr);
            std::fputs(" (velmora --help lists the options)\n", stderr);
            return 2;
        }
    }
    return -1;
}

}  // namespace

int velmora_main(int argc, char **argv) {
    if (const int status = longoptions(argc, argv); status >= 0)
        return status;
    // Only the character set is taken from the locale: UTF-8 text on a
    // UTF-8 terminal. Everything else stays as in the C locale.
    std::setlocale(LC_CTYPE, "");
    utf8init();
    bheadp = nullptr;
    eexitflag = FALSE;
    if (batch_requested(argc, argv))
        batch_install();
    vtinit();
    if (!eexitflag) {
        edinit(mainbuf);
        ab_init();
        varinit();
        initchars();
        hlinit();
        if (curwp != nullptr)
            dcline(argc, argv, TRUE);
    }
    if (batchmode) {
        const int status = batch_run();
        vttidy();
        return status;
    }
    for (;;) {
        // A failing startup line's report is held for a key first, even
        // when the startup files requested the exit.
        const int status = eexitflag && !exec_error ? eexitval : editloop();
        eexitflag = FALSE;
        execkey(&exithook, FALSE, 1);
        if (gflags & 0x4) {
            eexitflag = TRUE;
            vttidy();
            return status;
        }
        eexitflag = FALSE;
    }
}

// ---- Small commands every module relies on ----

int ctrlg(int, int) {
    term.beep();
    kbdmode = 0;
    mlwrite("[Aborted]");
    return ABORT;
}

int quit(int f, int n) {
    if (!f && anycb()) {
        const int s = mlyesno("Modified buffers exist. Leave anyway");
        if (s != TRUE) {
            mlerase();
            return s;
        }
    }
    if (lockrel() != TRUE) {
        term.writechar('\n');
        term.writechar('\r');
        term.close();
        term.kbdclose();
        reqexit(1);
        return TRUE;
    }
    reqexit(f ? n : 0);
    mlerase();
    return TRUE;
}

int quickexit(int f, int n) {
    Buffer *oldcp = curbp;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if ((bp->flags & (BUF_CHANGED | BUF_INVISIBLE)) != BUF_CHANGED)
            continue;
        curbp = bp;
        mlwrite("[Saving %s]", bp->filename.data());
        mlwrite("\n");
        const int status = filesave(f, n);
        curbp = oldcp;
        if (status != TRUE)
            return status;
    }
    quit(f, n);
    return TRUE;
}

int meta(int f, int n) {
    prefix |= KMETA;
    predef = f;
    prenum = n;
    return TRUE;
}

int cex(int f, int n) {
    prefix |= KCTLX;
    predef = f;
    prenum = n;
    return TRUE;
}

int unarg(int, int) { return TRUE; }
int nullproc(int, int) { return TRUE; }

int rdonly() {
    term.beep();
    mlwrite("[Key illegal in VIEW mode]");
    return FALSE;
}

int resterr() {
    term.beep();
    mlwrite("[That command is RESTRICTED]");
    return FALSE;
}
