// Terminal input with mouse reporting and bracketed paste on, over arbitrary
// bytes (0xFF stands for a pause longer than the sequence timeout; the
// first byte's low bit says whether mouse reporting is on, its next bit
// whether the function keys of an xterm are in the sequence map): never a
// crash, every coded mouse key is a mouse code at a place on the terminal,
// a paste piece never holds the closing bracket or a NUL, every key code
// carries only the flags a terminal key can have (control, function,
// shift, alt) and prints as text that reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "command/bind.h"
#include "headless.h"
#include "terminal/term.h"

namespace {

// Sequences an xterm sends for its keys, some sharing long beginnings.
struct FnKey {
    const char *seq;
    int code;
};
constexpr FnKey fnkeys[] = {
    {"\x1bOA", 0x0850}, {"\x1bOB", 0x084E}, {"\x1bOC", 0x0846}, {"\x1bOD", 0x0842},
    {"\x1b[A", 0x0850}, {"\x1b[B", 0x084E}, {"\x1b[3~", 0x0844}, {"\x1b[2~", 0x0843},
    {"\x1b[5~", 0x085A}, {"\x1b[6~", 0x0856}, {"\x1bOP", 0x0831}, {"\x1b[15~", 0x0835},
    {"\x1b[17~", 0x0836}, {"\x1b[1;5C", 0x2846}, {"\x1b[1;2A", 0x2850}, {"\x1b[Z", 0x2169},
};
bool fnloaded = false;

// A code the decoder may hand out as one entry.
bool keycode(int c) {
    constexpr int flags = KCONTROL | KFUNC | KSHIFT | KALT;
    return (c & ~0xFF & ~flags) == 0;
}

const std::uint8_t *in = nullptr;
std::size_t left = 0;
bool overrun = false;
bool has_nul = false;   // dropped NULs may join text into a bracket's shape

int fake_wait() {
    while (left > 0 && *in == 0xFF) {
        ++in;
        --left;
    }
    if (left == 0) {
        overrun = true;
        return 'Z';
    }
    --left;
    return *in++;
}

int fake_nowait() {
    if (left == 0)
        return -1;
    --left;
    const int b = *in++;
    return b == 0xFF ? -1 : b;
}

void check_entries() {
    for (int i = inbufh; i < inbuft; ++i) {
        const int c = inbuf[static_cast<std::size_t>(i)];
        if (c == KPASTE) {
            const std::string piece(pastebuf.data(), static_cast<std::size_t>(pastelen));
            if (pastelen <= 0 || pastelen > NPASTE || piece.find('\0') != std::string::npos)
                std::abort();
            if (!has_nul && piece.find("\x1b[201~") != std::string::npos)
                std::abort();
            continue;
        }
        if (c > 255) {
            char text[NSTRING];
            cmdstr(c, text);
            if (!keycode(c) || stock(text) != c)
                std::abort();
            continue;
        }
        if (c < 0)
            std::abort();
        if (c != 0 || i + 1 >= inbuft)
            continue;
        const int flags = inbuf[static_cast<std::size_t>(i + 1)];
        if (flags == 1)
            continue;   // a typed NUL: 0, 1, 32
        if ((flags & (KMOUSE >> 8)) == 0 || i + 4 >= inbuft)
            std::abort();
        const int x = inbuf[static_cast<std::size_t>(i + 2)];
        const int y = inbuf[static_cast<std::size_t>(i + 3)];
        if (x < 0 || x >= term.maxcols || y < 0 || y >= ttlines)
            std::abort();
        i += 4;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool started = false;
    if (!started) {
        headless::start_editor();
        started = true;
    }
    if (size == 0)
        return 0;
    keyreset();
    fnloaded = (data[0] & 2) != 0;
    if (fnloaded)
        for (const FnKey &k : fnkeys)
            addkey(k.seq, k.code);
    keysource = KeySource{fake_wait, fake_nowait};
    xtermkeys = TRUE;
    mousereport = (data[0] & 1) ? TRUE : FALSE;
    ttlines = 24;
    term.maxcols = 80;
    in = data + 1;
    left = size - 1;
    overrun = false;
    has_nul = std::string_view(reinterpret_cast<const char *>(in), left).find('\0') !=
              std::string_view::npos;
    for (int rounds = 0; rounds < 100000 && !overrun; ++rounds) {
        bool more = typahead() != 0;
        for (std::size_t i = 0; i < left && !more; ++i)
            more = in[i] != 0xFF;
        if (!more)
            break;
        cook();
        check_entries();
        inbufh = inbuft = 0;
    }
    keysource = KeySource{grabwait, grabnowait};
    keyreset();
    return 0;
}
