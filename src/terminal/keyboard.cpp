// Keyboard input: the input queue, the trie of key sequences the terminal
// sends for its function and cursor keys, and the translation of those
// sequences into extended key codes as the bytes arrive.
#include "terminal/term.h"

#include <cstring>
#include <sys/ioctl.h>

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

void keyreset() {
    keymap.fill(KeyNode{});
    nxtkey = 0;
    keyseq.fill(0);
    inbufh = inbuft = 0;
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

void cook() {
    int c = keysource.wait();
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
        c = keysource.nowait();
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
    ttflush();
    while (inbufh >= inbuft)
        cook();
    const int c = inbuf[inbufh++];
    if (inbufh >= inbuft)
        inbufh = inbuft = 0;
    return c;
}

int typahead() {
    if (inbufh < inbuft)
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
