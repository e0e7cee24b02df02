// The key-text parser of "bind-to-key" and its inverse over arbitrary text:
// never a crash, and a code that prints as text reads back as the same code.
// The one exception is an empty key after the prefixes ("", "M-", "^XFN"):
// it reads as a raw NUL, a code no key produces, whose printed form is that
// of control-@. Every other text must give back its code, and the exception
// is told from the text itself, not from the code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/bind.h"

namespace {

// Whether nothing is left of text after its prefixes, taken as a key text
// reads them: each of "^X", "A-", "S-", "MS", "M-", "FN" at most once, in
// that order, "^X" only when something follows it.
bool prefixes_only(const char *s) {
    const char *const prefixes[] = {"^X", "A-", "S-", "MS", "M-", "FN"};
    for (const char *p : prefixes)
        if (s[0] == p[0] && s[1] == p[1] && (std::strcmp(p, "^X") != 0 || s[2] != '\0'))
            s += 2;
    return s[0] == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    const int code = stock(text.c_str());
    char out[NSTRING];
    cmdstr(code, out);
    if (prefixes_only(text.c_str())) {
        // The raw NUL: control and "@" after the prefixes' flags.
        if ((code & 0x1FF) != (KCONTROL | '@'))
            std::abort();
        return 0;
    }
    if (stock(out) != code)
        std::abort();
    return 0;
}
