// Keyboard input: the input queue, the trie of key sequences the terminal
// entry lists for its function and cursor keys, and the one decoder of
// everything that arrives after an ESC (those sequences first, then the
// forms of xterm, VT220, rxvt and the Linux console with their modifiers,
// mouse reports and bracketed paste), turning them into extended key codes
// as the bytes arrive.
#include "terminal/term.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <sys/ioctl.h>

#include "command/bind.h"

KeySource keysource = {grabwait, grabnowait};
int esctime = 500;

std::array<KeyNode, NKEYNODES> keymap{};
int nxtkey = 0;
std::array<unsigned char, 256> keyseq{};

std::array<int, NINBUF> inbuf{};
int inbufh = 0;
int inbuft = 0;

const std::array<KeyCap, NKEYCAPS> keybind = {{
    {"bt", 0x2169}, {"k1", 0x0831}, {"k2", 0x0832}, {"k3", 0x0833},
    {"k4", 0x0834}, {"k5", 0x0835}, {"k6", 0x0836}, {"k7", 0x0837},
    {"k8", 0x0838}, {"k9", 0x0839}, {"k0", 0x0830}, {"k;", 0x0830},
    {"F1", 0x2831}, {"F2", 0x2832}, {"F3", 0x2833}, {"F4", 0x2834},
    {"F5", 0x2835}, {"F6", 0x2836}, {"F7", 0x2837}, {"F8", 0x2838},
    {"F9", 0x2839}, {"FA", 0x2830}, {"kA", 0x014F}, {"kb", 0x0148},
    {"kC", 0x014C}, {"kD", 0x0844}, {"kd", 0x084E}, {"kE", 0x014B},
    {"kF", 0x0156}, {"kH", 0x083E}, {"@7", 0x083E}, {"kh", 0x083C},
    {"kI", 0x0843}, {"kL", 0x014B}, {"kl", 0x0842}, {"kN", 0x0856},
    {"kP", 0x085A}, {"kR", 0x015A}, {"kr", 0x0846}, {"ku", 0x0850},
    {"kw", 0x0145},
}};

namespace {
// Bytes read while looking for a mouse report or a paste bracket that
// turned out to be something else; they are read again, in order, before
// the terminal.
std::array<int, 128> replay{};
int replayh = 0;
int replayt = 0;

bool pastestale = false;   // the paste paused: only text goes on with it

// Bytes kept of one sequence after its ESC: the decoder reads no more of a
// sequence, so none longer is stored in the trie either (no terminal sends
// one).
constexpr int NSEQ = 48;
}  // namespace

void keyreset() {
    keymap.fill(KeyNode{});
    nxtkey = 0;
    keyseq.fill(0);
    inbufh = inbuft = 0;
    replayh = replayt = 0;
    inpaste = pastefirst = FALSE;
    pastelen = 0;
}

// The trie, for the sequences ESC O A and ESC [ 3 ~:
//
//   ESC --child--> O --child--> A (code)
//                  |
//               sibling
//                  v
//                  [ --child--> 3 --child--> ~ (code)
//
// A node with a child is only a way through; a node without one completes a
// sequence. The two are never the same node: a sequence that a stored one
// begins, or that begins a stored one, is not added.
void addkey(const char *seq, int code) {
    if (seq == nullptr || seq[0] == '\0' || seq[1] == '\0')
        return;
    if (seq[0] == 27 && std::strlen(seq) - 1 > static_cast<std::size_t>(NSEQ))
        return;   // longer than the decoder reads after an ESC
    const auto *s = reinterpret_cast<const unsigned char *>(seq);
    KeyNode *level = nxtkey == 0 ? nullptr : &keymap[0];
    KeyNode *rest = nullptr;   // the last sibling of the level the walk ends on
    bool first = true;
    while (*s != '\0' && level != nullptr) {
        KeyNode *np = level;
        while (np->byte != *s && np->sibling != nullptr)
            np = np->sibling;
        if (np->byte != *s) {
            rest = np;
            break;
        }
        if (np->child == nullptr)
            return;   // a stored sequence completes here: it is a beginning of seq
        level = np->child;
        first = false;
        ++s;
    }
    if (*s == '\0')
        return;   // seq is a beginning of a stored sequence, or equal to one
    const auto need = static_cast<int>(std::strlen(reinterpret_cast<const char *>(s)));
    if (need > NKEYNODES - nxtkey)
        return;
    if (first)
        keyseq[*s] = 1;
    KeyNode *prev = nullptr;
    for (; *s != '\0'; ++s) {
        KeyNode *np = &keymap[nxtkey++];
        *np = KeyNode{nullptr, nullptr, *s, code};
        if (prev != nullptr)
            prev->child = np;
        else if (rest != nullptr)
            rest->sibling = np;   // else np is the first node of an empty trie
        prev = np;
    }
}

void qin(int entry) {
    if (inbuft >= NINBUF) {
        term.beep();
        return;
    }
    inbuf[inbuft++] = entry;
}

// ---- Mouse reports and bracketed paste ----

int xtermkeys = FALSE;
int mousereport = FALSE;
std::array<char, NPASTE> pastebuf{};
int pastelen = 0;
int pastefirst = FALSE;
int inpaste = FALSE;

namespace {

// Puts bytes just read back in front of those still waiting to be read
// again (they were read after those, or from the terminal after them all).
void putback(const int *bytes, int n) {
    std::array<int, 128> rest{};
    const int nrest = replayt - replayh;
    if (n <= 0 || n + nrest > static_cast<int>(replay.size()))
        return;
    std::copy(replay.begin() + replayh, replay.begin() + replayt, rest.begin());
    std::copy(bytes, bytes + n, replay.begin());
    std::copy(rest.begin(), rest.begin() + nrest, replay.begin() + n);
    replayh = 0;
    replayt = n + nrest;
}

void unread(int c) {
    if (c >= 0)
        putback(&c, 1);
}

int readwait() {
    if (replayh < replayt) {
        const int c = replay[static_cast<std::size_t>(replayh++)];
        if (replayh >= replayt)
            replayh = replayt = 0;
        return c;
    }
    return keysource.wait();
}

int readnowait() {
    if (replayh < replayt)
        return readwait();
    return keysource.nowait();
}

// After an ESC: reads bytes while they begin one of the sequences, until
// one is complete (its index), a byte begins none of them (-1; it is the
// last in got) or nothing comes in time (-2). got holds what was read.
constexpr int SEQ_NONE = -1;
constexpr int SEQ_PAUSE = -2;
int matchseq(std::span<const std::string_view> seqs, std::array<int, 8> &got, int &ngot) {
    for (;;) {
        const int c = readnowait();
        if (c < 0)
            return SEQ_PAUSE;
        got[static_cast<std::size_t>(ngot++)] = c;
        bool begins = false;
        for (std::size_t i = 0; i < seqs.size(); ++i) {
            const std::string_view seq = seqs[i];
            if (static_cast<std::size_t>(ngot) > seq.size())
                continue;
            bool same = true;
            for (int k = 0; k < ngot && same; ++k)
                same = got[static_cast<std::size_t>(k)] == static_cast<unsigned char>(seq[static_cast<std::size_t>(k)]);
            if (same && static_cast<std::size_t>(ngot) == seq.size())
                return static_cast<int>(i);
            begins = begins || same;
        }
        if (!begins)
            return SEQ_NONE;
    }
}

constexpr std::string_view pasteend[] = {"[201~"};

bool pastetext(int c) { return c >= 0x20 ? c != 0x7F : c == '\t' || c == '\r' || c == '\n'; }

void pasteadd(int c) {
    if (c != 0)   // a NUL would end the line's text for too many readers
        pastebuf[static_cast<std::size_t>(pastelen++)] = static_cast<char>(c);
}

// Reads pasted text up to the closing bracket, a full piece, or half a
// second without input; queues it as KPASTE. After such a pause the paste
// goes on only while text comes: the first other byte ends it and is read
// again as a key.
void pastepiece(bool resume);

// The pause that ends a piece of paste stays half a second however short
// "$esctime" is: over a slow link a paste comes in bursts farther apart
// than the bytes of one key.
constexpr int PASTEWAIT = 500;
void readpaste(bool resume) {
    const int keywait = esctime;
    esctime = std::max(esctime, PASTEWAIT);
    pastepiece(resume);
    esctime = keywait;
}

void pastepiece(bool resume) {
    pastelen = 0;
    int c;
    if (resume && pastestale) {
        c = readwait();
        if (!pastetext(c) && c != 27) {
            inpaste = FALSE;
            unread(c);
            return;
        }
    } else {
        c = readnowait();
    }
    for (;;) {
        if (c < 0) {
            pastestale = true;
            break;
        }
        if (c == 27) {
            std::array<int, 8> got{};
            int ngot = 0;
            const int seq = matchseq(pasteend, got, ngot);
            if (seq == 0) {
                inpaste = FALSE;
                break;
            }
            if (pastestale) {
                inpaste = FALSE;
                putback(got.data(), ngot);
                unread(27);
                break;
            }
            if (seq == SEQ_PAUSE) {
                // A pause after an ESC: it may begin the closing bracket
                // or a key; it is looked at again once input comes.
                putback(got.data(), ngot);
                unread(27);
                pastestale = true;
                break;
            }
            // Text: the ESC and what matched; the byte that did not match
            // is looked at again (it may begin the closing bracket).
            if (seq == SEQ_NONE)
                putback(&got[static_cast<std::size_t>(--ngot)], 1);
            pasteadd(27);
            for (int i = 0; i < ngot; ++i)
                pasteadd(got[static_cast<std::size_t>(i)]);
        } else if (pastestale && !pastetext(c)) {
            inpaste = FALSE;
            unread(c);
            break;
        } else {
            pasteadd(c);
        }
        // After a pause, what is typed shows as it comes.
        if (pastelen >= NPASTE - 8 || (pastestale && typahead() == 0))
            break;
        c = readnowait();
    }
    if (pastelen > 0)
        qin(KPASTE);
}

// ---- Everything after ESC ----
//
// A sequence is read by the grammar terminals follow (ECMA-48): CSI is
// ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and one
// final byte 0x40-0x7E; SS3 is ESC O, digits (an old form of the modifier)
// and one final byte. Two shapes outside that grammar are read by their own
// length: the Linux console's function keys ESC [ [ A to E, and the X10
// mouse report ESC [ M with three bytes. So a whole sequence is known to
// have ended even when nothing is known about it, and it is dropped whole:
// none of its bytes becomes text. Any other byte after ESC begins no
// sequence: the ESC is the meta prefix and the byte a key of its own.

constexpr int SEQ_QUIET = 0;    // dropped without a sound: a report, not a key
constexpr int SEQ_BEEP = -1;    // dropped with a beep: a key with no code

enum class Shape { more, none, broken, done };
struct SeqShape {
    Shape shape;
    int len;   // done: the sequence's length; broken: where it broke
};

bool paramb(int c) { return c >= 0x30 && c <= 0x3F; }
bool interb(int c) { return c >= 0x20 && c <= 0x2F; }
bool finalb(int c) { return c >= 0x40 && c <= 0x7E; }

// The shape of the n bytes read after an ESC: a beginning (more), a byte
// that begins no sequence (none), a byte at len that can not go on with the
// bytes before it (broken: a control character, a byte above 0x7E), or a
// complete sequence of len bytes.
SeqShape seqshape(const int *b, int n) {
    if (n == 0)
        return {Shape::more, 0};
    if (b[0] == 'O') {
        for (int i = 1; i < n; ++i) {
            if (finalb(b[i]))
                return {Shape::done, i + 1};
            if ((b[i] < '0' || b[i] > '9') && b[i] != ';')
                return {Shape::broken, i};
        }
        return {Shape::more, 0};
    }
    if (b[0] != '[')
        return {Shape::none, 0};
    if (n >= 2 && b[1] == '[') {
        if (n == 2)
            return {Shape::more, 0};
        return finalb(b[2]) ? SeqShape{Shape::done, 3} : SeqShape{Shape::broken, 2};
    }
    if (n >= 2 && b[1] == 'M') {
        for (int i = 2; i < n && i < 5; ++i)
            if (b[i] < 0x20)
                return {Shape::broken, i};
        return n >= 5 ? SeqShape{Shape::done, 5} : SeqShape{Shape::more, 0};
    }
    for (int i = 1; i < n; ++i) {
        const int c = b[i];
        if (finalb(c))
            return {Shape::done, i + 1};
        // rxvt ends its shifted editing keys with "$", an intermediate
        // byte: ESC [ 2 $ is shift-Insert.
        if (c == '$' && i > 1 && b[1] < 0x3C && b[i - 1] >= '0' && b[i - 1] <= '9')
            return {Shape::done, i + 1};
        if (!paramb(c) && !interb(c))
            return {Shape::broken, i};
    }
    return {Shape::more, 0};
}

// A CSI or SS3 sequence taken apart.
struct Seq {
    int marker = 0;              // a private marker "<", "=", ">" or "?" first
    std::array<int, 4> p{};      // the parameters; -1 where none was given
    int np = 0;                  // parameters seen (a fifth and more are bad)
    bool bad = false;            // too many digits or parameters, or out of order
    int inter = 0;               // the last intermediate byte
    int final = 0;
};

Seq parseseq(const int *b, int len) {
    Seq s;
    s.p.fill(-1);
    s.final = b[len - 1];
    int i = 1;
    if (i < len - 1 && b[i] >= 0x3C && b[i] <= 0x3F)
        s.marker = b[i++];
    int k = 0;
    int digits = 0;
    bool sub = false;   // in a sub-parameter (after ":"), which is skipped
    for (; i < len - 1; ++i) {
        const int c = b[i];
        if (interb(c)) {
            s.inter = c;
            continue;
        }
        if (s.inter != 0 || (c >= 0x3C && c <= 0x3F)) {
            s.bad = true;
        } else if (c == ';') {
            ++k;
            digits = 0;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (!sub && k < 4) {
            if (++digits > 5)
                s.bad = true;
            else
                s.p[static_cast<std::size_t>(k)] = std::max(0, s.p[static_cast<std::size_t>(k)]) * 10 + (c - '0');
        }
        s.np = k + 1;
    }
    if (k >= 4)
        s.bad = true;
    if (s.final == '$')   // rxvt's shift form (see seqshape)
        s.inter = 0;
    return s;
}

// The flags of an xterm modifier parameter: 1 + 1 for shift, 2 for alt,
// 4 for control, 8 for meta (as alt).
int modflags(int m) {
    const int bits = m > 1 ? m - 1 : 0;
    int flags = 0;
    if (bits & 1)
        flags |= KSHIFT;
    if (bits & (2 | 8))
        flags |= KALT;
    if (bits & 4)
        flags |= KCONTROL;
    return flags;
}

// The key letters of the cursor keys and F1 to F4 by final byte.
int fnletter(int final) {
    constexpr std::string_view finals = "ABCDHFPQRS";
    constexpr std::string_view keys = "PNFB<>1234";
    const std::size_t at = finals.find(static_cast<char>(final));
    return at == std::string_view::npos ? 0 : keys[at];
}

// The editing and function keys of the VT220 form ESC [ n ~.
struct TildeKey {
    int n;
    int code;
};
constexpr TildeKey tildekeys[] = {
    {1, 0x083C},  {2, 0x0843},  {3, 0x0844},  {4, 0x083E},  {5, 0x085A},  {6, 0x0856},
    {7, 0x083C},  {8, 0x083E},  {11, 0x0831}, {12, 0x0832}, {13, 0x0833}, {14, 0x0834},
    {15, 0x0835}, {17, 0x0836}, {18, 0x0837}, {19, 0x0838}, {20, 0x0839}, {21, 0x0830},
    {23, 0x2831}, {24, 0x2832}, {25, 0x2833}, {26, 0x2834}, {28, 0x2835}, {29, 0x2836},
    {31, 0x2837}, {32, 0x2838}, {33, 0x2839}, {34, 0x2830},
};
static_assert(std::ranges::is_sorted(tildekeys, {}, &TildeKey::n));

int tildekey(int n) {
    for (const TildeKey &k : tildekeys)
        if (k.n == n)
            return k.code;
    return 0;
}

// A character key reported with its modifiers (CSI code ; mod u, and
// xterm's modifyOtherKeys form CSI 27 ; mod ; code ~): control and alt
// give ^ and A- codes (A-S is alt-s), shift alone the character typed.
int charkey(int ch, int m) {
    if (ch < 0 || ch > 0x7E)
        return ch == 0x7F ? (0x013F | modflags(m)) : SEQ_BEEP;
    const int flags = modflags(m);
    const int up = ch >= 'a' && ch <= 'z' ? ch - 0x20 : ch;
    int key;
    if (ch == 0 || ((ch == ' ' || ch == '@') && (flags & KCONTROL)))
        key = 0x0120;   // ^@, as a typed NUL gives it
    else if (ch == '\t' && (flags & KSHIFT))
        return 0x2169 | (flags & ~KSHIFT);   // back-tab, as the "bt" string gives it
    else if (ch < 0x20)
        key = KCONTROL | (ch ^ 0x40);
    else if (flags & KCONTROL)
        key = KCONTROL | up;
    else if (flags & KALT)
        key = up;
    else
        return (flags & KSHIFT) ? up : ch;
    return key | flags;   // shift stays with another modifier
}

// The mouse code of a report's button value b (as SGR reports it; the
// other forms less 32), or 0: presses and releases MSa to MSf, a move with
// a button held MSm, the wheel MSw (up) and MSx (down), with S-, M- and ^
// for shift, meta and control.
int mousecode(int b, bool release) {
    int code = KMOUSE;
    if (b & 4)
        code |= KSHIFT;
    if (b & 8)
        code |= KMETA;
    if (b & 16)
        code |= KCONTROL;
    if (b & 128)
        return 0;   // buttons 8 to 11
    if (b & 64) {
        if (release)
            return 0;
        const int button = b & 3;
        return button == 0 ? code | MOUSE_WHEELUP : button == 1 ? code | MOUSE_WHEELDOWN : 0;
    }
    if (b & 32)
        return code | 'm';
    constexpr char press[] = {'a', 'c', 'e'};
    const int button = b & 3;
    if (button == 3)
        return 0;   // a release that does not say which button
    return code | (press[button] + (release ? 1 : 0));
}

// Queues a mouse report at column x, row y (from 1) as the coded key 0,
// flags, column, row, character. A button that runs no command is dropped;
// the wheel is queued bound or not (unbound, it scrolls the window).
void mousekey(int b, int x, int y, bool release) {
    if (!mousereport)
        return;
    const int lines = ttlines > 0 ? ttlines : term.maxrows + 1;
    if (b < 0 || x < 1 || y < 1 || x > term.maxcols || y > lines)
        return;
    const int code = mousecode(b, release);
    if (code == 0)
        return;
    const int letter = code & 0xFF;
    if (letter != MOUSE_WHEELUP && letter != MOUSE_WHEELDOWN && getbind(code) == nullptr)
        return;
    qin(0);
    qin(code >> 8);
    qin(x - 1);
    qin(y - 1);
    qin(letter);
}

int csikey(const Seq &s) {
    const int p0 = s.p[0];
    const int p1 = s.p[1];
    if (s.marker == '<' && (s.final == 'M' || s.final == 'm') && s.np == 3 && !s.bad && s.inter == 0) {
        mousekey(p0, p1, s.p[2], s.final == 'm');
        return SEQ_QUIET;
    }
    if (s.marker != 0)
        return SEQ_QUIET;   // answers to questions the editor never asks
    if (s.bad || s.inter != 0)
        return SEQ_BEEP;
    switch (s.final) {
    case 'R':
        if (p0 > 1)
            return SEQ_QUIET;   // a cursor position report, not shift-F3
        [[fallthrough]];
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'P': case 'Q': case 'S':
        return KFUNC | fnletter(s.final) | modflags(p1);
    case 'a': case 'b': case 'c': case 'd':   // rxvt's shifted cursor keys
        return KFUNC | KSHIFT | fnletter(s.final - 0x20);
    case 'Z':
        return 0x2169 | modflags(p1);   // back-tab, S-^I
    case 'u':
        return charkey(p0, p1);
    case 'I': case 'O':
        return SEQ_QUIET;   // focus in and out
    case 'M':
        if (s.np == 3) {    // urxvt's report: button + 32 ; x ; y M
            mousekey(p0 - 32, p1, s.p[2], false);
            return SEQ_QUIET;
        }
        return SEQ_BEEP;
    case '~': case '^': case '@': case '$': {
        if (s.final == '~' && p0 == 27)
            return charkey(s.p[2], p1);
        if (p0 == 200 || p0 == 201)
            return SEQ_QUIET;   // a paste bracket the caller did not take
        const int code = tildekey(p0);
        if (code == 0)
            return SEQ_BEEP;
        // rxvt says control with "^", shift with "$", both with "@".
        constexpr std::string_view finals = "~^$@";
        constexpr int flags[] = {0, KCONTROL, KSHIFT, KCONTROL | KSHIFT};
        return code | modflags(p1) | flags[finals.find(static_cast<char>(s.final))];
    }
    default:
        return SEQ_BEEP;
    }
}

int ss3key(const Seq &s) {
    if (s.bad || s.marker != 0)
        return SEQ_BEEP;
    const int mods = s.np >= 2 ? s.p[1] : s.p[0];   // ESC O 5 C, ESC O 1 ; 5 C
    if (const int letter = fnletter(s.final); letter != 0)
        return KFUNC | letter | modflags(mods);
    if (s.final == 'M')
        return 0x014D | modflags(mods);   // Enter of the keypad: ^M
    if (s.final >= 'a' && s.final <= 'd')   // rxvt's cursor keys with control
        return KFUNC | KCONTROL | fnletter(s.final - 0x20);
    return SEQ_BEEP;   // the other keys of the keypad
}

// Decodes a complete sequence of len bytes after its ESC.
void seqkey(const int *b, int len) {
    int key;
    if (b[0] == '[' && b[1] == '[') {
        key = b[2] >= 'A' && b[2] <= 'E' ? KFUNC | ('1' + b[2] - 'A') : SEQ_BEEP;
    } else if (b[0] == '[' && b[1] == 'M') {
        mousekey(b[2] - 32, b[3] - 32, b[4] - 32, (b[2] & 3) == 3);
        key = SEQ_QUIET;
    } else {
        const Seq s = parseseq(b, len);
        if (b[0] == '[' && s.final == '~' && s.p[0] == 200 && s.np == 1 && xtermkeys) {
            inpaste = TRUE;
            pastefirst = TRUE;
            pastestale = false;
            readpaste(false);
            return;
        }
        key = b[0] == 'O' ? ss3key(s) : csikey(s);
    }
    if (key > 0)
        qin(key);
    else if (key == SEQ_BEEP)
        term.beep();
}

// Drops the n bytes of a sequence cut short: silently when it was a report.
void dropseq(const int *b, int n) {
    const bool report = n >= 2 && b[0] == '[' && (b[1] == 'M' || (b[1] >= 0x3C && b[1] <= 0x3F));
    if (!report)
        term.beep();
}

// A sequence longer than can be kept is read to its final byte.
void skipseq() {
    for (;;) {
        const int c = readnowait();
        if (c < 0 || finalb(c))
            return;
        if (!paramb(c) && !interb(c)) {
            unread(c);
            return;
        }
    }
}

// The trie's level after ESC, or none.
const KeyNode *afteresc() {
    if (nxtkey == 0 || !keyseq[27])
        return nullptr;
    for (const KeyNode *np = &keymap[0]; np != nullptr; np = np->sibling)
        if (np->byte == 27)
            return np->child;
    return nullptr;
}

// After an ESC: one wait for each byte that may go on with it. The
// sequences of the terminal's key table come first, as they are stored;
// what they do not hold is read by its shape. Bytes read beyond the
// sequence are read again as keys.
void escape() {
    std::array<int, NSEQ> got{};
    int n = 0;
    const KeyNode *level = afteresc();
    SeqShape sh{};
    for (;;) {
        sh = seqshape(got.data(), n);
        if ((sh.shape != Shape::more && level == nullptr) || n == NSEQ)
            break;
        const int c = readnowait();
        if (c < 0)
            break;
        got[static_cast<std::size_t>(n++)] = c;
        if (level != nullptr) {
            const KeyNode *np = level;
            while (np != nullptr && np->byte != c)
                np = np->sibling;
            if (np != nullptr && np->child == nullptr) {
                qin(np->code);
                return;
            }
            level = np != nullptr ? np->child : nullptr;
        }
    }
    const int *b = got.data();
    switch (sh.shape) {
    case Shape::done:
        putback(b + sh.len, n - sh.len);
        seqkey(b, sh.len);
        return;
    case Shape::broken:
        if (sh.len > 1) {
            dropseq(b, sh.len);
            putback(b + sh.len, n - sh.len);
            return;
        }
        break;   // only ESC [ or ESC O came: as typed
    case Shape::more:
        if (n == NSEQ) {
            skipseq();
            dropseq(b, n);
            return;
        }
        if (n > 1) {   // cut short by a pause
            dropseq(b, n);
            return;
        }
        break;
    case Shape::none:
        break;
    }
    // The meta prefix, then what came after it as keys of their own.
    qin(27);
    putback(b, n);
}
}  // namespace

void cook() {
    if (inpaste) {
        pastefirst = FALSE;
        readpaste(true);
        if (inbuft > 0)
            return;
    }
    int c = readwait();
    if (c == 27) {
        escape();
        return;
    }
    qin(c);
    if (!keyseq[c & 0xFF]) {
        if (c == 0) {
            qin(1);
            qin(32);
        }
        return;
    }
    const KeyNode *level = &keymap[0];
    for (;;) {
        const KeyNode *np = level;
        while (np != nullptr && np->byte != c)
            np = np->sibling;
        if (np == nullptr)
            return;
        if (np->child == nullptr) {
            inbufh = inbuft = 0;
            qin(np->code);
            return;
        }
        level = np->child;
        c = readnowait();
        if (c < 0)
            return;
        qin(c);
        if (c == 0) {
            // No stored sequence holds a NUL, so the wait ends here; the
            // NUL is the key control-space like a NUL typed on its own.
            qin(1);
            qin(32);
            return;
        }
    }
}

int ttgetc() {
    mousesync();
    ttflush();
    while (inbufh >= inbuft)
        cook();
    const int c = inbuf[inbufh++];
    if (inbufh >= inbuft)
        inbufh = inbuft = 0;
    return c;
}

int typahead() {
    if (inbufh < inbuft || replayh < replayt)
        return TRUE;
    // Bytes read ahead count as waiting; only when there are none is the
    // terminal asked (a paste then costs no request per key).
    const int ahead = static_cast<int>(ttpending());
    if (ahead > 0)
        return ahead;
    int n = 0;
    if (!ttisraw() || ioctl(0, FIONREAD, &n) < 0)
        return 0;
    return n;
}
