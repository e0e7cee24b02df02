// Keyboard input: the input queue, the trie of key sequences the terminal
// sends for its function and cursor keys, and the translation of those
// sequences into extended key codes as the bytes arrive.
#include "terminal/term.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <sys/ioctl.h>

#include "command/bind.h"

KeySource keysource = {grabwait, grabnowait};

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
std::array<int, 32> replay{};
int replayh = 0;
int replayt = 0;

bool pastestale = false;   // the paste paused: only text goes on with it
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
    std::array<int, 32> rest{};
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

constexpr std::string_view xtermseqs[] = {"[<", "[200~", "[201~"};
constexpr std::string_view pasteend[] = {"[201~"};

// A number of a mouse report, at most 5 digits; the byte after it goes
// into *next. -1 when there is no number.
int reportnumber(int *next) {
    int n = 0;
    int digits = 0;
    int c = readnowait();
    for (; c >= '0' && c <= '9'; c = readnowait())
        if (++digits <= 5)
            n = n * 10 + (c - '0');
    *next = c;
    return digits == 0 || digits > 5 ? -1 : n;
}

// The mouse code of a report's button byte b and final byte, or 0.
int mousecode(int b, int final) {
    int code = KMOUSE;
    if (b & 4)
        code |= KSHIFT;
    if (b & 8)
        code |= KMETA;
    if (b & 16)
        code |= KCONTROL;
    if (b & 64)
        return 0;   // the wheel: nothing to do with it yet
    if (b & 32)
        return code | 'm';
    constexpr char press[] = {'a', 'c', 'e'};
    const int button = b & 3;
    if (button == 3)
        return 0;   // a release that does not say which button
    return code | (press[button] + (final == 'm' ? 1 : 0));
}

// After ESC [ <: b ; x ; y and M or m. A malformed report is dropped up to
// the byte that shows it (a control character there is read again as a
// key).
void sgrmouse() {
    int sep = 0;
    const int b = reportnumber(&sep);
    int x = -1;
    int y = -1;
    if (b >= 0 && sep == ';')
        x = reportnumber(&sep);
    if (x >= 0 && sep == ';')
        y = reportnumber(&sep);
    if (y < 0 || (sep != 'M' && sep != 'm')) {
        // The rest of the sequence goes up to its final byte; a control
        // character or a pause ends it early.
        while (sep >= 0x20 && sep < 0x40)
            sep = readnowait();
        if (sep >= 0 && (sep < 0x20 || sep == 0x7F))
            unread(sep);
        return;
    }
    const int lines = ttlines > 0 ? ttlines : term.maxrows + 1;
    if (x < 1 || y < 1 || x > term.maxcols || y > lines)
        return;
    const int code = mousecode(b, sep);
    if (code == 0 || getbind(code) == nullptr)
        return;
    qin(0);
    qin(code >> 8);
    qin(x - 1);
    qin(y - 1);
    qin(code & 0xFF);
}

bool pastetext(int c) { return c >= 0x20 ? c != 0x7F : c == '\t' || c == '\r' || c == '\n'; }

void pasteadd(int c) {
    if (c != 0)   // a NUL would end the line's text for too many readers
        pastebuf[static_cast<std::size_t>(pastelen++)] = static_cast<char>(c);
}

// Reads pasted text up to the closing bracket, a full piece, or half a
// second without input; queues it as KPASTE. After such a pause the paste
// goes on only while text comes: the first other byte ends it and is read
// again as a key.
void readpaste(bool resume) {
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

// After ESC: a mouse report or a paste bracket is decoded and true
// returned; anything else is left to be read again.
bool xtermseq() {
    std::array<int, 8> got{};
    int ngot = 0;
    switch (matchseq(xtermseqs, got, ngot)) {
    case 0:
        if (!mousereport)
            break;
        sgrmouse();
        return true;
    case 1:
        inpaste = TRUE;
        pastefirst = TRUE;
        pastestale = false;
        readpaste(false);
        return true;
    case 2:
        return true;   // the end of a paste that already ended
    default:
        break;
    }
    putback(got.data(), ngot);
    return false;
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
    if (c == 27 && xtermkeys && xtermseq())
        return;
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
