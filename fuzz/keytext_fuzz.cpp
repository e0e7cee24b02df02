// The key-text parser of "bind-to-key" and its inverse over arbitrary text:
// never a crash, and a code that prints as text reads back as the same code.
// The one exception is an empty key after the prefixes: it reads as a raw NUL,
// a code no key produces, whose printed form is that of control-@.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command/bind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    const int code = stock(text.c_str());
    char out[NSTRING];
    cmdstr(code, out);
    if ((code & 0x01FF) != 0x0140 && stock(out) != code)
        std::abort();
    return 0;
}
