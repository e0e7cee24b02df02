// Reading keys and replies: the key readers, yes/no questions, replies typed
// on the message line with their editing keys, and names read with
// completion. Every character a reply shows on the message line goes through
// msgput, which keeps the cursor column and the text of `lastmesg` in step
// with the terminal.
#include "command/input.h"

#include <cstdlib>
#include <pwd.h>

#include "command/bind.h"
#include "command/commands.h"
#include "command/main.h"
#include "display/display.h"
#include "display/mouse.h"
#include "display/window.h"
#include "terminal/dirs.h"
#include "terminal/quit.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/line.h"
#include "text/utf8.h"

int clexec = FALSE;
int kbdmode = 0;
std::array<uint16_t, NKBDM> kbdm{};
int kbdptr = 0;
int kbdend = 0;
int kbdrep = 0;
int lastkey = 0;
int cpending = FALSE;
int charpending = 0;
int xpos = 0;
int ypos = 0;

namespace {

constexpr int CTL_H = KCONTROL | 'H';
constexpr int CTL_I = KCONTROL | 'I';
constexpr int CTL_J = KCONTROL | 'J';
constexpr int CTL_K = KCONTROL | 'K';
constexpr int CTL_M = KCONTROL | 'M';
constexpr int CTL_U = KCONTROL | 'U';
constexpr int DEL = KCONTROL | '?';
constexpr int META_KEY = KCONTROL | '[';

// The message-line column of the next character shown is the display's own
// record of the terminal cursor, so that its cursor moves stay right after a
// reply was echoed.
int &msgcol = ttcol;

// Appends c to the recorded message-line text; characters past the 127th are
// not recorded.
void record(int c) {
    const std::size_t n = std::strlen(lastmesg.data());
    if (n < lastmesg.size() - 1) {
        lastmesg[n] = static_cast<char>(c);
        lastmesg[n + 1] = '\0';
    }
}

// Records byte c as it shows when it is a control character ("^" and its
// letter), else as it is.
void recordform(int c) {
    if (byteform(c) == Form::caret) {
        record('^');
        record(c ^ 0x40);
    } else {
        record(c);
    }
}

void unrecord(int count) {
    std::size_t n = std::strlen(lastmesg.data());
    while (count-- > 0 && n > 0)
        lastmesg[--n] = '\0';
}

// One character at msgcol; the last column of the message line is never
// written, but the column always advances (in UTF-8 mode by the columns of
// the character the byte completes).
void msgput(int c) {
    mlshow(c, TRUE);
    recordform(c);
}

void msgputs(const char *s) {
    while (*s != '\0')
        msgput(static_cast<unsigned char>(*s++));
}

// The column after a prompt just written with mlwrite (in UTF-8 mode,
// where bytes are not columns, mlwrite has left it there).
void prompt_shown() {
    if (!utf8mode)
        msgcol = static_cast<int>(std::strlen(lastmesg.data()));
}

// Columns a reply character takes on the message line: a carriage return
// shows as "<NL>", every other byte in its form.
int width_of(int ch) {
    if (ch == '\r')
        return 4;
    return formcols(ch);
}

// Shows a reply character: "<NL>", or the character in its form (msgput).
// With show off only the column moves.
void echo_reply(int ch, bool show) {
    if (!show) {
        if (utf8mode && ch >= 0x80)
            mlshow(ch, FALSE);
        else
            msgcol += width_of(ch);
        return;
    }
    if (ch == '\r')
        msgputs("<NL>");
    else
        msgput(ch);
}

void emit(const char *s) {
    while (*s != '\0')
        term.writechar(*s++);
}

// Rubs out the last width columns: "\b \b" per column, and for the four
// columns of "<NL>" the two last ones as "\b\b  \b\b". Columns that were
// never written (past the last column) are only counted back. bytes: how
// many recorded bytes they showed (width when not given).
void rubout(int width, bool show, int bytes = -1) {
    if (width > msgcol)
        width = msgcol;
    if (show) {
        if (msgcol < term.cols) {
            emit("\b \b");
            if (width >= 2)
                emit("\b \b");
            if (width == 4)
                emit("\b\b  \b\b");
        } else {
            for (int col = msgcol - 1; col >= msgcol - width; --col)
                if (col + 1 < term.cols)
                    emit("\b \b");
        }
        unrecord(bytes < 0 ? width : bytes);
    }
    msgcol -= width;
}

// Takes the last character of a reply of len bytes in buf off the message
// line and out of buf. In UTF-8 mode that is a whole character (a base with
// its marks), or the bytes of one still being gathered, which show nothing.
// Outside it one byte, of its reply width, or of the width of its form when
// bytewide (a completed name's carriage return is "^M", not "<NL>").
void rub_last(char *buf, int &len, bool show, bool bytewide = false) {
    if (!utf8mode) {
        const int ch = static_cast<unsigned char>(buf[--len]);
        buf[len] = '\0';
        const int width = bytewide ? formcols(ch) : width_of(ch);
        rubout(width, show, byteform(ch) == Form::hex ? 1 : width);
        return;
    }
    if (const int pending = mlshowdrop(); pending > 0) {
        len = pending < len ? len - pending : 0;
        buf[len] = '\0';
        if (show)
            unrecord(pending);
        return;
    }
    const int start = u8prev(buf, len, len);
    const U8Char ch = u8char(buf, len, start);
    if (u8mark(ch.cp)) {
        // Marks with no base of their own in the reply were drawn on the
        // cell before them (the end of the prompt, or the last of a "^X"
        // or of hex digits): no column to give back. That cell is written
        // again without them when it holds an ASCII character.
        if (show) {
            unrecord(len - start);
            const std::size_t n = std::strlen(lastmesg.data());
            const int before = n > 0 ? static_cast<unsigned char>(lastmesg[n - 1]) : 0;
            if (before >= 0x20 && before < 0x7F && msgcol > 0 && msgcol < term.cols) {
                const char again[] = {'\b', static_cast<char>(before), '\0'};
                emit(again);
            }
        }
        len = start;
        buf[len] = '\0';
        return;
    }
    // An ASCII byte was recorded as it shows ("^X", "<NL>"), a character
    // as its bytes.
    int width;
    int bytes = len - start;
    if (ch.len == 1 && static_cast<unsigned char>(buf[start]) < 0x80)
        width = bytes = bytewide ? formcols(buf[start]) : width_of(static_cast<unsigned char>(buf[start]));
    else
        width = ch.width >= 0 ? ch.width : 2 * ch.base;
    rubout(width, show, bytes);
    len = start;
    buf[len] = '\0';
}

}  // namespace

// ---- Keys ----

int ctoec(int c) {
    if (c == 0)
        return KCONTROL | ' ';
    if ((c >= 1 && c <= 0x1F) || c == 0x7F)
        return KCONTROL | (c ^ 0x40);
    return c;
}

// ---- Keyboard macros ----

namespace {

// Where the last key tgetc gave came from, when a playing macro gave it:
// its place in the recording and the pass it belongs to; else -1.
int playedat = -1;
int playedrep = 0;
// Keys read by getkey from a playing macro since the terminal was looked at.
int playpolls = 0;

// The terminal is looked at without waiting: true with the key in c when
// the abort key was typed (a playing macro then stops); any other key
// typed waits to be read, after the keys of a playing macro.
bool abortwaits(int &c) {
    if (cpending || !keywaiting())
        return false;
    c = term.readchar();
    if (ctoec(c) == abortc) {
        if (kbdmode == 1)
            kbdmode = 0;
        return true;
    }
    cpending = TRUE;
    charpending = c;
    return false;
}

// While recording, every key delivered is stored; the recording stops with a
// beep when it is full, and the keys stored so far form the macro.
// A paste is stored with its text, which only pastebuf holds: KPASTE,
// whether it is a paste's first piece, its length, then its bytes one a
// slot. A paste that does not fit ends the recording before it, with a beep.
void recordpaste() {
    if (kbdptr + 3 + pastelen >= NKBDM - 1) {
        kbdmode = 0;
        term.beep();
        return;
    }
    kbdm[static_cast<std::size_t>(kbdptr++)] = static_cast<uint16_t>(KPASTE);
    kbdm[static_cast<std::size_t>(kbdptr++)] = static_cast<uint16_t>(pastefirst ? 1 : 0);
    kbdm[static_cast<std::size_t>(kbdptr++)] = static_cast<uint16_t>(pastelen);
    for (int i = 0; i < pastelen; ++i)
        kbdm[static_cast<std::size_t>(kbdptr++)] =
            static_cast<unsigned char>(pastebuf[static_cast<std::size_t>(i)]);
    kbdend = kbdptr;
}

// The next key of the playing macro; a paste's text goes back into
// pastebuf before its KPASTE is delivered.
int playkey() {
    const int c = kbdm[static_cast<std::size_t>(kbdptr++)];
    if (c != KPASTE || kbdptr + 2 > kbdend)
        return c;
    pastefirst = kbdm[static_cast<std::size_t>(kbdptr++)] != 0 ? TRUE : FALSE;
    const int n = kbdm[static_cast<std::size_t>(kbdptr++)];
    pastelen = 0;
    for (; pastelen < n && kbdptr < kbdend; ++pastelen)
        pastebuf[static_cast<std::size_t>(pastelen)] =
            static_cast<char>(kbdm[static_cast<std::size_t>(kbdptr++)]);
    return c;
}

void recordkey(int c) {
    if (kbdmode != 2)
        return;
    if (c == KPASTE) {
        recordpaste();
        return;
    }
    kbdm[static_cast<std::size_t>(kbdptr++)] = static_cast<uint16_t>(c);
    kbdend = kbdptr;
    if (kbdptr >= NKBDM - 1) {
        kbdmode = 0;
        term.beep();
    }
}

}  // namespace

int abortpeek() {
    int c = 0;
    return abortwaits(c) ? TRUE : FALSE;
}

void ungetkey(int c) {
    // A key of the playing macro goes back into it, to be played again in
    // its place; it must not outlive the playback and run once more after
    // it (a pop-up ended by the macro's last key did that, and the key
    // started the macro again, for ever).
    if (kbdmode == 1 && playedat >= 0 && kbdrep == playedrep) {
        kbdptr = playedat;
        playedat = -1;
        return;
    }
    // A key recorded when it was read is taken off the recording: it is
    // recorded again when it is read back, and must be stored once.
    if (kbdmode == 2 && kbdptr > 0 && kbdm[static_cast<std::size_t>(kbdptr - 1)] == c)
        kbdend = --kbdptr;
    playedat = -1;
    cpending = TRUE;
    charpending = c;
}

int ctlxlp(int, int) {
    if (kbdmode != 0) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    mlwrite("[Start macro]");
    kbdptr = kbdend = 0;
    kbdmode = 2;
    return TRUE;
}

// The keys that run this command are recorded too: played back, they find
// the macro playing and do nothing.
int ctlxrp(int, int) {
    if (kbdmode == 0) {
        mlwrite("%%Macro not active");
        return FALSE;
    }
    if (kbdmode == 2) {
        mlwrite("[End macro]");
        kbdmode = 0;
    }
    return TRUE;
}

int ctlxe(int, int n) {
    if (kbdmode != 0) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    if (n <= 0)
        return TRUE;
    kbdrep = n;
    kbdmode = 1;
    kbdptr = 0;
    playpolls = 0;
    return TRUE;
}

// ---- Keys ----

int ectoc(int c) {
    if (c == (KCONTROL | ' '))
        return 0;
    if (c & KCONTROL)
        c = (c & ~(KCONTROL | 0xFF)) | ((c & 0xFF) ^ 0x40);
    if (c & KFUNC)
        c &= 0xFF;
    return c;
}

namespace {

int u8rest(int c, char *seq, int (*source)()) {
    if (!utf8mode || c < 0xC2 || c > 0xF4)
        return 0;
    seq[0] = static_cast<char>(c);
    const int need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    int n = 1;
    while (n < need) {
        const int k = source();
        if ((k & ~0xFF) != 0 || (k & 0xC0) != 0x80) {
            ungetkey(k);
            break;
        }
        seq[n++] = static_cast<char>(k);
    }
    return n;
}

}  // namespace

int getu8rest(int c, char *seq) { return u8rest(c, seq, tgetc); }

int tgetc() {
    // A playing keyboard macro delivers its keys before the pushed-back key
    // and the terminal. A quit signal is acted on between played keys, as
    // where the editor waits for a typed one.
    if (kbdmode == 1) {
        quitcheck();
        if (kbdptr < kbdend || (--kbdrep > 0 && kbdend > 0)) {
            if (kbdptr >= kbdend)
                kbdptr = 0;   // the next pass
            playedat = kbdptr;
            playedrep = kbdrep;
            return lastkey = playkey();
        }
        kbdmode = 0;
        update(FALSE);   // the display waited while the keys played
    }
    playedat = -1;
    int c;
    if (cpending) {
        cpending = FALSE;
        c = charpending;
    } else {
        c = term.readchar();
    }
    lastkey = c;
    recordkey(c);
    return c;
}

namespace {

int readkey(int (*source)()) {
    // While a macro plays, the terminal is looked at every 64 keys: the
    // abort key typed meanwhile stops the playback and is this key. A
    // prefix key the macro had just played goes with the rest of it.
    if (source == tgetc && kbdmode == 1 && ++playpolls >= 64) {
        playpolls = 0;
        int typed = 0;
        if (abortwaits(typed)) {
            playedat = -1;
            lastkey = typed;
            prefix = 0;
            return abortc;
        }
    }
    int c = source();
    if (c == 0) {
        // A coded key: flags, the mouse position when it is a mouse event,
        // then the character.
        const int flags = source();
        if (flags & (KMOUSE >> 8)) {
            xpos = source();
            ypos = source();
        }
        c = source() | (flags << 8);
    }
    const int low = c & 0xFF;
    if (low < 0x20 || low == 0x7F)
        c = (c & ~0xFF) | (low ^ 0x40) | KCONTROL;
    return c;
}

}  // namespace

int holdkey(int (*source)()) {
    const int c = readkey(source);
    if ((c & ~0xFF) == 0) {
        char seq[8];
        (void)u8rest(c, seq, source);
    }
    return c;
}

int getkey() {
    for (;;) {
        const int c = readkey(tgetc);
        if (!iswheel(c) || getbind(c) != nullptr)
            return c;
        // An unbound wheel notch scrolls the window under the pointer,
        // wherever a key is read (the command loop, a prompt, a question),
        // and is no key. A reply being typed keeps the cursor on the
        // message line.
        if (mousewheel(c) == TRUE) {
            const int row = ttrow;
            const int col = ttcol;
            update(FALSE);
            if (row == term.rows)
                movecursor(row, col);
            term.flush();
        }
    }
}

int prefixkey(int c) {
    const int low = c & 0xFF;
    if (utf8mode && low >= 0x80) {
        char seq[8];
        if ((c & ~0xFF) == 0)
            (void)getu8rest(low, seq);
        return c;
    }
    return (c & ~0xFF) | upperc(low);
}

int getcmd() {
    int c = getkey();
    const KeyBinding *kp = getbind(c);
    if (kp != nullptr && kp->kind == KB_COMMAND && (kp->function == meta || kp->function == cex)) {
        const int flag = kp->function == meta ? KMETA : KCTLX;
        c = prefixkey(getkey()) | flag;
    }
    return c;
}

namespace {

// How many bytes of s fit in cols columns of the message line, whole
// characters only, drawn as the message line draws them.
std::size_t fitcols(const char *s, std::size_t len, int cols) {
    std::size_t at = 0;
    int used = 0;
    while (at < len) {
        const std::size_t next = utf8mode ? static_cast<std::size_t>(u8next(s, static_cast<int>(len),
                                                                            static_cast<int>(at)))
                                          : at + 1;
        used += utf8mode ? u8cols(s + at, static_cast<int>(next - at))
                         : formcols(static_cast<unsigned char>(s[at]));
        if (used > cols)
            break;
        at = next;
    }
    return at;
}

}  // namespace

int mlyesno(const char *prompt) {
    // The question is cut so that " [y/n]? " always shows: in the text, and
    // on the terminal's line, which a long question (a lock's holder with
    // its date) would otherwise fill before the answers.
    constexpr std::string_view ask = " [y/n]? ";
    std::array<char, NSTRING> text{};
    bytecopy(text.data(), prompt, static_cast<int>(text.size() - 1 - ask.size()));
    const int room = term.cols - 1 - static_cast<int>(ask.size());
    const std::size_t n = fitcols(text.data(), std::strlen(text.data()), room > 0 ? room : 0);
    std::memcpy(text.data() + n, ask.data(), ask.size());
    text[n + ask.size()] = '\0';
    mlwrite("%s", text.data());
    const int c = getcmd();
    if (c == abortc)
        return ABORT;
    return c == 'y' || c == 'Y' ? TRUE : FALSE;
}

// ---- Replies ----

int nextarg(const char *prompt, char *buf, int size, int terminator) {
    if (clexec)
        return macarg(buf, size);
    if (!discmd) {
        movecursor(term.rows, 0);
        msgcol = 0;
    } else if (prompt != nullptr) {
        mlwrite("%s", prompt);
        prompt_shown();
    }
    return getstring(buf, size, terminator);
}

int mlreply(const char *prompt, char *buf, int nbuf) { return nextarg(prompt, buf, nbuf, CTL_M); }

namespace {

// Adds c to a reply of len characters in a field of size bytes; a full field
// drops it.
void add_reply(char *buf, int size, int &len, int c) {
    if (len >= size - 1)
        return;
    buf[len++] = static_cast<char>(c);
    buf[len] = '\0';
    echo_reply(c, disinp != 0);
}

void rub_reply(char *buf, int &len) { rub_last(buf, len, disinp != 0); }

}  // namespace

namespace {

constexpr int GO_ON = -1;   // the reply goes on

// An unquoted key of a reply: the terminator, the abort key and the editing
// keys act; any other key is added. GO_ON or the reply's status.
int reply_key(int c, char *buf, int size, int &len, bool &quoted, int terminator) {
    if (c == terminator) {
        mlerase();
        msgcol = 0;
        return len > 0 ? TRUE : FALSE;
    }
    if (c == abortc) {
        ctrlg(FALSE, 0);
        term.flush();
        return ABORT;
    }
    if (c == KPASTE) {   // pasted text goes into the reply as it stands
        for (int i = 0; i < pastelen; ++i)
            add_reply(buf, size, len, static_cast<unsigned char>(pastebuf[static_cast<std::size_t>(i)]));
        term.flush();
        return GO_ON;
    }
    if (c & (KFUNC | KMOUSE))
        return GO_ON;
    if (c == CTL_K) {
        len = 0;
        buf[0] = '\0';
        mlwrite("");
        msgcol = 0;
        term.flush();
        return TRUE;
    }
    if (c == DEL || c == CTL_H || c == CTL_U) {
        do {
            if (len == 0)
                break;
            rub_reply(buf, len);
        } while (c == CTL_U);
    } else if (c == quotec) {
        quoted = true;
    } else {
        add_reply(buf, size, len, ectoc(c) & 0xFF);
    }
    term.flush();
    return GO_ON;
}

}  // namespace

int getstring(char *buf, int size, int terminator) {
    if (size < 1)
        return FALSE;
    int len = 0;
    bool quoted = false;
    buf[0] = '\0';
    for (;;) {
        const int c = getkey();
        if (!quoted) {
            const int s = reply_key(c, buf, size, len, quoted, terminator);
            if (s != GO_ON)
                return s;
            continue;
        }
        // A quoted key is taken as it is; a function or mouse key as its
        // text.
        quoted = false;
        if (c & (KFUNC | KMOUSE)) {
            char text[32];
            cmdstr(c, text);
            for (const char *p = text; *p != '\0'; ++p)
                add_reply(buf, size, len, static_cast<unsigned char>(*p));
        } else {
            add_reply(buf, size, len, ectoc(c) & 0xFF);
        }
        term.flush();
    }
}

// ---- Completion ----

namespace {

// The completion reply: at most one file name long.
std::array<char, NFILEN> reply{};

struct Ask {
    const char *prompt;
    const char *defval;
    int type;
    int limit;   // characters the reply may hold
};

void show_prompt(const Ask &a, int len) {
    if (a.prompt == nullptr)
        return;
    if (!discmd) {
        movecursor(term.rows, 0);
        msgcol = 0;
    } else if (a.type == CMP_COMMAND)
        mlwrite("%s", a.prompt);
    else if (a.defval != nullptr)
        mlwrite("%s[%s]: ", a.prompt, a.defval);
    else
        mlwrite("%s: ", a.prompt);
    if (discmd)
        prompt_shown();
    for (int i = 0; i < len; ++i)
        msgput(static_cast<unsigned char>(reply[i]));
}

// The names of a kind in their list order, one per call; nullptr at the end.
struct NameWalk {
    int type;
    int index = 0;
    const Buffer *bp = nullptr;
    bool started = false;
};

const char *next_name(NameWalk &w) {
    if (w.type == CMP_COMMAND)
        return namval(w.index++);
    w.bp = w.started ? w.bp->next : bheadp;
    w.started = true;
    return w.bp != nullptr ? w.bp->name.data() : nullptr;
}

void append(int &len, int c) {
    reply[len++] = static_cast<char>(c);
    reply[len] = '\0';
    msgput(c);
    term.flush();
}

// Extends a command or buffer name while every candidate agrees on the next
// character. TRUE when the reply is a whole name that no other name extends.
int comp_name(int type, int &len, int limit) {
    if (len == 0)
        return FALSE;
    bool added = false;
    while (len < limit) {
        int next = -1;
        bool differ = false;
        NameWalk walk{type};
        for (const char *s = next_name(walk); s != nullptr; s = next_name(walk)) {
            if (std::strncmp(s, reply.data(), static_cast<std::size_t>(len)) != 0)
                continue;
            const int ch = static_cast<unsigned char>(s[len]);
            if (next < 0) {
                next = ch;
            } else if (ch != next) {
                differ = true;
                break;
            }
        }
        if (next < 0) {
            if (!added)
                term.beep();
            return FALSE;
        }
        if (differ)
            return FALSE;
        if (next == 0)
            return TRUE;
        append(len, next);
        added = true;
    }
    return FALSE;
}

// Extends a file name by the longest continuation common to every entry
// that begins with it. TRUE when exactly one entry matches and it is not a
// directory.
int comp_file(int &len, int limit) {
    if (len == 0)
        return FALSE;
    reply[len] = '\0';
    std::array<char, NFILEN> common{};
    int clen = -1;
    int matches = 0;
    for (const char *fp = getffile(reply.data()); fp != nullptr; fp = getnfile()) {
        if (std::strncmp(fp, reply.data(), static_cast<std::size_t>(len)) != 0)
            continue;
        ++matches;
        const char *rest = fp + len;
        if (clen < 0) {
            clen = static_cast<int>(std::strlen(rest));
            std::memcpy(common.data(), rest, static_cast<std::size_t>(clen) + 1);
        } else {
            int i = 0;
            while (i < clen && common[i] == rest[i])
                ++i;
            clen = i;
        }
    }
    if (matches == 0) {
        term.beep();
        return FALSE;
    }
    if (len + clen > limit) {   // never cut a file name
        term.beep();
        return FALSE;
    }
    for (int i = 0; i < clen; ++i)
        append(len, static_cast<unsigned char>(common[i]));
    return matches == 1 && reply[len - 1] != '/' ? TRUE : FALSE;
}

int comp(const Ask &a, int &len) {
    return a.type == CMP_FILENAME ? comp_file(len, a.limit) : comp_name(a.type, len, a.limit);
}

// Fills "[Completion list]" with every name that begins with the reply and
// pops it up, then shows the prompt and the reply again.
void list_names(const Ask &a, int len) {
    Buffer *bp = bfind("[Completion list]", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        ctrlg(FALSE, 0);
        term.flush();
        return;
    }
    reply[len] = '\0';
    const auto n = static_cast<std::size_t>(len);
    if (a.type == CMP_FILENAME) {
        for (const char *fp = getffile(reply.data()); fp != nullptr; fp = getnfile())
            if (std::strncmp(fp, reply.data(), n) == 0 && addline(bp, fp) != TRUE) {
                dirclose();
                break;
            }
    } else {
        NameWalk walk{a.type};
        for (const char *s = next_name(walk); s != nullptr; s = next_name(walk))
            if (std::strncmp(s, reply.data(), n) == 0 && addline(bp, s) != TRUE)
                break;
    }
    wpopup(bp);
    update(TRUE);
    show_prompt(a, len);
    term.flush();
}

// Replaces the shown reply by text; false (reply unchanged) when it does not
// fit.
bool replace_reply(int &len, std::string_view text, int limit) {
    const bool slash = text.empty() || text.back() != '/';
    if (static_cast<int>(text.size()) + (slash ? 1 : 0) > limit)
        return false;
    while (len > 0)
        rub_last(reply.data(), len, true, true);
    for (char c : text)
        append(len, static_cast<unsigned char>(c));
    if (slash)
        append(len, '/');
    return true;
}

// "~/" and "~user/": the home directory from HOME or the password database.
void expand_home(int &len, int limit) {
    const char *home = std::getenv("HOME");
    reply[len] = '\0';
    const char *user = reply.data() + 1;
    bool fits = true;
    if (*user == '\0') {
        fits = replace_reply(len, home, limit);
    } else if (const passwd *pw = getpwnam(user); pw != nullptr) {
        fits = replace_reply(len, pw->pw_dir, limit);
    } else {
        // Users' homes are taken to lie side by side with ours.
        const char *slash = std::strrchr(home, '/');
        const std::size_t keep = slash != nullptr ? static_cast<std::size_t>(slash - home) + 1 : 0;
        const std::size_t ulen = std::strlen(user);
        std::array<char, NFILEN> dir{};
        fits = keep + ulen < dir.size();
        if (fits) {
            std::memcpy(dir.data(), home, keep);
            std::memcpy(dir.data() + keep, user, ulen + 1);
            fits = replace_reply(len, dir.data(), limit);
        }
    }
    if (!fits)
        term.beep();
}

// "$VAR/": the value of an environment variable (nothing when unset).
void expand_var(int &len, int limit) {
    reply[len] = '\0';
    const char *value = std::getenv(reply.data() + 1);
    if (!replace_reply(len, value != nullptr ? value : "", limit))
        term.beep();
}

}  // namespace

const char *complete(const char *prompt, const char *defval, int type, int maxlen) {
    const int limit = (maxlen < NFILEN ? maxlen : NFILEN) - 1;
    reply[0] = '\0';
    if (clexec) {
        if (macarg(reply.data(), limit + 1) != TRUE)
            return nullptr;
        // A file name cut short would name another file: refused, as typed.
        if (type == CMP_FILENAME && macarg_cut) {
            mlwrite("%%File name too long");
            return nullptr;
        }
        return reply.data();
    }
    const Ask a{prompt, defval, type, limit < 0 ? 0 : limit};
    show_prompt(a, 0);
    int len = 0;
    // File-name characters typed past the limit: a name cut short would
    // be another file, so the reply is refused rather than cut.
    int over = 0;
    for (;;) {
        const int c = getkey();
        if (c == KPASTE) {   // pasted text: its characters up to a line break
            for (int i = 0; i < pastelen && len < a.limit; ++i) {
                const auto p = static_cast<unsigned char>(pastebuf[static_cast<std::size_t>(i)]);
                if (p < 0x20)
                    break;
                append(len, p);
            }
            term.flush();
            continue;
        }
        if (c & (KFUNC | KMOUSE))
            continue;
        if (c == CTL_J || c == CTL_M) {
            if (over > 0) {
                mlwrite("%%File name too long");
                return nullptr;
            }
            if (len == 0 && defval != nullptr)
                bytecopy(reply.data(), defval, NFILEN - 1);
            return reply.data();
        }
        if (c == abortc) {
            ctrlg(FALSE, 0);
            term.flush();
            return nullptr;
        }
        if ((c == DEL || c == CTL_H) && over > 0) {
            --over;
        } else if (c == DEL || c == CTL_H || c == CTL_U) {
            over = 0;
            do {
                if (len == 0)
                    break;
                rub_last(reply.data(), len, true, true);
            } while (c == CTL_U);
            term.flush();
        } else if (over > 0 && c <= 0xFF) {
            if (c > 0x20)
                ++over;
            term.beep();
        } else if (c == ' ' || c == sterm || c == CTL_I) {
            if (comp(a, len) == TRUE)
                return reply.data();
            list_names(a, len);
        } else if (type == CMP_FILENAME && c == '/' && len > 0 && reply[0] == '~' &&
                   std::getenv("HOME") != nullptr) {
            expand_home(len, a.limit);
        } else if (type == CMP_FILENAME && c == '/' && len >= 2 && reply[0] == '$') {
            expand_var(len, a.limit);
        } else if (c == '?') {
            list_names(a, len);
        } else if (c > 0x20 && c <= 0xFF) {
            if (len < a.limit) {
                append(len, c);
            } else if (type == CMP_FILENAME) {
                ++over;
                term.beep();
            }
        }
    }
}

CmdFn getname(const char *prompt) {
    const char *name = complete(prompt, nullptr, CMP_COMMAND, NSTRING);
    return name != nullptr ? fncmatch(name) : nullptr;
}

Buffer *getcbuf(const char *prompt, const char *defval, int cflag) {
    const char *name = complete(prompt, defval, CMP_BUFFER, NBUFN);
    if (name == nullptr || *name == '\0')
        return nullptr;
    return bfind(name, cflag, 0);
}

const char *gtfilename(const char *prompt) {
    const char *defval = curbp->filename[0] != '\0' ? curbp->filename.data() : nullptr;
    return complete(prompt, defval, CMP_FILENAME, NFILEN);
}

// ---- Message-line output for prompts ----

int echochar(int c) {
    if (utf8mode && c >= 0x80) {
        // One byte of a character: the columns it completes (0 until the
        // character's last byte), the cursor moved past them.
        const int before = ttcol;
        mlshow(c, TRUE);
        record(c);
        term.flush();
        return ttcol - before;
    }
    const int w = width_of(c);
    const int col = ttcol;
    // What is recorded is what shows, but for a byte of hex digits.
    if (c == '\r') {
        for (char ch : std::string_view("<NL>")) {
            mlshow(ch, TRUE);
            record(ch);
        }
    } else {
        mlshow(c, TRUE);
        recordform(c);
    }
    // The cursor stays where it was: the caller moves it on by the width.
    ttcol = col;
    term.flush();
    return w;
}

int echostring(const char *text, int col, int limit) {
    // Nothing is written in the last column of the message line.
    if (limit > term.cols - 2)
        limit = term.cols - 2;
    // Past the limit (an earlier piece was cut there) nothing more is shown.
    if (col > limit)
        return col;
    const int n = static_cast<int>(std::strlen(text));
    for (const char *p = text; *p != '\0'; ++p) {
        const int c = static_cast<unsigned char>(*p);
        if (utf8mode && c >= 0x80) {
            // A whole character: its columns, or two per byte of hex.
            const U8Char ch = u8char(text, n, static_cast<int>(p - text));
            // Marks with no base of their own join the cell before them.
            const int w = u8mark(ch.cp) ? 0 : ch.width >= 0 ? ch.width : 2 * ch.base;
            movecursor(term.rows, col);
            if (col + w > limit) {
                echochar('$');
                return col + 1;
            }
            for (int i = 0; i < ch.len; ++i) {
                mlshow(static_cast<unsigned char>(p[i]), TRUE);
                record(static_cast<unsigned char>(p[i]));
            }
            mlshowend(TRUE);
            col = ttcol;
            p += ch.len - 1;
            continue;
        }
        if (col + width_of(c) > limit) {
            movecursor(term.rows, col);
            echochar('$');
            return col + 1;
        }
        movecursor(term.rows, col);
        col += echochar(c);
    }
    return col;
}

int mlprompt(const char *prompt, const char *dflt, int terminator) {
    if (!discmd)
        return 0;
    mlwrite("%s", prompt);
    prompt_shown();
    if (dflt != nullptr && *dflt != '\0') {
        msgput('[');
        msgcol = echostring(dflt, msgcol, 64);
        msgput(']');
    }
    char name[32];
    if (terminator == CTL_M)
        bytecopy(name, "NL", 2);
    else if (terminator == META_KEY)
        bytecopy(name, "META", 4);
    else
        cmdstr(terminator, name);
    msgput('<');
    msgputs(name);
    msgputs(">: ");
    term.flush();
    return msgcol;
}

void outstring(const char *text) {
    if (disinp)
        msgputs(text);
}

void ostring(const char *text) {
    if (discmd)
        msgputs(text);
}
