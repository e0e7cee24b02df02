// The palette commands over arbitrary text, one command a line (a line's
// first byte picks "KEYMAP " when even, "CLRMAP " when odd): never a crash;
// the key-sequence trie stays a tree of nodes in use, without two siblings
// for one byte, every first byte of a sequence marked; every sequence the
// trie holds decodes to its code and nothing else, a sequence just added
// to the code its key text names; a colour string given lands in its slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/bind.h"
#include "headless.h"
#include "terminal/term.h"

namespace {

std::string feedbytes;
std::size_t feedat = 0;

int feed_wait() { return feedat < feedbytes.size() ? static_cast<unsigned char>(feedbytes[feedat++]) : 'Z'; }
int feed_nowait() { return feedat < feedbytes.size() ? static_cast<unsigned char>(feedbytes[feedat++]) : -1; }

struct Seq {
    std::string bytes;
    int code;
};

// Walks the trie from level, checking its shape, and collects its sequences.
void walk(const KeyNode *level, std::string prefix, std::vector<Seq> &seqs, int &visited) {
    for (const KeyNode *np = level; np != nullptr; np = np->sibling) {
        if (np < &keymap[0] || np >= &keymap[0] + nxtkey || ++visited > nxtkey)
            std::abort();
        int width = 0;
        for (const KeyNode *other = np->sibling; other != nullptr; other = other->sibling)
            if (other->byte == np->byte || ++width > NKEYNODES)
                std::abort();
        if (np->byte == 0)
            std::abort();
        std::string seq = prefix + static_cast<char>(np->byte);
        if (np->child == nullptr)
            seqs.push_back(Seq{seq, np->code});
        else
            walk(np->child, seq, seqs, visited);
    }
}

int decode(const std::string &bytes) {
    feedbytes = bytes;
    feedat = 0;
    inbufh = inbuft = 0;
    cook();
    if (inbuft != 1 || feedat != bytes.size())
        return -1;
    const int code = inbuf[0];
    inbufh = inbuft = 0;
    return code;
}

void check(const std::string *added, int code) {
    std::vector<Seq> seqs;
    int visited = 0;
    if (nxtkey < 0 || nxtkey > NKEYNODES)
        std::abort();
    if (nxtkey > 0)
        walk(&keymap[0], "", seqs, visited);
    if (visited != nxtkey)
        std::abort();   // a node in use that no sequence reaches
    for (const Seq &s : seqs) {
        if (s.bytes.size() < 2 || !keyseq[static_cast<unsigned char>(s.bytes[0])])
            std::abort();
        if (decode(s.bytes) != s.code)
            std::abort();
    }
    if (added != nullptr && decode(*added) != code)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool started = false;
    if (!started) {
        headless::start_editor();
        started = true;
    }
    keyreset();
    keysource = KeySource{feed_wait, feed_nowait};
    xtermkeys = FALSE;
    const std::string all(reinterpret_cast<const char *>(data), size);
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        const bool keymap_cmd = (static_cast<unsigned char>(line[0]) & 1) == 0;
        line = (keymap_cmd ? "KEYMAP " : "CLRMAP ") + line.substr(1);
        const std::string command = line.substr(0, line.find('\0'));
        const int before = nxtkey;
        const int s = spal(command.c_str());
        if (s != 0 && s != 1)
            std::abort();
        // What the command names, read the way the command reads it.
        std::string args = command.substr(7, 255);
        const std::size_t space = args.find(' ');
        const bool wellformed = space != std::string::npos && space + 1 < args.size();
        if ((!wellformed && s != 1) || (keymap_cmd && wellformed && s != 0))
            std::abort();
        if (keymap_cmd && wellformed && nxtkey != before) {
            const std::string seq = args.substr(space + 1);
            check(&seq, stock(args.substr(0, space).c_str()));
        } else {
            check(nullptr, 0);
        }
        if (!keymap_cmd && wellformed && s == 0) {
            const std::string word = args.substr(0, space);
            const long n = std::strtol(word.c_str(), nullptr, 10);
            if (n < 0 || n > 15)
                std::abort();
            const char *v = capbind[static_cast<std::size_t>(8 + n)].value;
            if (v != nullptr && args.substr(space + 1) != v)
                std::abort();
        }
    }
    keysource = KeySource{grabwait, grabnowait};
    keyreset();
    return 0;
}
