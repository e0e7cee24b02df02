// Command lines and buffer execution. A command line is cut into tokens
// (`token`), its first word names a command or a stored procedure, and the
// prompts of the command it runs take their answers from the rest of the
// line (`macarg`). A buffer runs line by line (`dobuf`): comments, labels,
// the ten directives, the storing of procedures, and command lines handed
// to `docmd`. Also the commands that run command lines, procedures, buffers
// and macro files.
//
// A buffer is executed from a private copy of its lines taken when the
// execution starts, with the loop structure worked out once in that copy:
// commands that edit, narrow or empty the buffer while it runs cannot pull
// a line out from under the execution.
#include "macro/exec.h"

#include <cstdlib>
#include <cstring>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "files/file.h"
#include "macro/eval.h"
#include "text/buffer.h"
#include "text/line.h"
#include "terminal/quit.h"
#include "terminal/term.h"
#include "text/undo.h"

const char *execstr = nullptr;
int cmdstatus = TRUE;
int mstore = FALSE;
Buffer *bstore = nullptr;
int execlevel = 0;
int macbug = FALSE;
std::array<char, NSTRING> golabel{};
long maxsteps = 0;
long macsteps = 0;

namespace {

int cmddepth = 0;    // docmd calls in progress
int execdepth = 0;   // dobuf calls in progress

int escaped(int c) {
    switch (c) {
    case 'n':
    case 'r': return 13;
    case 'l': return 10;
    case 't': return 9;
    case 'b': return 8;
    case 'f': return 12;
    case 'e': return 27;
    default: return c;
    }
}

}  // namespace

int tokcut = FALSE;
int macarg_cut = FALSE;

const char *token(const char *src, char *tok, int size) {
    int n = 0;
    tokcut = FALSE;
    if (src == nullptr) {
        if (size > 0)
            tok[0] = '\0';
        return nullptr;
    }
    while (*src == ' ' || *src == '\t')
        ++src;
    bool quoted = false;
    while (*src != '\0') {
        int c = static_cast<unsigned char>(*src);
        if (c == '~') {
            if (*++src == '\0')
                break;
            c = escaped(static_cast<unsigned char>(*src++));
        } else {
            ++src;
            if (quoted ? c == '"' : c == ' ' || c == '\t')
                break;
            if (c == '"')
                quoted = true;   // the opening quote stays in the token
        }
        if (n < size - 1)
            tok[n++] = static_cast<char>(c);
        else
            tokcut = TRUE;
    }
    if (size > 0)
        tok[n] = '\0';
    return src;
}

int macarg(char *tok, int size) {
    const int saved = clexec;
    clexec = TRUE;
    std::array<char, NTOKEN> raw;   // token() terminates it; no need to clear all
    raw[0] = '\0';
    execstr = token(execstr, raw.data(), size < NTOKEN ? size : NTOKEN);
    macarg_cut = tokcut;
    const char *v = getval(raw.data());
    clexec = saved;
    if (size > 0)
        tok[0] = '\0';
    if (v == nullptr)
        return FALSE;
    if (size > 0 && std::strlen(v) > static_cast<std::size_t>(size - 1))
        macarg_cut = TRUE;
    bytecopy(tok, v, size - 1);
    return TRUE;
}

namespace {

// Runs the procedure buffer bp n times, stopping at the first failure.
int runproc(Buffer *bp, int n) {
    int s = TRUE;
    for (int i = 0; i < n; ++i)
        if ((s = dobuf(bp)) != TRUE)
            break;
    return s;
}

int rundocmd() {
    lastflag = thisflag;
    thisflag = 0;
    int f = FALSE;
    int n = 1;
    std::array<char, NTOKEN> tkn;   // filled by macarg before any use
    int s = macarg(tkn.data(), NTOKEN);
    if (s != TRUE)
        return s;
    if (gettyp(tkn.data()) != tok_word) {
        // A repeat count: the value, evaluated once more, read as a number.
        f = TRUE;
        n = asc_int(fixnull(getval(tkn.data())));
        if ((s = macarg(tkn.data(), NTOKEN)) != TRUE)
            return s;
    }
    const int oldcle = clexec;
    if (const CmdFn fn = fncmatch(tkn.data()); fn != nullptr) {
        clexec = TRUE;
        s = fn(f, n);
        cmdstatus = s;
        clexec = oldcle;
        return s;
    }
    Buffer *bp = procbuf(tkn.data());
    if (bp == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    clexec = TRUE;
    s = runproc(bp, n);
    cmdstatus = s;
    clexec = oldcle;
    return s;
}

}  // namespace

int docmd(const char *cline) {
    if (execlevel != 0)
        return TRUE;
    if (cmddepth >= MAXCMD) {
        mlwrite("%%Macro nesting too deep");
        return FALSE;
    }
    ++cmddepth;
    const char *oldestr = execstr;
    execstr = cline;
    const int s = rundocmd();
    execstr = oldestr;
    --cmddepth;
    return s;
}

Buffer *procbuf(const char *name) {
    std::array<char, NBUFN + 2> bname{};
    const std::size_t n = std::strlen(name);
    if (n + 2 >= bname.size())
        return nullptr;   // longer than any buffer name
    bname[0] = '[';
    std::memcpy(bname.data() + 1, name, n);
    bname[n + 1] = ']';
    bname[n + 2] = '\0';
    return bfind(bname.data(), FALSE, 0);
}

// ---- The commands that run command lines ----

int execcmd(int, int) {
    std::array<char, NSTRING> line{};
    const int s = mlreply(": ", line.data(), NSTRING);
    if (s != TRUE)
        return s;
    execlevel = 0;
    return docmd(line.data());
}

int namedcmd(int f, int n) {
    if (clexec) {
        std::array<char, NTOKEN> name{};
        const int s = macarg(name.data(), NTOKEN);
        if (s != TRUE)
            return s;
        if (std::strcmp(name.data(), errorm) == 0)
            return FALSE;
        const CmdFn fn = fncmatch(name.data());
        if (fn == nullptr) {
            mlwrite("[No such function]");
            return FALSE;
        }
        // The command asks its own questions on the keyboard.
        clexec = FALSE;
        const int status = fn(f, n);
        clexec = TRUE;
        return status;
    }
    const char *name = complete(": ", nullptr, CMP_COMMAND, NSTRING);
    if (name == nullptr)
        return ABORT;
    const CmdFn fn = fncmatch(name);
    if (fn == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    return fn(f, n);
}

namespace {

bool alive(const Buffer *bp) {
    for (const Buffer *b = bheadp; b != nullptr; b = b->next)
        if (b == bp)
            return true;
    return false;
}

void freeargs(Buffer *bp) {
    while (bp->arglist != nullptr) {
        ArgName *an = bp->arglist;
        bp->arglist = an->next;
        std::free(an);
    }
    bp->argcount = 0;
}

}  // namespace

int storeproc(int, int) {
    if (!clexec)
        return FALSE;
    std::array<char, 126> name{};
    execstr = token(execstr, name.data(), static_cast<int>(name.size()));
    std::array<char, NBUFN + 2> bname{};
    const std::size_t len = std::strlen(name.data());
    bname[0] = '[';
    std::memcpy(bname.data() + 1, name.data(), len);
    bname[len + 1] = ']';
    bname[len + 2] = '\0';
    Buffer *bp = name[0] != '\0' ? bfind(bname.data(), TRUE, BUF_INVISIBLE) : nullptr;
    if (bp == nullptr) {
        mlwrite("Can not create macro");
        return FALSE;
    }
    bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    if (bclear(bp) != TRUE) {
        mlwrite("Can not create macro");
        return FALSE;
    }
    freeargs(bp);
    ArgName **tail = &bp->arglist;
    for (;;) {
        std::array<char, NVSIZE> arg{};
        execstr = token(execstr, arg.data(), static_cast<int>(arg.size()));
        if (arg[0] == '\0' || arg[0] == ';')
            break;
        const std::size_t an = std::strlen(arg.data());
        auto *node = static_cast<ArgName *>(room(sizeof(ArgName) + an));
        if (node == nullptr) {
            mlwrite("Can not create macro");
            return FALSE;
        }
        node->next = nullptr;
        std::memcpy(node->name, arg.data(), an + 1);
        *tail = node;
        tail = &node->next;
        ++bp->argcount;
    }
    mstore = TRUE;
    bstore = bp;
    return TRUE;
}

int execproc(int f, int n) {
    std::array<char, NSTRING> name{};
    const int s = mlreply("Execute procedure: ", name.data(), NSTRING);
    if (s != TRUE)
        return s;
    Buffer *bp = procbuf(name.data());
    if (bp == nullptr) {
        mlwrite("No such procedure");
        return FALSE;
    }
    return runproc(bp, f ? n : 1);
}

int execbuf(int f, int n) {
    Buffer *bp = getcbuf("Execute buffer: ", curbp->name.data(), FALSE);
    if (bp == nullptr)
        return ABORT;
    return runproc(bp, f ? n : 1);
}

int execfile(int f, int n) {
    std::array<char, NSTRING + 4> name{};
    const int s = mlreply("File to execute: ", name.data(), NSTRING - 1);
    if (s != TRUE)
        return s;
    const char *found = flook(name.data(), TRUE);
    if (found == nullptr && std::strchr(name.data(), '.') == nullptr) {
        const std::size_t len = std::strlen(name.data());
        std::memcpy(name.data() + len, ".cmd", 5);
        found = flook(name.data(), TRUE);
    }
    if (found == nullptr) {
        if (!clexec)
            mlwrite("%%No such file as %s", name.data());
        return FALSE;
    }
    std::array<char, NFILEN> path{};
    setfield(path, found);
    int status = TRUE;
    for (int i = 0; i < (f ? n : 1); ++i)
        if ((status = dofile(path.data())) != TRUE)
            break;
    return status;
}

int readmacro(const char *fname, Buffer **bpp) {
    std::array<char, NBUFN> bname{};
    makename(bname, fname);
    unqname(bname);
    Buffer *bp = bfind(bname.data(), TRUE, 0);
    *bpp = bp;
    if (bp == nullptr)
        return FALSE;
    bp->modes = MODE_VIEW;
    Buffer *cb = curbp;
    curbp = bp;
    int s = readin(fname, FALSE);
    curbp = cb;
    // In restricted mode a file read only to be run can never be written
    // back: the buffer forgets where it came from.
    if (restflag)
        bp->filename[0] = '\0';
    // Half a script is not run: memory ran out, or a device or pipe gave
    // more than is read of one.
    if (s == TRUE && (bp->flags & BUF_TRUNCATED)) {
        mlwrite("%%Macro file not read whole: %s", fname);
        s = FALSE;
    }
    return s;
}

int runmacro(Buffer *bp) {
    const int s = dobuf(bp);
    if (s != TRUE)
        return s;
    if (alive(bp) && bp->windows == 0) {
        bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
        zotbuf(bp);
    }
    return TRUE;
}

int dofile(const char *fname) {
    Buffer *bp = nullptr;
    const int s = readmacro(fname, &bp);
    return s != TRUE ? s : runmacro(bp);
}

// ---- Buffer execution ----

std::array<char, NSTRING> execreason{};
// The message the line being reported showed, handed to errormesg.
static std::array<char, NSTRING> linereason{};

void showreason() {
    const int row = term.rows - 2;
    const auto n = static_cast<int>(std::strlen(execreason.data()));
    if (n > 0 && row >= 0 && row < vrows && vscreen != nullptr) {
        // Drawn as a row of text is, so that what the reason holds is shown
        // the display's way; the windows take the row back after the key.
        const int col = ttcol;
        VideoRow *vp = vscreen[row];
        vtmove(row, 0);
        vtputs(execreason.data(), n);
        vteeol();
        vp->hlstart = HL_NONE_START;
        vp->hlend = HL_NONE_END;
        vp->wantfg = vp->curfg = gfcolor;
        vp->wantbg = vp->curbg = gbcolor;
        vp->flags |= VR_CHANGED;
        update_line(row, vp, pscreen[row]);
        movecursor(term.rows, col);
        term.flush();
        upwind();
    }
    execreason[0] = '\0';
}

void errormesg(const char *msg, Buffer *bp, int lineno) {
    if (!exec_error)
        execreason = linereason;
    linereason[0] = '\0';
    exec_error = TRUE;
    std::array<char, NSTRING> text{};
    std::size_t n = 0;
    auto add = [&text, &n](const char *s) {
        for (; *s != '\0' && n < text.size() - 1; ++s)
            text[n++] = *s;
    };
    add("\n");
    // The reasons are written as message formats ("%%Macro Failed"), but a
    // forced message is shown as it stands: one "%" is what the user sees.
    for (const char *s = msg; *s != '\0' && n < text.size() - 1; ++s)
        if (s[0] != '%' || s[1] != '%')
            text[n++] = *s;
    add(" in < ");
    add(bp->name.data());
    add("> at line ");
    add(int_asc(lineno));
    text[n] = '\0';
    mlforce(text.data());
}

namespace {

// The private copy of an executing buffer: one record per line, the text
// (NUL-terminated, leading blanks skipped) after the records.
struct ExecLine {
    const char *text;   // the line without its leading blanks
    int jump;           // while: its endwhile; endwhile: its while; break: the endwhile; else -1
    int label;          // the line begins with "*" in its first column
};

struct Program {
    Buffer *bp;
    ExecLine *lines;
    int count;
    int locals;   // lines declaring a local variable
};

bool starts(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

const char *skipblanks(const char *s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// Copies bp's lines. FALSE after "%Out of Memory during macro execution".
int copylines(Program &pg) {
    Buffer *bp = pg.bp;
    long count = 0;
    std::size_t chars = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        ++count;
        chars += static_cast<std::size_t>(lp->length) + 1;
    }
    pg.count = static_cast<int>(count);
    auto *mem = static_cast<char *>(room(sizeof(ExecLine) * static_cast<std::size_t>(count) + chars + 1));
    if (mem == nullptr) {
        errormesg("%%Out of Memory during macro execution", bp, 1);
        return FALSE;
    }
    pg.lines = reinterpret_cast<ExecLine *>(mem);
    char *p = mem + sizeof(ExecLine) * static_cast<std::size_t>(count);
    int i = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++i) {
        std::memcpy(p, lp->text(), static_cast<std::size_t>(lp->length));
        p[lp->length] = '\0';
        pg.lines[i] = ExecLine{skipblanks(p), -1, p[0] == '*'};
        p += lp->length + 1;
    }
    return TRUE;
}

// Works out the loops: every "!while" learns its "!endwhile" and back, and
// every "!break" the "!endwhile" of its loop; also counts the "local" lines.
// Lines stored by "store-procedure" are passed over.
int scan(Program &pg) {
    int *open = static_cast<int *>(room(sizeof(int) * static_cast<std::size_t>(pg.count + 1)));
    if (open == nullptr) {
        errormesg("%%Out of memory during while scan", pg.bp, 1);
        return FALSE;
    }
    int depth = 0;
    bool storing = false;
    const char *error = nullptr;
    int at = 0;
    for (int i = 0; i < pg.count && error == nullptr; ++i) {
        ExecLine &el = pg.lines[i];
        const char *s = el.text;
        at = i;
        if (*s == '\0')
            continue;
        if (storing) {
            if (starts(s, "!endm"))
                storing = false;
            continue;
        }
        if (starts(s, "store-procedure")) {
            storing = true;
        } else if (starts(s, "local")) {
            ++pg.locals;
        } else if (starts(s, "!wh")) {
            open[depth++] = i;
        } else if (starts(s, "!br")) {
            if (depth == 0)
                error = "%%!BREAK outside of any !WHILE loop";
            else
                open[depth++] = i;
        } else if (starts(s, "!endw")) {
            if (depth == 0) {
                error = "%%!ENDWHILE with no preceding !WHILE";
                break;
            }
            // The breaks of the loop and the loop itself end here.
            for (;;) {
                ExecLine &top = pg.lines[open[--depth]];
                top.jump = i;
                if (starts(top.text, "!wh")) {
                    el.jump = open[depth];
                    break;
                }
            }
        }
    }
    if (error == nullptr && depth > 0) {
        error = "%%!WHILE with no matching !ENDWHILE";
        at = open[depth - 1];
    }
    std::free(open);
    if (error != nullptr) {
        errormesg(error, pg.bp, at + 1);
        return FALSE;
    }
    return TRUE;
}

enum Directive { D_IF, D_ELSE, D_ENDIF, D_GOTO, D_RETURN, D_ENDM, D_WHILE, D_ENDWHILE, D_BREAK, D_FORCE };

struct DirName {
    const char *name;
    Directive code;
};
// Compared in this order, over the name's length only.
constexpr std::array<DirName, 10> dname = {{
    {"if", D_IF}, {"else", D_ELSE}, {"endif", D_ENDIF}, {"goto", D_GOTO}, {"return", D_RETURN},
    {"endm", D_ENDM}, {"while", D_WHILE}, {"endwhile", D_ENDWHILE}, {"break", D_BREAK}, {"force", D_FORCE},
}};

int finddirective(const char *s) {
    for (const DirName &d : dname)
        if (starts(s, d.name))
            return d.code;
    return -1;
}

// Puts the point of every window of the current screen showing bp, and
// bp's saved point, at the start of line number lineno.
void pointat(Buffer *bp, int lineno) {
    Line *lp = bp->header->next;
    for (int i = 1; i < lineno && lp != bp->header; ++i)
        lp = lp->next;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->buffer == bp) {
            wp->dotline = lp;
            wp->dotpos = 0;
            wp->flags |= WIN_HARD;
        }
    bp->dotline = lp;
    bp->dotpos = 0;
}

// True when the abort key was typed while the macro ran; any other key
// waits to be read. The key comes straight from the terminal: a playing
// keyboard macro keeps its keys, and a recording stores the key once, when
// it is read for real. A quit signal is acted on here, at every line.
int abortcheck = 0;   // lines since the keyboard was last looked at

bool aborttyped() {
    quitcheck();
    if (++abortcheck < 64)
        return false;
    abortcheck = 0;
    return abortpeek() == TRUE;
}

constexpr int GO_ON = -1;   // the execution goes on

// Runs one directive at line i (which may move i). GO_ON, or the result
// that ends the execution.
int directive(Program &pg, int code, int &i) {
    ExecLine &el = pg.lines[i];
    std::array<char, NTOKEN> tkn;   // filled by macarg before any use
    // A loop line the scan passed over as part of a stored procedure has
    // no partner (the storing did not happen at run time).
    if ((code == D_WHILE || code == D_ENDWHILE || code == D_BREAK) && el.jump < 0) {
        errormesg("%%Internal While loop error", pg.bp, i + 1);
        return FALSE;
    }
    switch (code) {
    case D_IF:
        if (execlevel > 0) {
            ++execlevel;
        } else {
            if (macarg(tkn.data(), NTOKEN) != TRUE)
                return TRUE;
            if (!stol(tkn.data()))
                execlevel = 1;
        }
        return GO_ON;
    case D_ELSE:
        if (execlevel == 0)
            execlevel = 1;
        else if (execlevel == 1)
            execlevel = 0;
        return GO_ON;
    case D_ENDIF:
        if (execlevel > 0)
            --execlevel;
        return GO_ON;
    case D_GOTO: {
        if (execlevel > 0)
            return GO_ON;
        execstr = token(execstr, golabel.data(), NSTRING);
        const std::size_t len = std::strlen(golabel.data());
        for (int k = 0; k < pg.count; ++k)
            if (pg.lines[k].label && std::strncmp(pg.lines[k].text + 1, golabel.data(), len) == 0) {
                i = k;
                return GO_ON;
            }
        errormesg("%%No such label", pg.bp, i + 1);
        return FALSE;
    }
    case D_RETURN:
        return execlevel == 0 ? TRUE : GO_ON;
    case D_WHILE:
        if (execlevel == 0) {
            if (macarg(tkn.data(), NTOKEN) != TRUE)
                return TRUE;
            if (stol(tkn.data()))
                return GO_ON;
        }
        i = el.jump;
        return GO_ON;
    case D_ENDWHILE:
        if (execlevel > 0)
            --execlevel;
        else
            i = el.jump - 1;   // the "!while" line runs next
        return GO_ON;
    case D_BREAK:
        if (execlevel == 0)
            i = el.jump;
        return GO_ON;
    case D_FORCE:
        docmd(execstr);
        return GO_ON;
    default:
        return GO_ON;
    }
}

// Runs one line; GO_ON, or the result that ends the execution.
int runline(Program &pg, int &i, int *stepped) {
    Buffer *bp = pg.bp;
    const char *rest = pg.lines[i].text;
    if (*rest == '\0' || *rest == ';')
        return GO_ON;
    if (macbug && !mstore && execlevel == 0 && debug(bp, rest, stepped) != TRUE) {
        errormesg("[Macro aborted]", bp, i + 1);
        return FALSE;
    }
    int code = -1;
    if (*rest == '!') {
        code = finddirective(rest + 1);
        if (code < 0) {
            errormesg("%%Unknown Directive", bp, i + 1);
            return FALSE;
        }
        if (code == D_ENDM) {
            mstore = FALSE;
            bstore = nullptr;
            return GO_ON;
        }
    }
    if (mstore) {
        if (bstore == nullptr || !alive(bstore) || addline(bstore, rest) != TRUE) {
            // The "!endm" that would end the storing is not reached now.
            mstore = FALSE;
            bstore = nullptr;
            errormesg("Out of memory while storing macro", bp, i + 1);
            return FALSE;
        }
        return GO_ON;
    }
    if (*rest == '*')
        return GO_ON;
    if (code >= 0) {
        const char *args = rest;
        while (*args != '\0' && *args != ' ' && *args != '\t')
            ++args;
        const char *oldestr = execstr;
        execstr = args;
        const int s = directive(pg, code, i);
        execstr = oldestr;
        return s;
    }
    // Whether the line shows a message of its own: the reason for its
    // failure, kept for the report's hold.
    const int shown = mpresf;
    mpresf = FALSE;
    const int s = docmd(rest);
    if (s != TRUE)
        setfield(linereason, mpresf ? lastmesg.data() : "");
    mpresf = mpresf || shown ? TRUE : FALSE;
    if (s != TRUE) {
        pointat(bp, i + 1);
        errormesg("%%Macro Failed", bp, i + 1);
        return s;
    }
    return GO_ON;
}

int runlines(Program &pg) {
    int stepped = FALSE;
    for (int i = 0; i < pg.count; ++i) {
        if (maxsteps != 0 && ++macsteps > maxsteps) {
            errormesg("%%Macro step limit reached", pg.bp, i + 1);
            return FALSE;
        }
        if (aborttyped()) {
            errormesg("[Macro aborted]", pg.bp, i + 1);
            return ABORT;
        }
        const int s = runline(pg, i, &stepped);
        if (s != GO_ON)
            return s;
        if (stepped)
            macbug = TRUE;
        if (eexitflag)
            break;
    }
    return TRUE;
}

// Gives each parameter of bp a local variable holding the next argument
// of the calling line (or a reply typed after "Argument: ").
int bindargs(Buffer *bp) {
    for (const ArgName *an = bp->arglist; an != nullptr; an = an->next) {
        std::array<char, NTOKEN> value{};
        const int s = mlreply("Argument: ", value.data(), NTOKEN);
        if (s != TRUE)
            return s;
        VarRef ref{};
        findvar(an->name, &ref, NVSIZE + 2, SCOPE_LOCAL);
        svar(&ref, value.data());
    }
    return TRUE;
}

int execute_program(Program &pg) {
    Buffer *bp = pg.bp;
    if (copylines(pg) != TRUE)
        return FALSE;
    if (scan(pg) != TRUE)
        return FALSE;
    thisflag = lastflag;
    if (bp->argcount < 0)
        bp->argcount = 0;
    VarBlock *vb = uv_new(pg.locals + bp->argcount, bp);
    if (vb == nullptr) {
        errormesg("%%Out of memory allocating locals", bp, 1);
        return FALSE;
    }
    vb->next = uv_head;
    uv_head = vb;
    int s = bindargs(bp);
    if (s == TRUE && pg.count > 0 && !eexitflag)
        s = runlines(pg);
    uv_head = vb->next;
    uv_clean(vb);
    std::free(vb);
    return s;
}

}  // namespace

int dobuf(Buffer *bp) {
    if (execdepth >= MAXEXEC) {
        errormesg("%%Macro nesting too deep", bp, 1);
        return FALSE;
    }
    execlevel = 0;
    ++bp->execs;
    if (execdepth++ == 0) {
        macsteps = 0;
        abortcheck = 0;
    }
    Program pg{bp, nullptr, 0, 0};
    const int s = execute_program(pg);
    std::free(pg.lines);
    execlevel = 0;
    --execdepth;
    --bp->execs;
    return s;
}

bool longwork_aborted() {
    // Looked at every time: a caller asks once per block of work.
    abortcheck = 64;
    return aborttyped();
}
