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

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/region.h"
#include "edit/word.h"
#include "search/replace.h"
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

// Rebuilt only when EXACT mode or the character tables changed since.
void set_case_tables() {
    static int built_exact = -1;
    static std::array<unsigned char, 256> built_upcase{};
    static std::array<unsigned char, 256> built_lowcase{};
    const int exact = exactmode();
    if (exact == built_exact && built_upcase == upcase && built_lowcase == lowcase)
        return;
    for (int c = 0; c < 256; ++c) {
        fold[c] = static_cast<unsigned char>(!exact && is_lower(c) ? chcase(c) : c);
        other[c] = static_cast<unsigned char>(!exact && is_letter(c) ? chcase(c) : c);
    }
    built_exact = exact;
    built_upcase = upcase;
    built_lowcase = lowcase;
}

void begin_scan(const PatternElement *list) {
    hd = curwp->buffer->header;
    set_case_tables();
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

// One step in direction dir; -1 at the buffer's edge. Forward from the end
// of the last line yields its line break and reaches the header (the end of
// the buffer); nothing lies before the first line.
inline int step(Line *&lp, int &off, int dir) {
    if (dir == 0) {
        if (off < lp->length)
            return uc(lp->text()[off++]);
        if (lp == hd)
            return -1;
        lp = lp->next;
        off = 0;
        return LINEBREAK;
    }
    if (off > 0)
        return uc(lp->text()[--off]);
    Line *pv = lp->prev;
    if (pv == hd)
        return -1;
    lp = pv;
    off = pv->length;
    return LINEBREAK;
}

inline int step(Pos &p, int dir) {
    const int c = step(p.lp, p.off, dir);
    if (c >= 0)
        ++p.abs;
    return c;
}

// Undoes a step made in direction dir.
inline void unstep(Pos &p, int dir) {
    step(p.lp, p.off, 1 - dir);
    --p.abs;
}

inline int charat(const Line *lp, int off) {
    return off == lp->length ? LINEBREAK : uc(lp->text()[off]);
}

inline bool classhas(const uint8_t *map, int c) {
    return (map[c >> 3] & (1 << (c & 7))) != 0;
}

// mceq with the case tables of the current scan.
inline bool fast_mceq(int c, const PatternElement *pe) {
    switch (pe->kind & PE_KIND) {
    case pe_litchar:
        return fold[c] == fold[pe->value.c];
    case pe_any:
        return c != LINEBREAK;
    case pe_class:
        return classhas(pe->value.cclmap, c) || classhas(pe->value.cclmap, other[c]);
    case pe_notclass:
        return !classhas(pe->value.cclmap, c) && !classhas(pe->value.cclmap, other[c]);
    default:
        return mceq(c, pe) != 0;
    }
}

// liteq with the case tables of the current scan.
int fast_liteq(Pos &p, int dir, const char *s) {
    Pos q = p;
    int n = 0;
    for (; s[n] != '\0'; ++n) {
        const int c = step(q, dir);
        if (c < 0 || fold[c] != fold[uc(s[n])])
            return 0;
    }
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
        const int c = step(r, dir);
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
            unstep(q, dir);
    }
    const long lastfail = known ? q.abs + (top < count ? 0 : -1) : p.abs + count;
    if (top >= least) {
        matchlen += top;
        for (int j = top;; --j) {
            if (match_list(pe + 1, dir, q) == TRUE) {
                p = q;
                return TRUE;
            }
            if (j == least)
                break;
            unstep(q, dir);
            --matchlen;
        }
        matchlen -= least;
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
            const int c = step(p, dir);
            ok = c >= 0 && fast_mceq(c, pe);
            ++matchlen;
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

// Compiles a class; cp stands on "[" and is left on its "]".
bool cclmake(const char *&cp, PatternElement &e) {
    auto *map = static_cast<uint8_t *>(room(CLASSBYTES));
    if (map == nullptr) {
        mlabort("%Out of memory");
        return false;
    }
    std::memset(map, 0, CLASSBYTES);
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
    int prev = -1;
    while (*p != '\0' && *p != ']') {
        if (*p == '\\') {
            if (p[1] == '\0')
                break;
            prev = uc(p[1]);
            setbit(prev, map);
            p += 2;
        } else if (*p == '-' && prev >= 0 && p[1] != ']' && p[1] != '\0' && uc(p[1]) >= prev) {
            for (int c = prev; c <= uc(p[1]); ++c)
                setbit(c, map);
            prev = uc(p[1]);
            p += 2;
        } else {
            prev = uc(*p);
            setbit(prev, map);
            ++p;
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

// Compiles a run of literal characters from cp, leaving cp after it.
bool litmake(const char *&cp, PatternElement &e) {
    std::array<char, NPAT> run{};
    int len = 0;
    const char *p = cp;
    while (*p != '\0' && len < NPAT - 1) {
        if (len > 0 && ends_run(p))
            break;
        const char *here = p;
        if (*p == '\\' && p[1] != '\0') {
            run[len++] = p[1];
            magical = TRUE;
            p += 2;
        } else {
            run[len++] = *p++;
        }
        if (is_closure_char(*p)) {
            // The closure takes the last character alone.
            if (len >= 2) {
                --len;
                p = here;
            }
            break;
        }
    }
    run[len] = '\0';
    cp = p;
    if (len == 1) {
        e.kind = pe_litchar;
        e.value.c = uc(run[0]);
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

// A literal string first in a list is scanned for with its skip table.
void make_jumplit(PatternElement &e) {
    if (e.kind != pe_litstring)
        return;
    auto *tbl = static_cast<JumpTable *>(room(sizeof(JumpTable)));
    if (tbl == nullptr)
        return;
    make_delta(e.value.lstring, tbl);
    std::free(e.value.lstring);
    e.kind = pe_jumplit;
    e.value.jmptable = tbl;
}

// The first characters a list can begin with, as a class map, when the list
// must consume one of them at its start. FALSE when any position may match.
bool first_chars(const PatternElement *list, uint8_t *map) {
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
        setbit(uc(s[0]), map);
        setbit(other[uc(s[0])], map);
        return true;
    }
    if (kind != pe_litchar && kind != pe_any && kind != pe_class && kind != pe_notclass)
        return false;
    for (int c = 0; c < 256; ++c)
        if (fast_mceq(c, pe))
            setbit(c, map);
    return true;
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
    if (!exactmode()) {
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
    return step(lp, off, dir);
}

int liteq(Line *&lp, int &off, int dir, const char *s) {
    hd = curwp->buffer->header;
    Line *l = lp;
    int o = off;
    int n = 0;
    for (; s[n] != '\0'; ++n) {
        const int c = step(l, o, dir);
        if (c < 0 || eq(c, uc(s[n])) != TRUE)
            return 0;
    }
    lp = l;
    off = o;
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

int mcscanner(int dir, int pointend, int n) {
    const PatternElement *list = dir == 0 ? mcpat.data() : tapcm.data();
    begin_scan(list);
    Line *const homeline = curwp->dotline;
    const int homepos = curwp->dotpos;
    Pos p{curwp->dotline, curwp->dotpos, 0};
    const JumpTable *tbl = list[0].kind == pe_jumplit ? list[0].value.jmptable : nullptr;
    std::array<uint8_t, CLASSBYTES> firsts{};
    const bool filter = tbl == nullptr && first_chars(list, firsts.data());
    const PatternElement *rest = tbl != nullptr ? list + 1 : list;
    int d = tbl != nullptr ? tbl->lastpos : 0;
    while (!boundry(p.lp, p.off, dir)) {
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
        if (match_list(rest, dir, q) != TRUE) {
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

// The first offset from `from` below `to` holding a or b, or `to`.
int find_either(const unsigned char *t, int from, int to, unsigned char a, unsigned char b) {
    int i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= to; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < to; ++i)
        if (t[i] == a || t[i] == b)
            return i;
    return to;
}

// The forward literal scan for a literal without a line break, which can
// only match inside one line. Each line is searched for the literal's
// rarest character (in either case when case does not matter) sixteen bytes
// at a time, and the literal compared around each one found.
int scan_lines(const JumpTable *tbl, int pointend, int n) {
    const int len1 = tbl->lastpos + 1;
    const auto *lit = reinterpret_cast<const unsigned char *>(tbl->lit.data());
    int r = 0;
    for (int k = 1; k < len1; ++k)
        if (commonness(lit[k]) < commonness(lit[r]))
            r = k;
    const unsigned char ca = lit[r];
    const unsigned char cb = other[ca];
    Line *lp = curwp->dotline;
    int off = curwp->dotpos;
    for (; lp != hd; lp = lp->next, off = 0) {
        const auto *t = reinterpret_cast<const unsigned char *>(lp->text());
        const int stop = lp->length - len1 + r + 1;   // rare byte offsets that leave room
        for (int j = find_either(t, off + r, stop, ca, cb); j < stop; j = find_either(t, j + 1, stop, ca, cb)) {
            const int s = j - r;
            int k = 0;
            while (k < len1 && fold[t[s + k]] == fold[lit[k]])
                ++k;
            if (k < len1)
                continue;
            matchlen = len1;
            const int status = found({lp, s, 0}, {lp, s + len1, 0}, pointend);
            if (status != TRUE)
                return status;
            if (--n <= 0)
                return TRUE;
            j = s + len1 + r - 1;   // on beyond this match
        }
    }
    return FALSE;
}

}  // namespace

int scanner(int dir, int pointend, int n) {
    const JumpTable *tbl = dir == 0 ? &deltapat : &tapatled;
    if (tbl->lit[0] == '\0')
        return FALSE;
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
        if (fbound_pos(tbl, d, p, dir))
            break;
        Pos s = p;
        move_by(s, dir == 0 ? -tbl->lastpos : tbl->lastpos + 1, dir);
        Pos q = s;
        if (fast_liteq(q, dir, tbl->lit.data()) == 0) {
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
    if (usemagic && (dir == 0 ? mcpat : tapcm)[0].kind == pe_end && mcstr() != TRUE)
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
