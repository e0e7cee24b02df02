// Values of the macro language: the number and truth conventions, the
// string helpers the language shares with a few editing commands, the
// random-number generator, the word-character list, token evaluation and
// the 48 built-in functions with "describe-functions".
#include "macro/eval.h"

#include "text/utf8.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "command/bind.h"
#include "command/input.h"
#include "display/display.h"
#include "display/window.h"
#include "files/fileio.h"
#include "macro/exec.h"
#include "macro/seams.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/line.h"

// The first letters matter: stol reads "TRUE" and "FALSE" back by them, while "ERROR" holds no
// leading digits, counts as 0 and so is false in a condition.
const char *const errorm = "ERROR";
const char *const truem = "TRUE";
const char *const falsem = "FALSE";

// State of ernd, replaced by every number drawn, so the same seed repeats the same sequence. A
// value from 1 to 2147483646 keeps the generator within that range.
int32_t seed = 1;

namespace {

// Guards the recursion of getval, which nests through "@", "#", "&ind" and the like. The increment
// and decrement there must stay paired, or later expressions would be refused as too deep.
int evaldepth = 0;   // getval calls in progress

// Copies src into a field of size bytes, cut to size - 1 characters.
void putfield(char *dst, std::size_t size, const char *src) {
    // The size must be at least 1, since size - 1 is unsigned and would wrap at 0. The move
    // tolerates overlap: a value may already lie in the field it is copied to, as when "&ind"
    // yields a text held in result.
    std::size_t n = std::strlen(src);
    if (n > size - 1)
        n = size - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

// ---- The value convention ----

int asc_int(const char *s) {
    // Leading blanks, one "-" and then one "+" are accepted, and reading stops at the first
    // character that is no digit: " -12ab" gives -12, "3.5" gives 3, and an empty or purely
    // alphabetic text gives 0.
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    if (*s == '+')
        ++s;
    uint32_t v = 0;   // 32-bit arithmetic wraps
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v * 10u + static_cast<uint32_t>(*s - '0');
    // Negating the unsigned value keeps the wrap defined: "-2147483648" reaches 2147483648u, whose
    // negation is the same bit pattern and converts to the smallest int.
    if (negative)
        v = 0u - v;
    return static_cast<int32_t>(v);
}

// Digits are laid down from the end of the buffer backwards, so the returned pointer usually lies
// inside it. The text holds until the next call; a caller that needs two numbers at once must copy
// the first.
const char *int_asc(int i) {
    static std::array<char, 16> buf{};
    long long v = i;   // -2147483648 has its own digits
    char *p = buf.data() + buf.size() - 1;
    *p = '\0';
    const bool negative = v < 0;
    if (negative)
        v = -v;
    // The body runs once even for 0, which therefore gives "0" and not an empty text.
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        *--p = '-';
    return p;
}

// Keeps the low 32 bits, so where long is wider 4294967301 is shown as 5.
const char *long_asc(long i) { return int_asc(static_cast<int32_t>(i)); }

// A capital F or T decides by itself, whatever follows; other text is judged as a number. So "Ten"
// is true, "-1" is true, and "true" in small letters is false because asc_int reads it as 0.
int stol(const char *s) {
    if (s[0] == 'F')
        return FALSE;
    if (s[0] == 'T')
        return TRUE;
    return asc_int(s) != 0 ? TRUE : FALSE;
}

const char *ltos(int b) { return b ? truem : falsem; }

const char *fixnull(const char *s) { return s != nullptr ? s : ""; }

char *mkupper(char *s) {
    for (char *p = s; *p != '\0'; ++p)
        uppercase(p);
    return s;
}

char *mklower(char *s) {
    for (char *p = s; *p != '\0'; ++p)
        lowercase(p);
    return s;
}

// Shortens the text in place and leaves leading blanks alone; a text of nothing but blanks becomes
// empty.
char *trimstr(char *s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    s[n] = '\0';
    return s;
}

// The detour through unsigned avoids signed overflow: -2147483648 has no positive counterpart and
// comes back unchanged.
int absv(int x) { return x < 0 ? static_cast<int>(0u - static_cast<uint32_t>(x)) : x; }

int ernd() {
    // The minimal-standard generator, by Schrage's method so that nothing
    // overflows 32 bits.
    const int32_t hi = seed / 127773;
    const int32_t lo = seed % 127773;
    // With lo below 127773 the first product is at most 2147464004, so it fits. Seed 1 gives hi 0,
    // lo 1 and next 16807; seed 127773 gives hi 1, lo 0 and -2836, which the correction below
    // lifts to 2147480811.
    int32_t next = 16807 * lo - 2836 * hi;
    if (next <= 0)
        next += 2147483647;
    seed = next;
    return seed;
}

namespace {

// Character equality of the searches: case folded unless the current buffer
// is in EXACT mode.
bool eqchar(int a, int b) {
    // Without a current buffer there is no mode to consult, and the comparison folds case.
    if (curbp != nullptr && (curbp->modes & MODE_EXACT))
        return a == b;
    return upperc(a) == upperc(b);
}

}  // namespace

// Tries every start in source and returns the position counted from 1, or 0 for no match: "abd" in
// "abcabd" gives 4. An empty pattern matches at 1, except in an empty source, where no start is
// tried and the result is 0.
int sindex(const char *source, const char *pattern) {
    for (const char *s = source; *s != '\0'; ++s) {
        const char *p = pattern;
        const char *t = s;
        while (*p != '\0' && *t != '\0' && eqchar(static_cast<unsigned char>(*t), static_cast<unsigned char>(*p))) {
            ++p;
            ++t;
        }
        // The inner loop also ends when source runs out; pattern characters left over then mean no
        // match.
        if (*p == '\0')
            return static_cast<int>(s - source) + 1;
    }
    return 0;
}

// The buffer dst must hold NRESULT bytes, and longer text is cut. With lookup "abc" and trans
// "xy", "cab" becomes "cxy": a and b are replaced, c has no partner. If lookup repeats a
// character, its first place counts.
char *xlat(char *dst, const char *source, const char *lookup, const char *trans) {
    const std::size_t tlen = std::strlen(trans);
    std::size_t i = 0;
    for (; source[i] != '\0' && i < NRESULT - 1; ++i) {
        const char *hit = std::strchr(lookup, source[i]);
        // A character absent from lookup gets the index tlen, so it falls into the same "keep it"
        // case as one whose translation is missing.
        const auto at = hit != nullptr ? static_cast<std::size_t>(hit - lookup) : tlen;
        // A lookup character without a translation stays as it was.
        dst[i] = at < tlen ? trans[at] : source[i];
    }
    dst[i] = '\0';
    return dst;
}

namespace {
// "$wchars" as it was set: in UTF-8 mode it is shown back by whole
// characters, which the byte table alone would list apart.
std::array<char, NSTRING> wltext{};
}  // namespace

// Fills two forms of the list: the byte table wordlist and the text wltext, from which getwlist
// rebuilds whole characters. Both must change together. A null or empty list clears wlflag, and
// getwlist then gives an empty text whatever the table still holds.
void setwlist(const char *s) {
    if (s == nullptr || *s == '\0') {
        wlflag = 0;
        wltext[0] = '\0';
        return;
    }
    bytecopy(wltext.data(), s, NSTRING - 1);
    // The table is emptied first, otherwise bytes of the former list would remain in the new one.
    wordlist.fill(0);
    for (; *s != '\0'; ++s)
        wordlist[static_cast<unsigned char>(*s)] = 1;
    wlflag = 1;
}

const char *getwlist() {
    // Room for the 255 nonzero byte values and the NUL. Being static, the text lasts until the
    // next call.
    static std::array<char, 257> buf{};
    std::size_t n = 0;
    if (wlflag && !utf8mode) {
        // Byte 0 is left out because it would end the returned text.
        for (int c = 1; c < 256; ++c)
            if (wordlist[static_cast<std::size_t>(c)])
                buf[n++] = static_cast<char>(c);
    } else if (wlflag) {
        // The characters as set, in ascending code order, each once.
        struct Ch { int32_t code; int at; int len; };
        std::array<Ch, NSTRING> chars{};
        std::size_t count = 0;
        const int total = static_cast<int>(std::strlen(wltext.data()));
        for (int at = 0; at < total && count < chars.size();) {
            int32_t cp;
            int len = u8decode(wltext.data() + at, total - at, &cp);
            // Bytes that do not decode are taken singly with their own value as code, which also
            // makes sure that the loop moves forward.
            if (len <= 0 || cp == U8_INVALID) {
                len = 1;
                cp = static_cast<unsigned char>(wltext[static_cast<std::size_t>(at)]);
            }
            chars[count++] = Ch{cp, at, len};
            at += len;
        }
        // Sorting brings equal codes together, so the loop below finds duplicates by looking at
        // the previous entry: "banana" is listed as "abn".
        std::sort(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(count),
                  [](const Ch &a, const Ch &b) { return a.code < b.code; });
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && chars[i].code == chars[i - 1].code)
                continue;
            for (int k = 0; k < chars[i].len && n < buf.size() - 1; ++k)
                buf[n++] = wltext[static_cast<std::size_t>(chars[i].at + k)];
        }
    }
    buf[n] = '\0';
    return buf.data();
}

int is_num(const char *s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '-' || *s == '+')
        ++s;
    if ((*s >= '0' && *s <= '9') || *s == '.') {
        bool dot = false;
        for (; (*s >= '0' && *s <= '9') || (*s == '.' && !dot); ++s)
            if (*s == '.')
                dot = true;
    }
    while (*s == ' ' || *s == '\t')
        ++s;
    return *s == '\0' ? TRUE : FALSE;
}

// The names must ascend in strcmp order, or existing entries can be missed. Returns the index, or
// -1 when the key is absent or count is 0. The key must match a name in full.
int binary(const char *key, const char *(*name)(int i), int count) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(key, name(mid));
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Fills with blanks up to width but leaves room for the NUL in size: width 10 in a field of 8
// gives 7 characters. Text already as long as width is not cut.
void pad(char *s, int size, int width) {
    auto n = static_cast<int>(std::strlen(s));
    while (n < width && n < size - 1)
        s[n++] = ' ';
    s[n] = '\0';
}

// ---- Tokens ----

TokenKind gettyp(const char *token) {
    // Through unsigned char, bytes above 127 stay positive and end up as words. So does "-5",
    // which makes no difference to getval: it returns words and numbers alike as they stand.
    const int c = static_cast<unsigned char>(token[0]);
    switch (c) {
    case '\0': return tok_empty;
    case '@': return tok_prompt;
    case '#': return tok_bufline;
    case '%': return tok_uservar;
    case '$': return tok_envvar;
    case '&': return tok_func;
    case '!': return tok_directive;
    case '*': return tok_label;
    case '"': return tok_string;
    default: return c >= '0' && c <= '9' ? tok_number : tok_word;
    }
}

namespace {

// "@prompt": the value of the rest shown as a prompt, the reply typed on the
// keyboard. nullptr when the reply was aborted.
const char *prompttoken(const char *rest) {
    // Static because the caller receives a pointer to it; the next prompt overwrites the reply.
    static std::array<char, NTOKEN> reply{};
    const char *p = getval(rest);
    if (p == nullptr)
        return nullptr;
    // The prompt may itself be in reply, as with a nested "@@", so it is copied out before
    // getstring writes there.
    std::array<char, NTOKEN> prompt{};
    putfield(prompt.data(), prompt.size(), p);
    // Passed through "%s" so that a percent sign in the user's prompt is shown and not taken as a
    // format.
    mlwrite("%s", prompt.data());
    const int s = getstring(reply.data(), NTOKEN, KCONTROL | 'M');
    return s == ABORT ? nullptr : reply.data();
}

// The window whose point a buffer-line token reads: the current window for
// the current buffer, else a window showing it, on the current screen
// first. A shown buffer's saved point is not kept up to date.
Window *readwindow(Buffer *bp) {
    if (bp == curbp)
        return curwp;
    // With a null result the caller falls back on the point saved in the buffer itself.
    if (bp->windows == 0)
        return nullptr;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->buffer == bp)
            return wp;
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        if (sp != first_screen)
            for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
                if (wp->buffer == bp)
                    return wp;
    return nullptr;
}

// "#buffer": the next line of the buffer from its point, which moves to the
// start of the following line.
const char *buflinetoken(const char *rest) {
    static std::array<char, NTOKEN> text{};
    const char *p = getval(rest);
    if (p == nullptr)
        return nullptr;
    Buffer *bp = bfind(p, FALSE, 0);
    if (bp == nullptr)
        return nullptr;
    Window *wp = readwindow(bp);
    Line *lp = wp != nullptr ? wp->dotline : bp->dotline;
    int32_t off = wp != nullptr ? wp->dotpos : bp->dotpos;
    // The header ends the list of lines: after the last line has been read, the point rests on it.
    // "<END>" is then returned on each call and the point stays put, so a macro can loop until it
    // sees that text.
    if (lp == nullptr || lp == bp->header)
        return "<END>";
    // An offset beyond the line would make the count below negative, and the copy would then run
    // far out of bounds.
    if (off > lp->length)
        off = lp->length;
    // A line longer than the token buffer is cut, and its remainder is skipped, since the point
    // moves on to the next line regardless.
    const int32_t n = std::min<int32_t>(lp->length - off, NTOKEN - 1);
    std::memcpy(text.data(), lp->text() + off, static_cast<std::size_t>(n));
    text[static_cast<std::size_t>(n)] = '\0';
    if (wp != nullptr) {
        wp->dotline = lp->next;
        wp->dotpos = 0;
        wp->flags |= WIN_MOVE;
    } else {
        bp->dotline = lp->next;
        bp->dotpos = 0;
    }
    return text.data();
}

}  // namespace

// Evaluates one token by its first character. The result may point into the token itself or into a
// static buffer of a helper, so it must be copied before the token goes away or another evaluation
// runs. A null result means no value: an aborted prompt, an unknown buffer, a directive, a label
// or too deep nesting.
const char *getval(const char *token) {
    // Tested before the increment, so this early return needs no matching decrement.
    if (evaldepth >= MAXEVAL) {
        mlwrite("%%Expression too deep");
        return nullptr;
    }
    ++evaldepth;
    const char *v = nullptr;
    switch (gettyp(token)) {
    case tok_empty: v = ""; break;
    case tok_prompt: v = prompttoken(token + 1); break;
    case tok_bufline: v = buflinetoken(token + 1); break;
    case tok_uservar: v = gtusr(token + 1); break;
    case tok_envvar: v = gtenv(token + 1); break;
    case tok_func: v = gtfun(token + 1); break;
    case tok_directive:
    case tok_label: v = nullptr; break;
    case tok_number:
    case tok_word: v = token; break;
    // Just the opening quote is dropped; whatever else the token holds is the value.
    case tok_string: v = token + 1; break;
    }
    --evaldepth;
    return v;
}

// ---- The built-in functions ----

namespace {

using Arg = std::array<char, NTOKEN>;
using Args = std::array<Arg, 3>;

// Shared by the text functions and overwritten by the next one, so a nested call's value has to be
// copied before the outer function writes. The arguments live in separate arrays, which lets a
// function read them while filling this buffer.
std::array<char, NRESULT> result{};

char *putresult(const char *s) {
    putfield(result.data(), result.size(), s);
    return result.data();
}

// Numbers wrap at 32 bits.
int wrap(long long v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int num(const Arg &a) { return asc_int(a.data()); }
// Arithmetic is done in 64 bits and cut here: 2147483647 plus 1 gives -2147483648.
const char *numres(long long v) { return int_asc(wrap(v)); }
bool truth(const Arg &a) { return stol(a.data()) != 0; }

// The text "ERROR" is an ordinary value, not a null pointer, so evaluation carries on with it
// after the message.
const char *divzero() {
    mlwrite("%%Division by Zero is illegal");
    return errorm;
}

const char *f_abb(const Args &a) { return fixnull(ab_lookup(a[0].data())); }
const char *f_abs(const Args &a) { return numres(std::llabs(static_cast<long long>(num(a[0])))); }
const char *f_add(const Args &a) { return numres(static_cast<long long>(num(a[0])) + num(a[1])); }
// Both arguments have been evaluated by gtfun before this runs, so a false first one does not
// spare the side effects of the second.
const char *f_and(const Args &a) { return ltos(truth(a[0]) && truth(a[1])); }
// Bytes above 127 come out negative: 0xE9 gives -23. The mask in f_chr turns -23 back into the
// same byte. An empty text gives 0.
const char *f_asc(const Args &a) { return int_asc(static_cast<signed char>(a[0][0])); }
const char *f_ban(const Args &a) { return int_asc(num(a[0]) & num(a[1])); }
const char *f_bin(const Args &a) { return putresult(transbind(a[0].data())); }
const char *f_bno(const Args &a) { return int_asc(~num(a[0])); }
const char *f_bor(const Args &a) { return int_asc(num(a[0]) | num(a[1])); }
const char *f_bxo(const Args &a) { return int_asc(num(a[0]) ^ num(a[1])); }
const char *f_cal(const Args &) { return "result"; }
const char *f_cat(const Args &a) {
    putfield(result.data(), result.size(), a[0].data());
    const std::size_t n = std::strlen(result.data());
    // The second text starts on the NUL of the first. As n is at most the buffer size less one, at
    // least one byte remains for the final NUL, and the sum is cut to fit.
    putfield(result.data() + n, result.size() - n, a[1].data());
    return result.data();
}
const char *f_chr(const Args &a) {
    result[0] = static_cast<char>(num(a[0]) & 0xFF);
    result[1] = '\0';
    return result.data();
}
const char *f_div(const Args &a) {
    // The 64-bit divisor makes -2147483648 / -1 representable before it wraps. Quotients are cut
    // towards zero: -7 by 2 gives -3.
    const long long d = num(a[1]);
    return d == 0 ? divzero() : numres(num(a[0]) / d);
}
const char *f_env(const Args &a) { return putresult(fixnull(std::getenv(a[0].data()))); }
const char *f_equ(const Args &a) { return ltos(num(a[0]) == num(a[1])); }
const char *f_exi(const Args &a) { return ltos(fexist(a[0].data())); }
const char *f_fin(const Args &a) { return putresult(fixnull(flook(a[0].data(), TRUE))); }
const char *f_gre(const Args &a) { return ltos(num(a[0]) > num(a[1])); }
const char *f_gro(const Args &a) {
    const int g = num(a[0]);
    // An empty argument would read as 0 and name group 0, so it is refused separately.
    if (g < 0 || g > 9 || a[0][0] == '\0')
        return errorm;
    return putresult(fixnull(group_text(g)));
}
const char *f_gtc(const Args &) {
    char text[NKEYTEXT];
    // The copy is needed because text is local and ends with this function.
    return putresult(cmdstr(getcmd(), text));
}
const char *f_gtk(const Args &) {
    result[0] = static_cast<char>(tgetc());
    result[1] = '\0';
    return result.data();
}
const char *f_ind(const Args &a) {
    Arg name = a[0];
    // For a plain word getval returns a pointer into name, so the value is copied out before name
    // ends. A token without a value gives an empty text.
    return putresult(fixnull(getval(name.data())));
}
const char *f_isn(const Args &a) { return ltos(is_num(a[0].data())); }
const char *f_lef(const Args &a) {
    const int n = num(a[1]);
    putfield(result.data(), result.size(), a[0].data());
    // Zero or a negative count gives an empty text, and a count beyond the length leaves the text
    // whole. In f_rig a negative count gives the whole text instead.
    if (n <= 0)
        result[0] = '\0';
    else if (static_cast<std::size_t>(n) < std::strlen(result.data()))
        result[static_cast<std::size_t>(n)] = '\0';
    return result.data();
}
const char *f_len(const Args &a) { return int_asc(static_cast<int>(std::strlen(a[0].data()))); }
const char *f_les(const Args &a) { return ltos(num(a[0]) < num(a[1])); }
const char *f_low(const Args &a) { return mklower(putresult(a[0].data())); }
const char *f_mid(const Args &a) {
    const auto len = static_cast<int>(std::strlen(a[0].data()));
    int start = num(a[1]);
    const int count = num(a[2]);
    if (len == 0 || count <= 0)
        return "";
    // Positions count from 1; one past the end or below 1 means the last
    // character (0 is taken as the first).
    if (start == 0)
        start = 1;
    if (start < 0 || start > len)
        start = len;
    // Limits the count to what remains from start: "hello" from 3 for 9 takes min(9, 3)
    // characters, "llo". Comparing this way avoids adding start and count, which could overflow.
    const int take = std::min(count, len - start + 1);
    std::memcpy(result.data(), a[0].data() + start - 1, static_cast<std::size_t>(take));
    result[static_cast<std::size_t>(take)] = '\0';
    return result.data();
}
const char *f_mod(const Args &a) {
    const long long d = num(a[1]);
    // The remainder takes the sign of the first argument: -7 by 3 gives -1.
    return d == 0 ? divzero() : numres(num(a[0]) % d);
}
const char *f_neg(const Args &a) { return numres(-static_cast<long long>(num(a[0]))); }
const char *f_not(const Args &a) { return ltos(!truth(a[0])); }
const char *f_or(const Args &a) { return ltos(truth(a[0]) || truth(a[1])); }
const char *f_rev(const Args &a) { return strrev(putresult(a[0].data())); }
const char *f_rig(const Args &a) {
    const int n = num(a[1]);
    const auto len = static_cast<int>(std::strlen(a[0].data()));
    if (n == 0)
        return "";
    if (n < 0 || n >= len)
        return putresult(a[0].data());
    // Skips the first len - n characters: "hello" with 2 starts at offset 3 and gives "lo".
    return putresult(a[0].data() + len - n);
}
const char *f_rnd(const Args &a) {
    const long long m = std::llabs(static_cast<long long>(num(a[0])));
    // The result lies between 1 and m, the sign of the argument being ignored. With seed 1 and
    // argument 6, ernd gives 16807, whose remainder is 1, so the result is 2.
    return m == 0 ? divzero() : numres(ernd() % m + 1);
}
// Compares bytes exactly; unlike f_sin, the text comparisons here do not depend on EXACT mode.
const char *f_seq(const Args &a) { return ltos(std::strcmp(a[0].data(), a[1].data()) == 0); }
const char *f_sgr(const Args &a) { return ltos(std::strcmp(a[0].data(), a[1].data()) > 0); }
const char *f_sin(const Args &a) { return int_asc(sindex(a[0].data(), a[1].data())); }
const char *f_sle(const Args &a) { return ltos(std::strcmp(a[0].data(), a[1].data()) < 0); }
const char *f_slo(const Args &a) {
    setlower(a[0].data(), a[1].data());
    return "";
}
const char *f_sub(const Args &a) { return numres(static_cast<long long>(num(a[0])) - num(a[1])); }
const char *f_sup(const Args &a) {
    setupper(a[0].data(), a[1].data());
    return "";
}
const char *f_tim(const Args &a) { return numres(static_cast<long long>(num(a[0])) * num(a[1])); }
const char *f_tri(const Args &a) { return trimstr(putresult(a[0].data())); }
const char *f_tru(const Args &a) { return ltos(num(a[0]) == 42); }
const char *f_upp(const Args &a) { return mkupper(putresult(a[0].data())); }
const char *f_xla(const Args &a) { return xlat(result.data(), a[0].data(), a[1].data(), a[2].data()); }

struct Function {
    std::string_view name;
    // Arguments that gtfun fetches before the call; at most 3, the size of Args.
    int args;
    const char *(*eval)(const Args &);
};

// Searched by binary, so a new entry belongs at its alphabetical place, in small letters and with
// at most three of them, because gtfun cuts and lowers the name it looks up.
constexpr std::array funcs = {
    Function{"abb", 1, f_abb}, Function{"abs", 1, f_abs}, Function{"add", 2, f_add},
    Function{"and", 2, f_and}, Function{"asc", 1, f_asc}, Function{"ban", 2, f_ban},
    Function{"bin", 1, f_bin}, Function{"bno", 1, f_bno}, Function{"bor", 2, f_bor},
    Function{"bxo", 2, f_bxo}, Function{"cal", 1, f_cal}, Function{"cat", 2, f_cat},
    Function{"chr", 1, f_chr}, Function{"div", 2, f_div}, Function{"env", 1, f_env},
    Function{"equ", 2, f_equ}, Function{"exi", 1, f_exi}, Function{"fin", 1, f_fin},
    Function{"gre", 2, f_gre}, Function{"gro", 1, f_gro}, Function{"gtc", 0, f_gtc},
    Function{"gtk", 0, f_gtk}, Function{"ind", 1, f_ind}, Function{"isn", 1, f_isn},
    Function{"lef", 2, f_lef}, Function{"len", 1, f_len}, Function{"les", 2, f_les},
    Function{"low", 1, f_low}, Function{"mid", 3, f_mid}, Function{"mod", 2, f_mod},
    Function{"neg", 1, f_neg}, Function{"not", 1, f_not}, Function{"or", 2, f_or},
    Function{"rev", 1, f_rev}, Function{"rig", 2, f_rig}, Function{"rnd", 1, f_rnd},
    Function{"seq", 2, f_seq}, Function{"sgr", 2, f_sgr}, Function{"sin", 2, f_sin},
    Function{"sle", 2, f_sle}, Function{"slo", 2, f_slo}, Function{"sub", 2, f_sub},
    Function{"sup", 2, f_sup}, Function{"tim", 2, f_tim}, Function{"tri", 1, f_tri},
    Function{"tru", 1, f_tru}, Function{"upp", 1, f_upp}, Function{"xla", 3, f_xla},
};
static_assert(funcs.size() == 48);
// An entry out of order stops the build here, where otherwise the search would miss functions at
// run time.
static_assert(std::ranges::is_sorted(funcs, {}, &Function::name));

}  // namespace

int funccount() { return static_cast<int>(funcs.size()); }
// Usable as a C string because each name views a whole literal, which ends in a NUL.
const char *funcname(int i) { return funcs[static_cast<std::size_t>(i)].name.data(); }

const char *gtfun(const char *fname) {
    // Only the first three letters count, in any case.
    char name[4];
    // "&LENGTH" is thus looked up as "len". The two-letter "or" must be written in full and alone,
    // since "orx" would keep its third letter and match nothing.
    bytecopy(name, fname, 3);
    mklower(name);
    const int i = binary(name, funcname, funccount());
    // Returns before any argument is fetched, so the words after an unknown function are left
    // unread.
    if (i < 0) {
        mlwrite("%%No such function as '%s'", name);
        return errorm;
    }
    const Function &fn = funcs[static_cast<std::size_t>(i)];
    Args args;   // each function reads only the arguments it fetched
    // Arguments are taken from left to right, each into this call's own array. In "&add &add 1 2
    // 3" the inner call completes with its own array while the outer one is still collecting.
    for (int k = 0; k < fn.args; ++k)
        if (macarg(args[static_cast<std::size_t>(k)].data(), NTOKEN) != TRUE)
            return errorm;
    return fn.eval(args);
}

int desfunc(int, int) {
    Buffer *bp = bfind("Function list", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display function list");
        return FALSE;
    }
    mlwrite("[Building function list]");
    std::array<char, 8> line{};
    for (const Function &fn : funcs) {
        line[0] = '&';
        // Seven bytes remain after the "&", enough for a three-letter name and its NUL.
        putfield(line.data() + 1, line.size() - 1, fn.name.data());
        if (addline(bp, line.data()) != TRUE)
            return FALSE;
    }
    if (addline(bp, "") != TRUE)
        return FALSE;
    if (wpopup(bp) != TRUE)
        return FALSE;
    // Removes the building message once the list is shown; the failure returns above leave the
    // message line as it is.
    mlerase();
    return TRUE;
}
