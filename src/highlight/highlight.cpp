// The highlighter's scanner and the choice of a buffer's language. The
// scanner looks at one line at a time; what crosses a line end (a block
// comment, a string that goes on) is its state, one byte:
//   bits 0-2  0 outside; 1, 2 inside block pair 0 or 1; 3 and up inside
//             the string opened by quote character (kind - 3)
//   bits 3-7  for nesting block comments, the depth less one
#include "highlight/highlight.h"

#include <algorithm>
#include <cstring>
#include <fnmatch.h>

std::array<Language, NLANGS> langs{};
int nlangs = 0;
int synflag = TRUE;
std::array<int, NHLCLASS> hlcolors = HLCOLORS;

namespace {

// The words of a list, as views into it.
std::string_view wordat(const std::array<char, NLANGWORDS> &list, uint16_t at) {
    const char *s = list.data() + at;
    std::size_t n = 0;
    while (s[n] != '\0' && s[n] != ' ')
        ++n;
    return {s, n};
}

int indexlist(const std::array<char, NLANGWORDS> &list, std::array<uint16_t, NLANGWORDIDX> &idx,
              uint16_t &count) {
    count = 0;
    int status = TRUE;
    for (int i = 0; i < NLANGWORDS && list[i] != '\0'; ++i) {
        if (list[i] == ' ' || (i > 0 && list[i - 1] != ' '))
            continue;
        if (count == NLANGWORDIDX) {
            status = FALSE;
            break;
        }
        idx[count++] = static_cast<uint16_t>(i);
    }
    std::sort(idx.begin(), idx.begin() + count,
              [&](uint16_t a, uint16_t b) { return wordat(list, a) < wordat(list, b); });
    return status;
}

bool inlist(const std::array<char, NLANGWORDS> &list, const std::array<uint16_t, NLANGWORDIDX> &idx,
            uint16_t count, std::string_view w) {
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const std::string_view m = wordat(list, idx[mid]);
        if (m == w)
            return true;
        if (m < w)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

bool isword(const Language &lg, unsigned char c) { return lg.wordch[c] != 0; }

// The bit of wordlens for a word of len bytes.
uint32_t wordlenbit(std::size_t len) { return len < 32 ? 1u << len : 1u; }

bool isdigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isblank(unsigned char c) { return c == ' ' || c == '\t'; }

// The delimiter d (nul-terminated, not empty) at s[i].
bool at(const char *s, int n, int i, const char *d) {
    const std::size_t len = std::strlen(d);
    return len > 0 && static_cast<std::size_t>(n - i) >= len && std::memcmp(s + i, d, len) == 0;
}

void mark(uint8_t *cls, int from, int to, int c) {
    if (cls != nullptr)
        std::memset(cls + from, c, static_cast<std::size_t>(to - from));
}

// A line comment may start at i: "#" only at the start of a word, so that
// "$#" and "a#b" stay what they are.
bool comment_at(const Language &lg, const char *s, int n, int i) {
    for (const auto *d : {lg.linecomment.data(), lg.linecomment2.data()}) {
        if (!at(s, n, i, d))
            continue;
        if (d[0] == '#' && i > 0 && !isblank(static_cast<unsigned char>(s[i - 1])))
            continue;
        return true;
    }
    return false;
}

// Inside block pair k at depth (1 and up) from s[i]: the index after its
// close, or n when it goes on past the line end (depth updated).
int inblock(const Language &lg, int k, int &depth, const char *s, int n, int i, uint8_t *cls) {
    const char *open = lg.blockopen[k].data();
    const char *close = lg.blockclose[k].data();
    const int from = i;
    const char c0 = close[0];
    const char o0 = lg.nested ? open[0] : '\0';
    while (i < n) {
        const char c = s[i];
        if (c != c0 && c != o0) {
            ++i;
            continue;
        }
        if (c == c0 && at(s, n, i, close)) {
            i += static_cast<int>(std::strlen(close));
            if (--depth == 0) {
                mark(cls, from, i, lg.blockclass[k]);
                return i;
            }
            continue;
        }
        if (o0 != '\0' && c == o0 && at(s, n, i, open)) {
            i += static_cast<int>(std::strlen(open));
            if (depth < 32)
                ++depth;
            continue;
        }
        ++i;
    }
    mark(cls, from, n, lg.blockclass[k]);
    return n;
}

// Inside a string closed by q from s[i]: the index after the close, or n
// (with more set) when the string goes on past the line end.
int instring(const Language &lg, char q, const char *s, int n, int i, uint8_t *cls, bool &more) {
    const int from = i;
    const char esc = std::strchr(lg.rawquotes.data(), q) != nullptr ? '\0' : lg.escape;
    more = false;
    while (i < n) {
        const char c = s[i];
        if (c == esc && esc != '\0') {
            if (i + 1 >= n) {   // an escaped line end continues the string
                more = true;
                i = n;
                break;
            }
            i += 2;
            continue;
        }
        ++i;
        if (c == q) {
            mark(cls, from, i, HL_STRING);
            return i;
        }
    }
    if (lg.strlines)
        more = true;
    mark(cls, from, n, HL_STRING);
    return n;
}

int encode(int kind, int depth) { return kind | ((depth - 1) << 3); }

// The rule of the line's first characters; HL_PLAIN when it does not
// apply. For a rule that colours the whole line, whole is set.
int linerule(const Language &lg, const char *s, int n, uint8_t *cls, int &next, bool &whole) {
    next = 0;
    whole = false;
    switch (lg.rule) {
    case RULE_HEADING:
        whole = n > 0 && s[0] == lg.rulechar;
        return whole ? HL_PREPROC : HL_PLAIN;
    case RULE_DIFF: {
        whole = true;
        const std::string_view line(s, static_cast<std::size_t>(n));
        if (line.starts_with("+++ ") || line.starts_with("--- ") || line.starts_with("diff ") ||
            line.starts_with("index "))
            return HL_KEYWORD;
        if (line.starts_with("@@"))
            return HL_PREPROC;
        if (n > 0 && s[0] == '+')
            return HL_ADDED;
        if (n > 0 && s[0] == '-')
            return HL_REMOVED;
        whole = false;
        return HL_PLAIN;
    }
    case RULE_DIRECTIVE: {
        int i = 0;
        while (i < n && isblank(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= n || s[i] != lg.rulechar)
            return HL_PLAIN;
        const int from = i++;
        while (i < n && isblank(static_cast<unsigned char>(s[i])))
            ++i;
        while (i < n && isword(lg, static_cast<unsigned char>(s[i])))
            ++i;
        mark(cls, from, i, HL_PREPROC);
        next = i;
        return HL_PREPROC;
    }
    case RULE_TARGET: {
        if (n == 0 || isblank(static_cast<unsigned char>(s[0])))
            return HL_PLAIN;
        int i = 0;
        while (i < n && s[i] != ':' && s[i] != '=' && s[i] != '#' && s[i] != '"' && s[i] != '\'')
            ++i;
        if (i >= n || s[i] != ':' || (i + 1 < n && s[i + 1] == '='))
            return HL_PLAIN;
        mark(cls, 0, i + 1, HL_PREPROC);
        next = i + 1;
        return HL_PREPROC;
    }
    default:
        return HL_PLAIN;
    }
}

// A word, number or sigil at s[i] (outside comments and strings): the
// index after it, its bytes classed.
int token(const Language &lg, const char *s, int n, int i, uint8_t *cls) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int from = i;
    if ((lg.tokch[c] & TOK_SIGIL) != 0 && i + 1 < n) {
        // "$name", and "$(name)" or "${name}" up to the closing bracket
        // (never past a byte that may open a comment or a string).
        const auto b = static_cast<unsigned char>(s[i + 1]);
        if (b == '(' || b == '{') {
            const char close = b == '(' ? ')' : '}';
            int j = i + 2;
            while (j < n && s[j] != close && !lg.wake[static_cast<unsigned char>(s[j])])
                ++j;
            if (j < n && s[j] == close) {
                mark(cls, from, j + 1, HL_TYPE);
                return j + 1;
            }
        } else if (isword(lg, b)) {
            i += 2;
            while (i < n && isword(lg, static_cast<unsigned char>(s[i])))
                ++i;
            mark(cls, from, i, HL_TYPE);
            return i;
        }
    }
    const bool startsnum = isdigit(c) || (c == '.' && i + 1 < n && isdigit(static_cast<unsigned char>(s[i + 1])));
    if (!isword(lg, c) && !(lg.numbers && startsnum))
        return i + 1;
    if (lg.numbers && startsnum) {
        ++i;
        while (i < n) {
            const auto d = static_cast<unsigned char>(s[i]);
            if ((d == '+' || d == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' ||
                                           s[i - 1] == 'P') && !(s[from] == '0' && i - from >= 2 &&
                                           (s[from + 1] == 'x' || s[from + 1] == 'X') && (s[i - 1] == 'e' || s[i - 1] == 'E'))) {
                ++i;
                continue;
            }
            if (!isword(lg, d) && d != '.')
                break;
            ++i;
        }
        mark(cls, from, i, HL_NUMBER);
        return i;
    }
    while (i < n && isword(lg, static_cast<unsigned char>(s[i])))
        ++i;
    const uint8_t first = lg.wordfirst[static_cast<unsigned char>(s[from])];
    if (cls != nullptr && first != 0 &&
        (lg.wordlens[static_cast<unsigned char>(s[from])] & wordlenbit(static_cast<std::size_t>(i - from))) != 0) {
        const std::string_view w(s + from, static_cast<std::size_t>(i - from));
        if ((first & 1) != 0 && inlist(lg.keywords, lg.kwidx, lg.nkw, w))
            mark(cls, from, i, HL_KEYWORD);
        else if ((first & 2) != 0 && inlist(lg.types, lg.tyidx, lg.nty, w))
            mark(cls, from, i, HL_TYPE);
    }
    return i;
}

// An opener of block pair 0 or 1 at s[i], or -1.
int blockat(const Language &lg, const char *s, int n, int i) {
    for (int k = 0; k < 2; ++k)
        if (at(s, n, i, lg.blockopen[k].data()))
            return k;
    return -1;
}

}  // namespace

int hlindex(Language &lg) {
    for (int c = 0; c < 256; ++c)
        lg.wordch[static_cast<std::size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c >= 0x80 || (c != 0 && std::strchr(lg.wordextra.data(), c) != nullptr);
    lg.wordfirst.fill(0);
    lg.wordlens.fill(0);
    for (const auto *list : {lg.keywords.data(), lg.types.data()})
        for (const char *p = list; *p != '\0'; ++p)
            if (*p != ' ' && (p == list || p[-1] == ' ')) {
                const auto first = static_cast<unsigned char>(*p);
                lg.wordfirst[first] |= list == lg.keywords.data() ? 1 : 2;
                std::size_t len = 0;
                while (p[len] != '\0' && p[len] != ' ')
                    ++len;
                lg.wordlens[first] |= wordlenbit(len);
            }
    lg.wake.fill(0);
    for (const auto *d : {lg.linecomment.data(), lg.linecomment2.data(), lg.blockopen[0].data(),
                          lg.blockopen[1].data()})
        lg.wake[static_cast<unsigned char>(d[0])] = 1;
    for (const char *q = lg.quotes.data(); *q != '\0'; ++q)
        lg.wake[static_cast<unsigned char>(*q)] = 1;
    lg.wake[0] = 0;
    lg.tokch = lg.wordch;
    for (const char *g = lg.sigils.data(); *g != '\0'; ++g)
        lg.tokch[static_cast<unsigned char>(*g)] = TOK_START | TOK_SIGIL;
    if (lg.numbers)
        lg.tokch['.'] |= TOK_START;
    const int a = indexlist(lg.keywords, lg.kwidx, lg.nkw);
    const int b = indexlist(lg.types, lg.tyidx, lg.nty);
    return a == TRUE && b == TRUE ? TRUE : FALSE;
}

Language *hlfind(std::string_view name) {
    for (int i = 0; i < nlangs; ++i)
        if (name == langs[i].name.data())
            return &langs[i];
    return nullptr;
}

namespace {

// Each space-separated pattern of list, tried by fn.
template <typename Fn>
bool anypattern(const char *list, Fn fn) {
    char pat[NLANGPAT];
    for (const char *p = list; *p != '\0';) {
        while (*p == ' ')
            ++p;
        std::size_t n = 0;
        while (p[n] != '\0' && p[n] != ' ')
            ++n;
        if (n == 0)
            break;
        std::memcpy(pat, p, n);
        pat[n] = '\0';
        if (fn(pat, n))
            return true;
        p += n;
    }
    return false;
}

// pat[0, n) begins first; "#" inside a pattern stands for a space, since
// the list is split at spaces ("#!/usr/bin/env#sh").
bool prefixof(const char *pat, std::size_t n, std::string_view first) {
    if (first.size() < n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (first[k] != (pat[k] == '#' && k > 0 ? ' ' : pat[k]))
            return false;
    return true;
}

}  // namespace

int hlpick(std::string_view filename, std::string_view first) {
    std::string_view base = filename;
    if (const auto slash = base.rfind('/'); slash != std::string_view::npos)
        base = base.substr(slash + 1);
    char name[NFILEN];
    const std::size_t bn = std::min(base.size(), sizeof name - 1);
    std::memcpy(name, base.data(), bn);
    name[bn] = '\0';
    // A file name decides before a first line: "x.py" starting "#!/bin/sh"
    // is still Python.
    if (bn > 0)
        for (int i = 0; i < nlangs; ++i)
            if (anypattern(langs[i].files.data(),
                           [&](const char *pat, std::size_t) { return fnmatch(pat, name, 0) == 0; }))
                return i;
    if (!first.empty())
        for (int i = 0; i < nlangs; ++i)
            if (anypattern(langs[i].firstlines.data(), [&](const char *pat, std::size_t n) {
                    return prefixof(pat, n, first);
                }))
                return i;
    return -1;
}

int hlscan(const Language &lg, const char *s, int n, int state, uint8_t *cls) {
    mark(cls, 0, n, HL_PLAIN);
    int i = 0;
    int kind = state & 7;
    int depth = (state >> 3) + 1;
    if (kind == 0 && lg.rule != RULE_NONE) {
        bool whole = false;
        const int c = linerule(lg, s, n, cls, i, whole);
        if (whole) {
            mark(cls, 0, n, c);
            return 0;
        }
    }
    // Bytes that cannot start a comment or a string are stepped over at
    // once when only the state is wanted, except that the bytes of a token
    // are taken as the token: a word or number may hold a byte that would
    // open a comment elsewhere ("#" in a word, "-" in "1e-3").
    const uint8_t *wake = lg.wake.data();
    const uint8_t *tokch = lg.tokch.data();
    while (i < n) {
        if (kind == 1 || kind == 2) {
            i = inblock(lg, kind - 1, depth, s, n, i, cls);
            if (depth == 0) {
                kind = 0;
                depth = 1;
            }
            continue;
        }
        if (kind >= 3) {
            bool more = false;
            i = instring(lg, lg.quotes[static_cast<std::size_t>(kind - 3)], s, n, i, cls, more);
            if (!more)
                kind = 0;
            else if (i >= n)
                return encode(kind, 1);
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (!wake[c]) {
            if (cls == nullptr && !tokch[c]) {
                ++i;
                while (i < n && !wake[static_cast<unsigned char>(s[i])] &&
                       !tokch[static_cast<unsigned char>(s[i])])
                    ++i;
            } else {
                i = token(lg, s, n, i, cls);
            }
            continue;
        }
        if (const int k = blockat(lg, s, n, i); k >= 0) {
            kind = k + 1;
            depth = 1;
            const int from = i;
            i += static_cast<int>(std::strlen(lg.blockopen[k].data()));
            mark(cls, from, i, lg.blockclass[k]);
            // The close is looked for after the opener, which it may not share.
            i = inblock(lg, k, depth, s, n, i, cls);
            if (depth == 0) {
                kind = 0;
                depth = 1;
            }
            continue;
        }
        if (comment_at(lg, s, n, i)) {
            mark(cls, i, n, HL_COMMENT);
            return 0;
        }
        const char *q = std::strchr(lg.quotes.data(), c);
        if (q != nullptr) {
            const int from = i++;
            bool more = false;
            i = instring(lg, static_cast<char>(c), s, n, i, cls, more);
            mark(cls, from, from + 1, HL_STRING);
            if (more)
                return encode(3 + static_cast<int>(q - lg.quotes.data()), 1);
            continue;
        }
        i = token(lg, s, n, i, cls);
    }
    return kind == 0 ? 0 : encode(kind, depth);
}
