// UTF-8 text: decoding one character, its width, stepping over whole
// characters, and the case changes that keep the text's length.
#include "text/utf8.h"

#include <array>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

#include "display/display.h"

int utf8mode = FALSE;

namespace {

// The widths of the first 65536 code points as the locale gives them, each
// found once: width + 2, or 0 while not yet known. Forgotten when the mode
// is set again (the locale may have changed).
std::array<signed char, 65536> widths{};

int libwidth(int32_t cp) {
    const int w = wcwidth(static_cast<wchar_t>(cp));
    return w < 0 ? -1 : w > 2 ? 2 : w;
}

}  // namespace

int utf8init() {
    widths.fill(0);
    const char *set = nl_langinfo(CODESET);
    utf8mode = set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0)
                   ? TRUE
                   : FALSE;
    return utf8mode;
}

int getutf8() { return utf8mode; }

int setutf8(int on) {
    widths.fill(0);
    utf8mode = on ? TRUE : FALSE;
    // The cells on the terminal were drawn under the other rule.
    sgarbf = TRUE;
    upwind();
    return TRUE;
}

namespace {

bool cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int u8decode(const char *s, int n, int32_t *cp) {
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    const unsigned char b = u[0];
    *cp = U8_INVALID;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int len;
    int32_t v;
    int32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07, least = 0x10000;
    } else {
        return 1;
    }
    if (n < len)
        return 1;
    for (int i = 1; i < len; ++i) {
        if (!cont(u[i]))
            return 1;
        v = (v << 6) | (u[i] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 1;
    *cp = v;
    return len;
}

int u8encode(int32_t cp, char *out) {
    auto *u = reinterpret_cast<unsigned char *>(out);
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (cp < 0x80) {
        u[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        u[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        u[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        u[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        u[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        u[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    u[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    u[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    u[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    u[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

int u8width(int32_t cp) {
    // Controls have no printable form whatever the locale says: a C1 code
    // point written out is a control to the terminal.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
        return -1;
    // The common ranges need no call: printable ASCII, Latin-1 and the Latin
    // extensions before the combining marks, CJK ideographs, Hangul.
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp < 0x300))
        return 1;
    if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3))
        return 2;
    if (cp < static_cast<int32_t>(widths.size())) {
        auto &known = widths[static_cast<std::size_t>(cp)];
        if (known == 0)
            known = static_cast<signed char>(libwidth(cp) + 2);
        return known - 2;
    }
    return libwidth(cp);
}

bool u8mark(int32_t cp) { return cp >= 0x80 && u8width(cp) == 0; }

U8Char u8char(const char *s, int len, int pos) {
    U8Char ch{};
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ch.cp = b;
        ch.base = 1;
        ch.width = b >= 0x20 && b < 0x7F ? 1 : -1;
    } else {
        ch.base = u8decode(s + pos, len - pos, &ch.cp);
        ch.width = u8width(ch.cp);
    }
    ch.len = ch.base;
    const bool lone = ch.width == 0;   // marks with nothing to sit on
    if (ch.width < 0)
        return ch;   // controls and invalid bytes take no marks
    while (pos + ch.len < len && static_cast<unsigned char>(s[pos + ch.len]) >= 0x80 &&
           !u8nomarks(static_cast<unsigned char>(s[pos + ch.len]))) {
        int32_t cp;
        const int n = u8decode(s + pos + ch.len, len - pos - ch.len, &cp);
        if (!u8mark(cp))
            break;
        ch.len += n;
    }
    if (lone)
        ch.width = 1;   // drawn after a space
    return ch;
}

int u8next(const char *s, int len, int pos) { return pos + u8char(s, len, pos).len; }

namespace {

// The start of the single sequence (or invalid byte) that ends at pos.
int seqstart(const char *s, int pos) {
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    if (u[pos - 1] < 0x80 || !cont(u[pos - 1]))
        return pos - 1;
    for (int k = 2; k <= 4 && pos - k >= 0; ++k) {
        if (cont(u[pos - k]))
            continue;
        int32_t cp;
        return u8decode(s + pos - k, k, &cp) == k ? pos - k : pos - 1;
    }
    return pos - 1;
}

}  // namespace

int u8back(const char *s, int pos) { return seqstart(s, pos); }

int u8prev(const char *s, int len, int pos) {
    int start = seqstart(s, pos);
    int32_t cp;
    u8decode(s + start, len - start, &cp);
    if (!u8mark(cp))
        return start;
    // A mark: step back over the run of marks to the base they sit on, if
    // any; the forward rule decides where that character really starts.
    int first = start;
    while (first > 0) {
        const int p = seqstart(s, first);
        u8decode(s + p, len - p, &cp);
        if (!u8mark(cp)) {
            if (u8next(s, len, p) >= pos)
                return p;
            break;
        }
        first = p;
    }
    return first;
}

int u8cols(const char *s, int n) {
    int cols = 0;
    for (int i = 0; i < n;) {
        const U8Char ch = u8char(s, n, i);
        if (ch.width >= 0)
            cols += ch.width;
        else if (ch.cp >= 0 && ch.cp < 0x80)
            cols += 2;
        else
            cols += 2 * ch.base;
        i += ch.len;
    }
    return cols;
}

std::size_t textform(const char *s, std::size_t n, char *out, std::size_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t at = 0;
    auto put = [&](const char *form, std::size_t k) {
        if (at + k >= size)
            return false;
        std::memcpy(out + at, form, k);
        at += k;
        return true;
    };
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 1;
        bool hex = byteform(b) == Form::hex;
        if (utf8mode && b >= 0x80) {
            int32_t cp;
            const int left = n - i < 4 ? static_cast<int>(n - i) : 4;
            len = u8decode(s + i, left, &cp);
            hex = cp < 0xA0;   // a byte of no character, or a C1 control
        }
        bool fits;
        if (byteform(b) == Form::caret) {
            const char caret[] = {'^', static_cast<char>(b ^ 0x40)};
            fits = put(caret, 2);
        } else if (hex) {
            fits = true;
            for (int k = 0; k < len && fits; ++k) {
                const auto h = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
                const char form[] = {'\\', 'x', digits[h >> 4], digits[h & 0xF]};
                fits = put(form, 4);
            }
        } else {
            fits = put(s + i, static_cast<std::size_t>(len));
        }
        if (!fits)
            break;
        i += static_cast<std::size_t>(len);
    }
    out[at] = '\0';
    return at;
}

int u8case(char *s, int len, bool upper) {
    int32_t cp;
    if (u8decode(s, len, &cp) != len || cp < 0)
        return FALSE;
    const auto other = static_cast<int32_t>(
        upper ? std::towupper(static_cast<wint_t>(cp)) : std::towlower(static_cast<wint_t>(cp)));
    if (other == cp)
        return FALSE;
    char out[4];
    if (u8encode(other, out) != len)
        return FALSE;
    std::memcpy(s, out, static_cast<std::size_t>(len));
    return TRUE;
}

int32_t u8fold(int32_t cp) {
    if (cp < 0)
        return cp;
    return static_cast<int32_t>(std::towlower(static_cast<wint_t>(cp)));
}

int32_t lnextc(const Line *lp, int32_t pos) {
    if (!utf8mode)
        return pos + 1;
    return u8next(lp->text(), lp->length, pos);
}

int32_t lprevc(const Line *lp, int32_t pos) {
    if (!utf8mode)
        return pos - 1;
    return u8prev(lp->text(), lp->length, pos);
}
