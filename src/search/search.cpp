// Search: the compiler of MAGIC patterns into element lists (and their
// mirror image for matching backwards), the backtracking matcher, the fast
// literal scan driven by skip tables, the saved match texts, and the four
// search commands.
//
// Matching never takes exponential time. Whether the rest of a list matches
// from a position depends on nothing but the element and the position, so a
// closure element that failed at a position is remembered as failed there for
// the rest of the scan; and since every position inside a run of characters
// that a star or plus closure accepts sees the same run end, a failure at the
// run's first position is a failure at all of them. Each closure element
// keeps one interval of positions known to fail, counted in steps from where
// the scan began, so a scan tries each (element, position) pair about once.
#include "search/search.h"

#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cwctype>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/region.h"
#include "edit/word.h"
#include "search/replace.h"
#include "terminal/quit.h"
#include "text/char.h"
#include "text/undo.h"
#include "text/utf8.h"

std::array<char, NPAT> pat{};
std::array<char, NPAT> tap{};
std::array<PatternElement, NPAT> mcpat{};
std::array<PatternElement, NPAT> tapcm{};
short magical = FALSE;
char *patmatch = nullptr;
std::array<char *, NGROUPS> grpmatch{};
Line *matchline = nullptr;
int matchoff = 0;
int matchlen = 0;
int group_count = 0;
int searchtype = 0;

namespace {

JumpTable deltapat{};   // table of pat, for scanning forward
JumpTable tapatled{};   // table of tap, for scanning backward

// For group n: where its text starts and, in size, the match length counted
// (negated going forward) when the group's start was passed; group_len[n]
// the count when its end was passed. Their sum is the group's length.
std::array<Region, NGROUPS> group_reg{};
std::array<int, NGROUPS> group_len{};
int patcap = 0;   // bytes allocated for patmatch
int compiled_utf8 = -1;   // UTF-8 mode when pat was last compiled

// ---- Scan state ----

// A position with its distance in steps from where the scan began, counted
// in the scan's direction (so it grows whichever way the scan goes).
struct Pos {
    Line *lp;
    int off;
    long abs;
};

// Positions at which a closure element is known to fail; empty when lo > hi.
struct FailRange {
    long lo;
    long hi;
};

std::array<FailRange, NPAT> failed{};
const PatternElement *listbase = nullptr;
Line *hd = nullptr;                       // header of the buffer being scanned
// Case tables of this scan: fold maps a lower-case letter to upper case when
// case does not matter; other gives a letter's other case then.
std::array<unsigned char, 256> fold{};
std::array<unsigned char, 256> other{};
// The mode of this scan. In UTF-8 mode a step of the scan passes a whole
// UTF-8 sequence and yields its code point, or U8_BYTE + the byte for a
// byte of no character; a line break is still LINEBREAK, and positions
// count bytes.
bool scan_exact = false;
bool scan_utf8 = false;
constexpr int U8_BYTE = 0x110000;

// Rebuilt only when EXACT mode, UTF-8 mode or the character tables changed
// since. In UTF-8 mode the tables fold ASCII letters only: a byte of a
// character of several bytes never stands for another.
void set_case_tables() {
    static int built_exact = -1;
    static int built_utf8 = -1;
    static std::array<unsigned char, 256> built_upcase{};
    static std::array<unsigned char, 256> built_lowcase{};
    const int exact = exactmode();
    scan_exact = exact != 0;
    scan_utf8 = utf8mode != 0;
    if (exact == built_exact && utf8mode == built_utf8 && built_upcase == upcase &&
        built_lowcase == lowcase)
        return;
    for (int c = 0; c < 256; ++c) {
        const bool folds = !exact && (!utf8mode || (c < 0x80 && (chcase(c) & 0xFF) < 0x80));
        fold[c] = static_cast<unsigned char>(folds && is_lower(c) ? chcase(c) : c);
        other[c] = static_cast<unsigned char>(folds && is_letter(c) ? chcase(c) : c);
    }
    built_exact = exact;
    built_utf8 = utf8mode;
    built_upcase = upcase;
    built_lowcase = lowcase;
}

// The code of the character of a pattern at s (n bytes left, n >= 1) and
// its length in *len: in UTF-8 mode as a scan step yields it, else a byte.
int patchar(const char *s, int n, int *len) {
    const int b = static_cast<unsigned char>(s[0]);
    *len = 1;
    if (!utf8mode || b < 0x80)
        return b;
    int32_t cp;
    *len = u8decode(s, n, &cp);
    return cp >= 0 ? cp : U8_BYTE + b;
}

int32_t utf8len(int32_t cp) {
    char form[4];
    return u8encode(cp, form);
}

// The code that case-insensitive matching compares for a character of
// several bytes: its lower case when that has the same length.
int32_t widefold(int32_t c) {
    if (scan_exact || c >= U8_BYTE)
        return c;
    const int32_t f = u8fold(c);
    return f == c || utf8len(f) == utf8len(c) ? f : c;
}

// Two character codes of a UTF-8 scan match.
inline bool sameu(int c, int pc) {
    if ((c | pc) < 0x80)
        return fold[c] == fold[pc];
    return c >= 0x80 && pc >= 0x80 && (c == pc || widefold(c) == widefold(pc));
}

void note_mark_ends();

void begin_scan(const PatternElement *list) {
    hd = curwp->buffer->header;
    set_case_tables();
    note_mark_ends();
    listbase = list;
    if (list == nullptr)
        return;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        failed[i] = {LONG_MAX, LONG_MIN};
        if (list[i].kind == pe_end)
            break;
    }
}

inline int uc(char c) { return static_cast<unsigned char>(c); }

// A UTF-8 step over the sequence at off, forward, or the one that ends at
// off, backward.
int widestep(const Line *lp, int &off, int dir) {
    const char *t = lp->text();
    const int start = dir == 0 ? off : u8back(t, off);
    const int end = dir == 0 ? lp->length : off;
    int32_t cp;
    const int k = u8decode(t + start, end - start, &cp);
    off = dir == 0 ? off + k : start;
    return cp >= 0 ? cp : U8_BYTE + uc(t[start]);
}

// One step in direction dir; -1 at the buffer's edge. Forward from the end
// of the last line yields its line break and reaches the header (the end of
// the buffer); nothing lies before the first line.
inline int step(Line *&lp, int &off, int dir) {
    if (dir == 0) {
        if (off < lp->length) {
            if (scan_utf8 && uc(lp->text()[off]) >= 0x80)
                return widestep(lp, off, 0);
            return uc(lp->text()[off++]);
        }
        if (lp == hd)
            return -1;
        lp = lp->next;
        off = 0;
        return LINEBREAK;
    }
    if (off > 0) {
        if (scan_utf8 && uc(lp->text()[off - 1]) >= 0x80)
            return widestep(lp, off, 1);
        return uc(lp->text()[--off]);
    }
    Line *pv = lp->prev;
    if (pv == hd)
        return -1;
    lp = pv;
    off = pv->length;
    return LINEBREAK;
}

// The distance of a step, in bytes: a line break counts one.
inline int stepsize(const Line *lp, int off, const Line *was, int wasoff) {
    return lp != was ? 1 : off > wasoff ? off - wasoff : wasoff - off;
}

inline int step(Pos &p, int dir) {
    const Line *was = p.lp;
    const int wasoff = p.off;
    const int c = step(p.lp, p.off, dir);
    if (c >= 0)
        p.abs += stepsize(p.lp, p.off, was, wasoff);
    return c;
}

// Undoes a step made in direction dir; returns its size.
inline int unstep(Pos &p, int dir) {
    const Line *was = p.lp;
    const int wasoff = p.off;
    step(p.lp, p.off, 1 - dir);
    const int size = stepsize(p.lp, p.off, was, wasoff);
    p.abs -= size;
    return size;
}

// ---- Characters with their marks ----
//
// "." and the classes take a character together with the combining marks
// that follow it, as the cursor does; a literal compares code points.

inline bool markcode(int c) { return c >= 0x80 && c < U8_BYTE && u8mark(c); }

bool markat(const Line *lp, int off) {
    if (off >= lp->length || uc(lp->text()[off]) < 0x80)
        return false;
    int32_t cp;
    u8decode(lp->text() + off, lp->length - off, &cp);
    return markcode(cp);
}

// One step of "." or a class: in UTF-8 mode over a character and the marks
// after it (going backward, over marks to the character they follow, on
// the same line); returns the code of the character (of the first mark for
// marks with none).
int ustep(Pos &p, int dir) {
    if (!scan_utf8)
        return step(p, dir);
    int c = step(p, dir);
    if (c < 0 || c == LINEBREAK)
        return c;
    if (dir == 0) {
        while (markat(p.lp, p.off))
            step(p, 0);
        return c;
    }
    while (markcode(c) && p.off > 0) {
        Pos q = p;
        c = step(q, 1);
        p = q;
    }
    return c;
}

// Undoes a ustep made in direction dir; returns its size.
int unustep(Pos &p, int dir) {
    const long was = p.abs;
    ustep(p, 1 - dir);
    const int size = static_cast<int>(p.abs - was);
    p.abs = was - size;
    return size;
}

inline bool takesmarks(const PatternElement *pe) { return (pe->kind & PE_KIND) != pe_litchar; }

// Whether the pattern begins and ends with a mark, for splits.
bool pat_markfirst = false;
bool pat_marklast = false;

void note_mark_ends() {
    pat_markfirst = pat_marklast = false;
    const int n = static_cast<int>(std::strlen(pat.data()));
    if (!scan_utf8 || n == 0)
        return;
    int32_t cp;
    u8decode(pat.data(), n, &cp);
    pat_markfirst = markcode(cp);
    const int last = u8back(pat.data(), n);
    u8decode(pat.data() + last, n - last, &cp);
    pat_marklast = markcode(cp);
}

// In UTF-8 mode a match neither begins nor ends between a character and
// the marks after it, unless the pattern itself begins (ends) with a mark.
bool splits(const Line *slp, int soff, const Line *elp, int eoff) {
    return scan_utf8 && ((!pat_markfirst && soff > 0 && markat(slp, soff)) ||
                         (!pat_marklast && eoff > 0 && markat(elp, eoff)));
}

inline int charat(const Line *lp, int off) {
    return off == lp->length ? LINEBREAK : uc(lp->text()[off]);
}

inline bool classhas(const uint8_t *map, int c) {
    return (map[c >> 3] & (1 << (c & 7))) != 0;
}

// A class holds, after its map of byte values, the members of UTF-8 mode
// beyond ASCII as ranges of codes: a count, then pairs (first, last).
constexpr int NRANGES = NPAT;
constexpr std::size_t CLASSROOM = CLASSBYTES + sizeof(int32_t) * (1 + 2 * NRANGES);

int32_t *ranges(const uint8_t *map) {
    return reinterpret_cast<int32_t *>(const_cast<uint8_t *>(map) + CLASSBYTES);
}

bool inranges(const uint8_t *map, int c) {
    const int32_t *r = ranges(map);
    for (int32_t i = 0; i < r[0]; ++i)
        if (c >= r[1 + 2 * i] && c <= r[2 + 2 * i])
            return true;
    return false;
}

// A character of several bytes (or a byte of none) is in a class, in
// either case when case does not matter.
bool wideclass(const uint8_t *map, int c) {
    if (inranges(map, c))
        return true;
    if (scan_exact || c >= U8_BYTE)
        return false;
    for (const wint_t o : {std::towlower(static_cast<wint_t>(c)), std::towupper(static_cast<wint_t>(c))}) {
        const auto oc = static_cast<int32_t>(o);
        if (oc != c && utf8len(oc) == utf8len(c) && inranges(map, oc))
            return true;
    }
    return false;
}

// mceq with the case tables of the current scan.
inline bool fast_mceq(int c, const PatternElement *pe) {
    switch (pe->kind & PE_KIND) {
    case pe_litchar:
        if (scan_utf8 && (c | pe->value.c) >= 0x80)
            return sameu(c, pe->value.c);
        return fold[c] == fold[pe->value.c];
    case pe_any:
        return c != LINEBREAK;
    case pe_class:
        if (scan_utf8 && c >= 0x80)
            return wideclass(pe->value.cclmap, c);
        return classhas(pe->value.cclmap, c) || classhas(pe->value.cclmap, other[c]);
    case pe_notclass:
        if (scan_utf8 && c >= 0x80)
            return !wideclass(pe->value.cclmap, c);
        return !classhas(pe->value.cclmap, c) && !classhas(pe->value.cclmap, other[c]);
    default:
        return mceq(c, pe) != 0;
    }
}

// The rest of a UTF-8 literal from s (the part of it not yet compared)
// against the text from q, character by character. Going backward s is the
// literal reversed byte by byte, so its characters are read from a copy
// put back in order, from the end.
bool wide_liteq(Pos &q, int dir, const char *s) {
    char f[NPAT + 8];
    const int n = static_cast<int>(std::min(std::strlen(s), sizeof f));
    if (dir == 0) {
        for (int i = 0; i < n;) {
            int len;
            const int pc = patchar(s + i, n - i, &len);
            i += len;
            const int c = step(q, dir);
            if (c < 0 || !sameu(c, pc))
                return false;
        }
        return true;
    }
    for (int i = 0; i < n; ++i)
        f[n - 1 - i] = s[i];
    for (int j = n; j > 0;) {
        const int start = u8back(f, j);
        int len;
        const int pc = patchar(f + start, j - start, &len);
        j = start;
        const int c = step(q, dir);
        if (c < 0 || !sameu(c, pc))
            return false;
    }
    return true;
}

// liteq with the case tables of the current scan; the length matched is
// counted in bytes (a line break one).
int fast_liteq(Pos &p, int dir, const char *s) {
    Pos q = p;
    for (int n = 0; s[n] != '\0'; ++n) {
        if (scan_utf8 && uc(s[n]) >= 0x80) {
            if (!wide_liteq(q, dir, s + n))
                return 0;
            break;
        }
        const int c = step(q, dir);
        if (c < 0 || c > 0xFF || fold[c] != fold[uc(s[n])])
            return 0;
    }
    const int n = static_cast<int>(q.abs - p.abs);
    p = q;
    return n;
}

// Moves p by d characters in text order (negative: backwards); true, with p
// unchanged, when that would leave the buffer.
bool move_by(Pos &p, long d, int dir) {
    Line *lp = p.lp;
    long off = p.off + d;
    if (d > 0) {
        if (lp == hd)
            return true;
        while (off > lp->length) {
            off -= lp->length + 1;
            lp = lp->next;
            // The end of the buffer is a position, but nothing lies beyond.
            if (lp == hd && off > 0)
                return true;
        }
    } else {
        while (off < 0) {
            lp = lp->prev;
            if (lp == hd)
                return true;
            off += lp->length + 1;
        }
    }
    p.lp = lp;
    p.off = static_cast<int>(off);
    p.abs += dir == 0 ? d : -d;
    return false;
}

bool fbound_pos(const JumpTable *tbl, int d, Pos &p, int dir) {
    if (dir == 0) {
        if (p.lp == hd)
            return true;
        // The probe's inner loop stays on one line while it can.
        Line *lp = p.lp;
        long off = p.off;
        long abs = p.abs;
        while (d != 0) {
            off += d;
            abs += d;
            while (off > lp->length) {
                off -= lp->length + 1;
                lp = lp->next;
                if (lp == hd)
                    return true;
            }
            d = tbl->delta[charat(lp, static_cast<int>(off))];
        }
        p = {lp, static_cast<int>(off), abs};
        return false;
    }
    if (move_by(p, -(d + 1), dir))
        return true;
    for (;;) {
        d = tbl->delta[charat(p.lp, p.off)];
        if (d == 0)
            return false;
        if (move_by(p, -d, dir))
            return true;
    }
}

int match_list(const PatternElement *pe, int dir, Pos &p);

inline bool wordchar_after(const Line *lp, int off) {
    return wordat(lp, off) != FALSE;
}

inline bool wordchar_before(const Line *lp, int off) {
    return off > 0 && off <= lp->length && wordat(lp, lprevc(lp, off)) != FALSE;
}

void note_failure(FailRange &fr, long lo, long hi) {
    if (fr.lo <= fr.hi && hi + 1 >= fr.lo && lo <= fr.hi + 1) {
        fr.lo = std::min(fr.lo, lo);
        fr.hi = std::max(fr.hi, hi);
    } else {
        fr = {lo, hi};
    }
}

// A closure element at p, then the rest of the list: the longest run first,
// giving back one character at a time down to the minimum.
int match_closure(const PatternElement *pe, int dir, Pos &p) {
    FailRange &fr = failed[static_cast<std::size_t>(pe - listbase)];
    if (p.abs >= fr.lo && p.abs <= fr.hi)
        return FALSE;
    const bool optional = (pe->kind & pe_optional) != 0;
    const int least = (pe->kind & pe_plus) ? 1 : 0;
    const int entrylen = matchlen;
    const int most = optional ? 1 : INT_MAX;
    Pos q = p;
    int count = 0;
    bool known = false;   // stopped where the element is known to fail
    while (count < most) {
        if (!optional && count > 0 && q.abs == fr.lo) {
            known = true;
            break;
        }
        Pos r = q;
        const int c = takesmarks(pe) ? ustep(r, dir) : step(r, dir);
        if (c < 0 || !fast_mceq(c, pe))
            break;
        q = r;
        ++count;
    }
    // From a position known to fail, every count that reaches it or beyond
    // has been tried already.
    int top = count;
    if (known) {
        top = count + least - 1;
        if (top < count)
            (void)(takesmarks(pe) ? unustep(q, dir) : unstep(q, dir));
    }
    const long lastfail = known ? q.abs + (top < count ? 0 : -1) : q.abs;
    if (top >= least) {
        matchlen = entrylen + static_cast<int>(q.abs - p.abs);
        for (int j = top;; --j) {
            if (match_list(pe + 1, dir, q) == TRUE) {
                p = q;
                return TRUE;
            }
            if (j == least)
                break;
            matchlen -= takesmarks(pe) ? unustep(q, dir) : unstep(q, dir);
        }
        matchlen = entrylen;
    }
    if (optional)
        note_failure(fr, p.abs, p.abs);
    else
        note_failure(fr, p.abs, lastfail);
    return FALSE;
}

int match_list(const PatternElement *pe, int dir, Pos &p) {
    const Pos start = p;
    const int startlen = matchlen;
    for (;; ++pe) {
        if (pe->kind & PE_CLOSURE) {
            if (match_closure(pe, dir, p) == TRUE)
                return TRUE;
            break;
        }
        const int kind = pe->kind & PE_KIND;
        bool ok = true;
        switch (kind) {
        case pe_end:
            return TRUE;
        case pe_jumplit:
        case pe_litstring: {
            const char *s = kind == pe_jumplit ? pe->value.jmptable->lit.data() : pe->value.lstring;
            const int n = fast_liteq(p, dir, s);
            ok = n > 0;
            matchlen += n;
            break;
        }
        case pe_litchar:
        case pe_any:
        case pe_class:
        case pe_notclass: {
            const long was = p.abs;
            const int c = kind == pe_litchar ? step(p, dir) : ustep(p, dir);
            ok = c >= 0 && fast_mceq(c, pe);
            matchlen += static_cast<int>(p.abs - was);
            break;
        }
        case pe_bol:
            ok = p.off == 0;
            break;
        case pe_eol:
            ok = p.off == p.lp->length;
            break;
        case pe_bow:
            ok = wordchar_after(p.lp, p.off) && !wordchar_before(p.lp, p.off);
            break;
        case pe_eow:
            ok = !wordchar_after(p.lp, p.off) && wordchar_before(p.lp, p.off);
            break;
        case pe_groupbeg:
            group_reg[pe->value.group] = {p.lp, p.off, dir == 0 ? -matchlen : matchlen};
            break;
        case pe_groupend:
            group_len[pe->value.group] = dir == 0 ? matchlen : -matchlen;
            break;
        default:
            mlwrite("%%mceq: what is %d?", kind);
            ok = false;
            break;
        }
        if (!ok)
            break;
    }
    p = start;
    matchlen = startlen;
    return FALSE;
}

// ---- The compiler ----

void free_element(PatternElement &e, bool ownsmaps) {
    switch (e.kind & PE_KIND) {
    case pe_litstring:
        std::free(e.value.lstring);
        break;
    case pe_jumplit:
        std::free(e.value.jmptable);
        break;
    case pe_class:
    case pe_notclass:
        if (ownsmaps)
            std::free(e.value.cclmap);
        break;
    default:
        break;
    }
    e.kind = pe_end;
}

bool is_closure_char(char c) { return c == '*' || c == '+' || c == '?'; }

// Adds the codes first..last to a class: bytes (in UTF-8 mode ASCII) to
// its map, the rest to its ranges.
void addmembers(int first, int last, uint8_t *map) {
    const int top = utf8mode ? 0x7F : 0xFF;
    for (int c = first; c <= last && c <= top; ++c)
        setbit(c, map);
    if (last <= top)
        return;
    int32_t *r = ranges(map);
    if (r[0] < NRANGES) {
        r[1 + 2 * r[0]] = std::max(first, top + 1);
        r[2 + 2 * r[0]] = last;
        ++r[0];
    }
}

// Compiles a class; cp stands on "[" and is left on its "]". In UTF-8 mode
// its members are whole characters.
bool cclmake(const char *&cp, PatternElement &e) {
    auto *map = static_cast<uint8_t *>(room(CLASSROOM));
    if (map == nullptr) {
        mlabort("%Out of memory");
        return false;
    }
    std::memset(map, 0, CLASSROOM);
    const char *p = cp + 1;
    e.kind = pe_class;
    if (*p == '^') {
        e.kind = pe_notclass;
        ++p;
    }
    e.value.cclmap = map;
    if (*p == ']') {
        mlwrite("%%No characters in character class");
        return false;   // the caller releases the map with the element
    }
    const char *end = p + std::strlen(p);
    int prev = -1;
    int len;
    while (*p != '\0' && *p != ']') {
        if (*p == '\\') {
            if (p[1] == '\0')
                break;
            prev = patchar(p + 1, static_cast<int>(end - p - 1), &len);
            addmembers(prev, prev, map);
            p += 1 + len;
        } else if (*p == '-' && prev >= 0 && p[1] != ']' && p[1] != '\0' &&
                   patchar(p + 1, static_cast<int>(end - p - 1), &len) >= prev) {
            const int last = patchar(p + 1, static_cast<int>(end - p - 1), &len);
            addmembers(prev, last, map);
            prev = last;
            p += 1 + len;
        } else {
            prev = patchar(p, static_cast<int>(end - p), &len);
            addmembers(prev, prev, map);
            p += len;
        }
    }
    if (*p != ']') {
        mlwrite("%%Character class not ended");
        return false;
    }
    cp = p;
    return true;
}

bool ends_run(const char *p) {
    return *p == '.' || *p == '[' || *p == '^' || *p == '$' ||
           (p[0] == '\\' && (p[1] == '(' || p[1] == ')' || p[1] == '<' || p[1] == '>'));
}

// Compiles a run of literal characters from cp, leaving cp after it. In
// UTF-8 mode a character is a whole UTF-8 sequence.
bool litmake(const char *&cp, PatternElement &e) {
    std::array<char, NPAT> run{};
    int len = 0;
    int chars = 0;
    const char *p = cp;
    while (*p != '\0' && len < NPAT - 1) {
        if (len > 0 && ends_run(p))
            break;
        const char *here = p;
        const char *at = p;
        if (*p == '\\' && p[1] != '\0') {
            magical = TRUE;
            ++at;
        }
        int size;
        patchar(at, static_cast<int>(std::strlen(at)), &size);
        if (len + size > NPAT - 1)
            break;
        std::memcpy(run.data() + len, at, static_cast<std::size_t>(size));
        len += size;
        ++chars;
        p = at + size;
        if (is_closure_char(*p)) {
            // The closure takes the last character alone.
            if (chars >= 2) {
                len -= size;
                --chars;
                p = here;
            }
            break;
        }
    }
    run[static_cast<std::size_t>(len)] = '\0';
    cp = p;
    if (chars == 1) {
        int size;
        e.kind = pe_litchar;
        e.value.c = patchar(run.data(), len, &size);
        return true;
    }
    e.value.lstring = copystr(run.data());
    if (e.value.lstring == nullptr) {
        mlabort("%Out of memory");
        return false;
    }
    e.kind = pe_litstring;
    return true;
}

// The state of one compilation of pat.
struct Compile {
    const char *p;              // the pattern cursor
    int count = 0;              // elements written
    bool cantake = false;       // the element written last may take a closure
    std::array<int, 9> open{};  // numbers of the groups open, innermost last
    int depth = 0;
};

PatternElement &next_element(Compile &c) { return mcpat[static_cast<std::size_t>(c.count)]; }

// A literal run from the cursor; it may take a closure.
bool compile_literal(Compile &c) {
    if (!litmake(c.p, next_element(c)))
        return false;
    ++c.count;
    c.cantake = true;
    return true;
}

// "\(", "\)", "\<" or "\>" at the cursor; none takes a closure.
bool compile_bracket(Compile &c) {
    magical = TRUE;
    PatternElement &e = next_element(c);
    const char what = c.p[1];
    if (what == ')' && c.depth == 0) {
        ++c.p;   // a ")" with no group open is literal
        return compile_literal(c);
    }
    if (what == '(') {
        if (++group_count > 9) {
            mlwrite("Too many groups");
            return false;
        }
        e.kind = pe_groupbeg;
        e.value.group = group_count;
        c.open[static_cast<std::size_t>(c.depth++)] = group_count;
    } else if (what == ')') {
        e.kind = pe_groupend;
        e.value.group = c.open[static_cast<std::size_t>(--c.depth)];
    } else {
        e.kind = what == '<' ? pe_bow : pe_eow;
    }
    ++c.count;
    c.p += 2;
    c.cantake = false;
    return true;
}

// One element (or one closure added to the last) from the cursor.
bool compile_one(Compile &c) {
    const char ch = *c.p;
    PatternElement &e = next_element(c);
    if (ch == '[') {
        ++c.count;   // the element holds a map that must be released on failure
        if (!cclmake(c.p, e))
            return false;
        ++c.p;
        c.cantake = true;
        magical = TRUE;
    } else if (ch == '.') {
        e.kind = pe_any;
        ++c.count;
        ++c.p;
        c.cantake = true;
        magical = TRUE;
    } else if (is_closure_char(ch) && c.cantake) {
        mcpat[static_cast<std::size_t>(c.count - 1)].kind |=
            ch == '*' ? pe_star : ch == '+' ? pe_plus : pe_optional;
        ++c.p;
        c.cantake = false;
        magical = TRUE;
    } else if ((ch == '^' && c.p == pat.data()) || (ch == '$' && c.p[1] == '\0')) {
        e.kind = ch == '^' ? pe_bol : pe_eol;
        ++c.count;
        ++c.p;
        c.cantake = false;
        magical = TRUE;
    } else if (ch == '\\' && c.p[1] != '\0' && std::strchr("()<>", c.p[1]) != nullptr) {
        return compile_bracket(c);
    } else {
        if (ch == '\\')
            magical = TRUE;
        return compile_literal(c);
    }
    return true;
}

// tapcm from mcpat: the elements in reverse order, each string reversed.
bool mirror(int count) {
    for (int i = 0; i < count; ++i) {
        const PatternElement &src = mcpat[static_cast<std::size_t>(count - 1 - i)];
        PatternElement &dst = tapcm[static_cast<std::size_t>(i)];
        dst = src;
        if ((src.kind & PE_KIND) == pe_litstring) {
            dst.value.lstring = copystr(src.value.lstring);
            if (dst.value.lstring == nullptr) {
                dst.kind = pe_end;
                mlabort("%Out of memory");
                return false;
            }
            strrev(dst.value.lstring);
        }
        tapcm[static_cast<std::size_t>(i + 1)].kind = pe_end;
    }
    tapcm[static_cast<std::size_t>(count)].kind = pe_end;
    return true;
}

// A literal string first in a list is scanned for with its skip table;
// in UTF-8 mode only one of ASCII characters, whose bytes are characters.
void make_jumplit(PatternElement &e) {
    if (e.kind != pe_litstring)
        return;
    if (utf8mode)
        for (const char *c = e.value.lstring; *c != '\0'; ++c)
            if (uc(*c) >= 0x80)
                return;
    auto *tbl = static_cast<JumpTable *>(room(sizeof(JumpTable)));
    if (tbl == nullptr)
        return;
    make_delta(e.value.lstring, tbl);
    std::free(e.value.lstring);
    e.kind = pe_jumplit;
    e.value.jmptable = tbl;
}

// In UTF-8 mode, the bytes that begin a character of several bytes: a
// position on one is always a character's start. Only forward: going
// backward the byte before a position is a character's last.
bool wide_firsts(int dir, uint8_t *map) {
    if (dir != 0)
        return false;
    for (int c = 0xC2; c <= 0xF4; ++c)
        setbit(c, map);
    return true;
}

// The first characters a list can begin with, as a class map, when the list
// must consume one of them at its start. FALSE when any position may match.
// In UTF-8 mode the map holds ASCII characters and, for characters of
// several bytes, their first bytes; FALSE too when a byte of no character
// could begin a match.
bool first_chars(const PatternElement *list, uint8_t *map, int dir) {
    std::memset(map, 0, CLASSBYTES);
    const PatternElement *pe = list;
    while ((pe->kind & PE_KIND) == pe_groupbeg || (pe->kind & PE_KIND) == pe_groupend ||
           (pe->kind & PE_KIND) == pe_bow || (pe->kind & PE_KIND) == pe_eow)
        ++pe;
    const int kind = pe->kind & PE_KIND;
    if (pe->kind & (pe_star | pe_optional))
        return false;
    if (kind == pe_litstring || kind == pe_jumplit) {
        const char *s = kind == pe_jumplit ? pe->value.jmptable->lit.data() : pe->value.lstring;
        if (scan_utf8 && uc(s[0]) >= 0x80) {
            int len;
            return dir == 0 && patchar(s, static_cast<int>(std::strlen(s)), &len) < U8_BYTE &&
                   wide_firsts(dir, map);
        }
        setbit(uc(s[0]), map);
        setbit(other[uc(s[0])], map);
        return true;
    }
    if (kind != pe_litchar && kind != pe_any && kind != pe_class && kind != pe_notclass)
        return false;
    if (!scan_utf8) {
        for (int c = 0; c < 256; ++c)
            if (fast_mceq(c, pe))
                setbit(c, map);
        return true;
    }
    for (int c = 0; c < 0x80; ++c)
        if (fast_mceq(c, pe))
            setbit(c, map);
    switch (kind) {
    case pe_litchar:
        return pe->value.c < 0x80 || (pe->value.c < U8_BYTE && wide_firsts(dir, map));
    case pe_class: {
        const int32_t *r = ranges(pe->value.cclmap);
        if (r[0] == 0)
            return true;
        for (int32_t i = 0; i < r[0]; ++i)
            if (r[2 + 2 * i] >= U8_BYTE)
                return false;
        return wide_firsts(dir, map);
    }
    default:
        return false;   // "." and the classes of what is not listed
    }
}

// Moves p in direction dir to the next position whose next character (in
// that direction) is in map, not passing the buffer's edge. False when none.
bool skip_to(Pos &p, int dir, const uint8_t *map) {
    if (dir == 0) {
        for (;;) {
            const Line *lp = p.lp;
            const auto *t = reinterpret_cast<const unsigned char *>(lp->text());
            int off = p.off;
            const int len = lp->length;
            while (off < len && !classhas(map, t[off]))
                ++off;
            p.abs += off - p.off;
            p.off = off;
            if (off < len || classhas(map, LINEBREAK))
                return !boundry(p.lp, p.off, 0);
            if (boundry(p.lp, p.off, 0))
                return false;
            p.lp = p.lp->next;
            p.off = 0;
            ++p.abs;
        }
    }
    for (;;) {
        const auto *t = reinterpret_cast<const unsigned char *>(p.lp->text());
        int off = p.off;
        while (off > 0 && !classhas(map, t[off - 1]))
            --off;
        p.abs += p.off - off;
        p.off = off;
        if (off > 0 || classhas(map, LINEBREAK))
            return !boundry(p.lp, p.off, 1);
        if (boundry(p.lp, p.off, 1))
            return false;
        p.lp = p.lp->prev;
        p.off = p.lp->length;
        ++p.abs;
    }
}

// Puts the point at the match from start to end (text order) and saves it.
int found(const Pos &start, const Pos &end, int pointend) {
    matchline = start.lp;
    matchoff = start.off;
    const Pos &to = pointend == 0 ? start : end;
    curwp->dotline = to.lp;
    curwp->dotpos = to.off;
    curwp->flags |= WIN_MOVE;
    return savematch();
}

}  // namespace

int exactmode() { return (curwp->buffer->modes & MODE_EXACT) != 0 ? TRUE : FALSE; }
int magicmode() { return (curwp->buffer->modes & MODE_MAGIC) != 0 ? TRUE : FALSE; }

void setbit(int c, uint8_t *map) {
    if (c >= 0 && c < 256)
        map[c >> 3] = static_cast<uint8_t>(map[c >> 3] | (1 << (c & 7)));
}

int biteq(int c, const uint8_t *map) {
    return c >= 0 && c < 256 && classhas(map, c) ? TRUE : FALSE;
}

int eq(int a, int b) {
    a &= 0xFF;
    b &= 0xFF;
    // In UTF-8 mode a byte of several-byte character matches only itself.
    if (!exactmode() && !(utf8mode && (a >= 0x80 || b >= 0x80))) {
        if (is_lower(a))
            a = chcase(a) & 0xFF;
        if (is_lower(b))
            b = chcase(b) & 0xFF;
    }
    return a == b ? TRUE : FALSE;
}

int mceq(int c, const PatternElement *pe) {
    const int kind = pe->kind & PE_KIND;
    const bool fold_letters = !exactmode() && is_letter(c);
    switch (kind) {
    case pe_litchar:
        return eq(c, pe->value.c);
    case pe_any:
        return c != LINEBREAK ? TRUE : FALSE;
    case pe_class:
        return biteq(c, pe->value.cclmap) ||
                       (fold_letters && biteq(chcase(c) & 0xFF, pe->value.cclmap))
                   ? TRUE
                   : FALSE;
    case pe_notclass:
        return !biteq(c, pe->value.cclmap) &&
                       !(fold_letters && biteq(chcase(c) & 0xFF, pe->value.cclmap))
                   ? TRUE
                   : FALSE;
    default:
        mlwrite("%%mceq: what is %d?", kind);
        return FALSE;
    }
}

int nextch(Line *&lp, int &off, int dir) {
    hd = curwp->buffer->header;
    set_case_tables();
    return step(lp, off, dir);
}

int liteq(Line *&lp, int &off, int dir, const char *s) {
    hd = curwp->buffer->header;
    set_case_tables();
    Pos p{lp, off, 0};
    const int n = fast_liteq(p, dir, s);
    if (n > 0) {
        lp = p.lp;
        off = p.off;
    }
    return n;
}

// Forward, the edge is the end of the buffer: a match may still begin at the
// end of the last line, on its line break, as the literal scan finds it.
int boundry(const Line *lp, int off, int dir) {
    const Line *h = curwp->buffer->header;
    if (dir == 0)
        return lp == h ? TRUE : FALSE;
    return (lp == h && h->next == h) || (lp->prev == h && off == 0) ? TRUE : FALSE;
}

int midchar(const Line *lp, int off, const char *s, bool start) {
    if (!utf8mode || off <= 0 || !markat(lp, off))
        return FALSE;
    const int n = static_cast<int>(std::strlen(s));
    if (n == 0)
        return TRUE;
    const int at = start ? 0 : u8back(s, n);
    int32_t cp;
    u8decode(s + at, n - at, &cp);
    return markcode(cp) ? FALSE : TRUE;
}

int amatch(const PatternElement *pe, int dir, Line *&lp, int &off) {
    begin_scan(pe);
    Pos p{lp, off, 0};
    if (match_list(pe, dir, p) != TRUE)
        return FALSE;
    lp = p.lp;
    off = p.off;
    return TRUE;
}

void mcclear() {
    for (PatternElement &e : tapcm) {
        if (e.kind == pe_end)
            break;
        free_element(e, false);
    }
    for (PatternElement &e : mcpat) {
        if (e.kind == pe_end)
            break;
        free_element(e, true);
    }
    mcpat[0].kind = pe_end;
    tapcm[0].kind = pe_end;
    for (char *&g : grpmatch) {
        std::free(g);
        g = nullptr;
    }
    patmatch = nullptr;
    patcap = 0;
    group_count = 0;
    magical = FALSE;
}

int mcstr() {
    mcclear();
    compiled_utf8 = utf8mode;
    Compile c{pat.data()};
    bool ok = true;
    while (*c.p != '\0' && ok) {
        ok = compile_one(c);
        next_element(c).kind = pe_end;
    }
    if (ok && c.depth != 0) {
        mlwrite("Group not ended");
        ok = false;
    }
    ok = ok && mirror(c.count);
    if (!ok) {
        mcclear();
        return FALSE;
    }
    make_jumplit(mcpat[0]);
    make_jumplit(tapcm[0]);
    return TRUE;
}

int savematch() {
    // The storage is kept while it is large enough: a replace saves one
    // match after another of the same size.
    char *text = patmatch;
    if (text == nullptr || matchlen + 1 > patcap) {
        text = static_cast<char *>(reroom(patmatch, static_cast<std::size_t>(matchlen) + 1));
        if (text == nullptr) {
            mlabort("%Out of memory");
            return ABORT;
        }
        patcap = matchlen + 1;
    }
    patmatch = grpmatch[0] = text;
    const Region whole{matchline, matchoff, matchlen};
    regtostr(text, &whole);
    for (int g = 1; g <= group_count; ++g) {
        Region r = group_reg[static_cast<std::size_t>(g)];
        r.size = std::max(0L, r.size + group_len[static_cast<std::size_t>(g)]);
        auto *gt = static_cast<char *>(reroom(grpmatch[static_cast<std::size_t>(g)],
                                              static_cast<std::size_t>(r.size) + 1));
        if (gt == nullptr) {
            mlabort("%Out of memory");
            return ABORT;
        }
        grpmatch[static_cast<std::size_t>(g)] = gt;
        regtostr(gt, &r);
    }
    return TRUE;
}

namespace {

// The scan of an element list (mcpat, tapcm or a literal's own) from the
// point; arguments and results as mcscanner's.
int scan_list(const PatternElement *list, int dir, int pointend, int n) {
    begin_scan(list);
    Line *const homeline = curwp->dotline;
    const int homepos = curwp->dotpos;
    Pos p{curwp->dotline, curwp->dotpos, 0};
    const JumpTable *tbl = list[0].kind == pe_jumplit ? list[0].value.jmptable : nullptr;
    std::array<uint8_t, CLASSBYTES> firsts{};
    const bool filter = tbl == nullptr && first_chars(list, firsts.data(), dir);
    const PatternElement *rest = tbl != nullptr ? list + 1 : list;
    int d = tbl != nullptr ? tbl->lastpos : 0;
    while (!boundry(p.lp, p.off, dir)) {
        quitcheck();   // a hang-up or termination during a long search
        Pos s = p;
        Pos q = p;
        matchlen = 0;
        if (tbl != nullptr) {
            if (fbound_pos(tbl, d, s, dir))
                break;
            move_by(s, dir == 0 ? -tbl->lastpos : tbl->lastpos + 1, dir);
            q = s;
            matchlen = fast_liteq(q, dir, tbl->lit.data());
            d = tbl->jump;
            if (matchlen == 0) {
                p = s;
                continue;
            }
        } else if (filter) {
            if (!skip_to(s, dir, firsts.data()))
                break;
            q = s;
        }
        if (match_list(rest, dir, q) != TRUE ||
            (dir == 0 ? splits(s.lp, s.off, q.lp, q.off) : splits(q.lp, q.off, s.lp, s.off))) {
            p = s;
            if (tbl == nullptr)
                step(p, dir);
            continue;
        }
        const int status = dir == 0 ? found(s, q, pointend) : found(q, s, pointend);
        if (status != TRUE)
            return status;
        if (--n <= 0)
            return TRUE;
        // On beyond this match; an empty match moves on by one character.
        p = q;
        if (matchlen == 0 && step(p, dir) < 0)
            break;
        if (tbl != nullptr)
            d = tbl->lastpos;
    }
    curwp->dotline = homeline;
    curwp->dotpos = homepos;
    return FALSE;
}

}  // namespace

int mcscanner(int dir, int pointend, int n) {
    return scan_list(dir == 0 ? mcpat.data() : tapcm.data(), dir, pointend, n);
}

// ---- The literal scan ----

void make_delta(const char *lit, JumpTable *tbl) {
    const int len = static_cast<int>(std::strlen(lit));
    bytecopy(tbl->lit.data(), lit, static_cast<int>(tbl->lit.size()) - 1);
    tbl->delta.fill(len);
    for (int i = 0; i < len - 1; ++i) {
        const int c = uc(lit[i]);
        tbl->delta[static_cast<std::size_t>(c)] = len - 1 - i;
        if (is_letter(c))
            tbl->delta[static_cast<std::size_t>(chcase(c) & 0xFF)] = len - 1 - i;
    }
    const int last = len > 0 ? uc(lit[len - 1]) : 0;
    tbl->lastpos = len - 1;
    tbl->jump = len - 1 + tbl->delta[static_cast<std::size_t>(last)];
    tbl->delta[static_cast<std::size_t>(last)] = 0;
    if (is_letter(last))
        tbl->delta[static_cast<std::size_t>(chcase(last) & 0xFF)] = 0;
}

void setjtable() {
    tap = pat;
    strrev(tap.data());
    make_delta(pat.data(), &deltapat);
    make_delta(tap.data(), &tapatled);
}

int fbound(const JumpTable *tbl, int d, Line *&lp, int &off, int dir) {
    hd = curwp->buffer->header;
    Pos p{lp, off, 0};
    if (fbound_pos(tbl, d, p, dir))
        return TRUE;
    lp = p.lp;
    off = p.off;
    return FALSE;
}

int movelocalpoint(int d, int &off, Line *&lp) {
    hd = curwp->buffer->header;
    Pos p{lp, off, 0};
    if (d == 0)
        return FALSE;
    if (move_by(p, d, 0))
        return TRUE;
    lp = p.lp;
    off = p.off;
    return FALSE;
}

namespace {

// How common a byte is in text, lower for rarer ones: the space and the
// letters by their frequency in English prose, then digits and punctuation,
// then the rest.
int commonness(int c) {
    static constexpr std::string_view byfrequency = "etaoinshrdlcumwfgypbvkjxqz";
    if (c == ' ')
        return 100;
    const std::size_t at = byfrequency.find(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (at != std::string_view::npos)
        return 90 - static_cast<int>(at);
    if (c >= '0' && c <= '9')
        return 40;
    if (c > ' ' && c < 127)
        return 30;
    return 10;
}

// The two bytes a candidate start is tested on before the literal is
// compared: at `at1` and `at2` past the start, each one of two bytes (the
// literal's character in either case when case does not matter), also
// repeated sixteen times for trying sixteen starts at once.
struct Probe {
    int at1, at2;
    unsigned char a1, b1, a2, b2;
#if defined(__SSE2__)
    __m128i va1, vb1, va2, vb2;
#endif
};

Probe makeprobe(int at1, int at2, const unsigned char *lit) {
    Probe p{};
    p.at1 = at1;
    p.at2 = at2;
    p.a1 = lit[at1];
    p.b1 = other[lit[at1]];
    p.a2 = lit[at2];
    p.b2 = other[lit[at2]];
#if defined(__SSE2__)
    p.va1 = _mm_set1_epi8(static_cast<char>(p.a1));
    p.vb1 = _mm_set1_epi8(static_cast<char>(p.b1));
    p.va2 = _mm_set1_epi8(static_cast<char>(p.a2));
    p.vb2 = _mm_set1_epi8(static_cast<char>(p.b2));
#endif
    return p;
}

bool probed(const unsigned char *t, int s, const Probe &p) {
    const unsigned char c1 = t[s + p.at1];
    const unsigned char c2 = t[s + p.at2];
    return (c1 == p.a1 || c1 == p.b1) && (c2 == p.a2 || c2 == p.b2);
}

#if defined(__SSE2__)
// One bit for each of the sixteen starts from `at` where both probe bytes fit.
unsigned probemask(const unsigned char *t, int at, const Probe &p) {
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + at + p.at1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + at + p.at2));
    const __m128i m1 = _mm_or_si128(_mm_cmpeq_epi8(c1, p.va1), _mm_cmpeq_epi8(c1, p.vb1));
    const __m128i m2 = _mm_or_si128(_mm_cmpeq_epi8(c2, p.va2), _mm_cmpeq_epi8(c2, p.vb2));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(m1, m2)));
}
#endif

// The first start from `from` to `last` (inclusive) where both probe bytes
// fit, or last + 1. No byte is read beyond the probes of the last start
// (the text holds them: a start leaves room for the literal). Sixteen
// starts are tried at once, and the last sixteen of the line again,
// overlapping, instead of the rest one at a time.
int find_probe(const unsigned char *t, int from, int last, const Probe &p) {
    int s = from;
#if defined(__SSE2__)
    if (last + 1 >= 16) {
        for (; s + 15 <= last; s += 16)
            if (const unsigned mask = probemask(t, s, p); mask != 0)
                return s + __builtin_ctz(mask);
        if (s > last)
            return last + 1;
        const int base = last - 15;   // the last sixteen starts; those below s were tried
        const unsigned mask = probemask(t, base, p) >> (s - base);
        return mask != 0 ? s + __builtin_ctz(mask) : last + 1;
    }
#endif
    for (; s <= last; ++s)
        if (probed(t, s, p))
            return s;
    return last + 1;
}

// The forward literal scan for a literal without a line break, which can
// only match inside one line. Each line is searched for starts where the
// literal's two rarest characters (in either case when case does not
// matter) stand at their places, sixteen starts at a time, and the literal
// compared at each one found.
int scan_lines(const JumpTable *tbl, int pointend, int n) {
    const int len1 = tbl->lastpos + 1;
    const auto *lit = reinterpret_cast<const unsigned char *>(tbl->lit.data());
    int r1 = 0;
    for (int k = 1; k < len1; ++k)
        if (commonness(lit[k]) < commonness(lit[r1]))
            r1 = k;
    int r2 = r1;
    for (int k = 0; k < len1; ++k)
        if (k != r1 && (r2 == r1 || commonness(lit[k]) < commonness(lit[r2])))
            r2 = k;
    const Probe probe = makeprobe(r1, r2, lit);
    Line *lp = curwp->dotline;
    int off = curwp->dotpos;
    for (; lp != hd; lp = lp->next, off = 0) {
        quitcheck();
        const auto *t = reinterpret_cast<const unsigned char *>(lp->text());
        const int last = lp->length - len1;   // the last start that leaves room
        for (int s = find_probe(t, off, last, probe); s <= last; s = find_probe(t, s + 1, last, probe)) {
            int k = 0;
            while (k < len1 && fold[t[s + k]] == fold[lit[k]])
                ++k;
            if (k < len1 || splits(lp, s, lp, s + len1))
                continue;
            matchlen = len1;
            const int status = found({lp, s, 0}, {lp, s + len1, 0}, pointend);
            if (status != TRUE)
                return status;
            if (--n <= 0)
                return TRUE;
            s += len1 - 1;   // on beyond this match
        }
    }
    return FALSE;
}

}  // namespace

int scanner(int dir, int pointend, int n) {
    const JumpTable *tbl = dir == 0 ? &deltapat : &tapatled;
    if (tbl->lit[0] == '\0')
        return FALSE;
    if (utf8mode) {
        // A literal with characters of several bytes is compared character
        // by character, from character starts only.
        for (const char *c = tbl->lit.data(); *c != '\0'; ++c) {
            if (uc(*c) >= 0x80) {
                std::array<PatternElement, 2> list{};
                list[0].kind = pe_litstring;
                list[0].value.lstring = (dir == 0 ? pat : tap).data();
                list[1].kind = pe_end;
                return scan_list(list.data(), dir, pointend, n);
            }
        }
    }
    begin_scan(nullptr);
    if (dir == 0 && std::strchr(tbl->lit.data(), LINEBREAK) == nullptr) {
        Line *const homeline = curwp->dotline;
        const int homepos = curwp->dotpos;
        const int status = scan_lines(tbl, pointend, n);
        if (status == FALSE) {
            curwp->dotline = homeline;
            curwp->dotpos = homepos;
        }
        return status;
    }
    Line *const homeline = curwp->dotline;
    const int homepos = curwp->dotpos;
    Pos p{curwp->dotline, curwp->dotpos, 0};
    int d = tbl->lastpos;
    for (;;) {
        quitcheck();
        if (fbound_pos(tbl, d, p, dir))
            break;
        Pos s = p;
        move_by(s, dir == 0 ? -tbl->lastpos : tbl->lastpos + 1, dir);
        Pos q = s;
        if (fast_liteq(q, dir, tbl->lit.data()) == 0 ||
            (dir == 0 ? splits(s.lp, s.off, q.lp, q.off) : splits(q.lp, q.off, s.lp, s.off))) {
            p = s;
            d = tbl->jump;
            continue;
        }
        matchlen = tbl->lastpos + 1;
        const int status = dir == 0 ? found(s, q, pointend) : found(q, s, pointend);
        if (status != TRUE)
            return status;
        if (--n <= 0)
            return TRUE;
        p = q;
        d = tbl->lastpos;
    }
    curwp->dotline = homeline;
    curwp->dotpos = homepos;
    return FALSE;
}

// ---- Reading patterns and the commands ----

int readpattern(const char *prompt, std::array<char, NPAT> &buf, int sflag) {
    // One more character than the field holds, so that a longer answer is
    // refused instead of being cut without a word.
    std::array<char, NPAT + 1> answer{};
    if (!clexec)
        mlprompt(prompt, buf.data(), sterm);
    int status = nextarg(nullptr, answer.data(), static_cast<int>(answer.size()), sterm);
    if (status == ABORT)
        return ABORT;
    // An empty search pattern (a command line can give one) is an empty
    // answer: no command can search for nothing. An empty replacement is
    // kept, so that a script can delete what it finds.
    if (status == TRUE && sflag && answer[0] == '\0')
        status = FALSE;
    if (status == TRUE && std::strlen(answer.data()) > NPAT - 1) {
        // Refused as a whole: the command must not go on with an old or an
        // empty pattern in its place.
        mlwrite("%%Pattern too long");
        return ABORT;
    }
    if (status == TRUE) {
        lastflag &= ~CMD_HUNT;
        setfield(buf, answer.data());
        if (sflag)
            setjtable();
    } else if (buf[0] != '\0') {
        status = TRUE;
    } else {
        return FALSE;
    }
    if (magicmode())
        return sflag ? mcstr() : rmcstr();
    mcclear();
    rmcclear();
    return TRUE;
}

namespace {

int hunt(int dir, int n) {
    if ((dir == 0 ? pat : tap)[0] == '\0') {
        mlwrite("No pattern set");
        return FALSE;
    }
    const bool usemagic = magicmode() != 0;
    // A pattern compiled in the other UTF-8 mode reads its characters
    // differently: it is compiled again.
    if (usemagic && ((dir == 0 ? mcpat : tapcm)[0].kind == pe_end || compiled_utf8 != utf8mode) &&
        mcstr() != TRUE)
        return FALSE;
    int pointend = dir == 0 ? 1 : 0;
    if ((dir == 0 && searchtype == 1) || (dir == 1 && searchtype == 2)) {
        pointend = 1 - pointend;
        if (lastflag & CMD_HUNT)
            n = std::max(n + 1, 2);
    }
    const int status = usemagic && magical ? mcscanner(dir, pointend, n) : scanner(dir, pointend, n);
    if (status == FALSE)
        mlwrite("Not found ");
    thisflag |= CMD_HUNT;
    return status;
}

}  // namespace

int forwhunt(int f, int n) {
    if (n < 0)
        return backhunt(f, -n);
    return hunt(0, n);
}

int backhunt(int f, int n) {
    if (n < 0)
        return forwhunt(f, -n);
    return hunt(1, n);
}

int forwsearch(int f, int n) {
    if (n < 0)
        return backsearch(f, -n);
    const int status = readpattern("Search ", pat, TRUE);
    return status == TRUE ? forwhunt(f, n) : status;
}

int backsearch(int f, int n) {
    if (n < 0)
        return forwsearch(f, -n);
    const int status = readpattern("Reverse search ", pat, TRUE);
    return status == TRUE ? backhunt(f, n) : status;
}

void search_reset() {
    mcclear();
    rmcclear();
    pat.fill('\0');
    tap.fill('\0');
    rpat.fill('\0');
    deltapat = JumpTable{};
    tapatled = JumpTable{};
    matchline = nullptr;
    matchoff = matchlen = 0;
    searchtype = 0;
}
