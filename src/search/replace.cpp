// Replace and query-replace. A substitution is made whole or not at all:
// the inserted text is built before anything changes, a line that would grow
// past its limit is refused, and an insertion that runs out of memory part
// way is taken out again and the deleted text put back, so that every
// replacement made so far stays undoable and nothing is left half-made.
#include "search/replace.h"

#include <cstdlib>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/region.h"
#include "terminal/term.h"
#include "text/line.h"
#include "text/undo.h"

std::array<char, NPAT> rpat{};
std::array<PatternElement, NPAT> rmcpat{};
short rmagical = FALSE;

namespace {

char *oldpatmatch = nullptr;   // text removed by the last queried replacement
int replen = 0;                // characters inserted by the last delins
const char *delins_failure = nullptr;   // why the last delins failed

// Appends a literal element of n characters from s; false when out of memory.
bool emit_literal(int &count, const char *s, int n) {
    if (n == 0)
        return true;
    auto *text = static_cast<char *>(room(static_cast<std::size_t>(n) + 1));
    if (text == nullptr)
        return false;
    bytecopy(text, s, n);
    PatternElement &e = rmcpat[static_cast<std::size_t>(count++)];
    e.kind = pe_litstring;
    e.value.lstring = text;
    rmcpat[static_cast<std::size_t>(count)].kind = pe_end;
    return true;
}

// The text one replacement element inserts.
const char *element_text(const PatternElement &e) {
    switch (e.kind) {
    case pe_litstring:
        return e.value.lstring;
    case pe_matchtext:
        return patmatch != nullptr ? patmatch : "";
    case pe_grouptext: {
        const char *g = e.value.group <= group_count ? grpmatch[static_cast<std::size_t>(e.value.group)] : nullptr;
        return g != nullptr ? g : "";
    }
    default:
        return "";
    }
}

// Scratch fields that only grow: the text being inserted and the text being
// deleted (kept to be put back).
char *instext = nullptr;
std::size_t inssize = 0;
char *oldtext = nullptr;
std::size_t oldsize = 0;

bool fit(char *&buf, std::size_t &size, std::size_t need) {
    if (need <= size)
        return true;
    auto *p = static_cast<char *>(reroom(buf, need));
    if (p == nullptr) {
        mlabort("%Out of memory");
        return false;
    }
    buf = p;
    size = need;
    return true;
}

// The whole text a replacement inserts; nullptr after "%Out of memory".
const char *replacement_text(const char *instr, int use_rmc) {
    if (!(use_rmc && magicmode() && rmagical))
        return instr;
    std::size_t len = 0;
    for (const PatternElement *e = rmcpat.data(); e->kind != pe_end; ++e)
        len += std::strlen(element_text(*e));
    if (!fit(instext, inssize, len + 1))
        return nullptr;
    std::size_t at = 0;
    for (const PatternElement *e = rmcpat.data(); e->kind != pe_end; ++e) {
        const char *part = element_text(*e);
        const std::size_t n = std::strlen(part);
        std::memcpy(instext + at, part, n);
        at += n;
    }
    instext[at] = '\0';
    return instext;
}

// Characters from (lp, off) forward to the point.
long distance_to_point(const Line *lp, int off) {
    long n = 0;
    while (lp != curwp->dotline && lp != curbp->header) {
        n += lp->length - off + 1;
        lp = lp->next;
        off = 0;
    }
    return n + curwp->dotpos - off;
}

// Takes out what an insertion that failed part way put in after (the line
// after anchor, off), then puts back old, the text deleted before it.
int put_back(const Line *anchor, int off, const char *old) {
    int status = ldelete(-distance_to_point(anchor->next, off), FALSE);
    if (status == TRUE)
        status = linstr(old);
    return status;
}

// A position kept by line number: replacements after it may reallocate the
// line it is on, but never change its number.
struct Place {
    int lineno;
    int off;
};

Place here() { return {linenumber(curbp, curwp->dotline), curwp->dotpos}; }

void go_to(const Place &pl) {
    Line *lp = curbp->header->next;
    for (int i = 1; i < pl.lineno && lp != curbp->header; ++i)
        lp = lp->next;
    curwp->dotline = lp;
    curwp->dotpos = std::min(pl.off, static_cast<int>(lp->length));
    curwp->flags |= WIN_MOVE;
}

constexpr const char *QUERY_HELP =
    "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ";

// What query-replace remembers of the last replacement made while asking,
// for the "u" answer; line is null when there is nothing to undo.
struct LastReplace {
    Line *line;   // the point just after the inserted text
    int off;
    int inserted;
};

// The answer to the question: a plain character, or -1 for any other key;
// abort is set for the abort key.
int answer(bool &abort) {
    const int c = getkey();
    abort = c == abortc;
    if (c == (KCONTROL | ' '))
        return -1;
    if ((c & ~0xFF) == 0)
        return c;
    return -1;
}

// Puts the last queried replacement back to the text it replaced, and makes
// that text the current match so that it is asked about again.
int undo_last(LastReplace &last, int &numsub) {
    curwp->dotline = last.line;
    curwp->dotpos = last.off;
    backchar(FALSE, last.inserted);
    const int status = delins(last.inserted, oldpatmatch, FALSE);
    if (status != TRUE)
        return status;
    --numsub;
    const int len = static_cast<int>(std::strlen(oldpatmatch));
    backchar(FALSE, len);
    matchline = curwp->dotline;
    matchoff = curwp->dotpos;
    matchlen = len;
    last.line = nullptr;
    return TRUE;
}

// Keeps what "u" needs after a queried replacement.
int remember(LastReplace &last) {
    last = {curwp->dotline, curwp->dotpos, replen};
    auto *p = static_cast<char *>(reroom(oldpatmatch, static_cast<std::size_t>(matchlen) + 1));
    if (p == nullptr) {
        mlabort("%Out of memory");
        return ABORT;
    }
    oldpatmatch = p;
    bytecopy(oldpatmatch, patmatch != nullptr ? patmatch : "", matchlen);
    return TRUE;
}

// What to do with the current match.
enum class Act { Replace, ReplaceStop, ReplaceRest, Skip, Undone, Stop, StopBack };

Act ask(LastReplace &last, int &numsub, int &status) {
    bool asked = false;
    for (;;) {
        if (!asked) {
            mlrquery();
            if (posflag)
                upmode();
            update(TRUE);
        }
        asked = false;
        bool abort = false;
        const int c = answer(abort);
        mlerase();
        if (abort)
            return Act::Stop;
        switch (c) {
        case 'y': case 'Y': case ' ':
            return Act::Replace;
        case 'l': case 'L':
            return Act::ReplaceStop;
        case 'n': case 'N':
            return Act::Skip;
        case '!':
            return Act::ReplaceRest;
        case '.':
            return Act::StopBack;
        case 'u': case 'U':
            if (last.line == nullptr) {
                term.beep();
                continue;
            }
            status = undo_last(last, numsub);
            return Act::Undone;
        case '?':
            mlwrite(QUERY_HELP);
            asked = true;
            continue;
        default:
            term.beep();
            mlwrite(QUERY_HELP);
            asked = true;
            continue;
        }
    }
}

// The message after a replacement that could not be made.
int stopped(int status, int numsub) {
    if (delins_failure != nullptr)
        mlwrite("%%%s after %d substitutions", delins_failure, numsub);
    return status;
}

// The line breaks a replacement text inserts.
long linebreaks(const char *s) {
    long n = 0;
    for (; *s != '\0'; ++s)
        n += *s == LINEBREAK;
    return n;
}

// Deletes dlength characters at the point and inserts ins (13: a line
// break). When the insertion runs out of memory part way, what went in is
// taken out and the deleted text (in oldtext) put back; restored says
// whether a failure left the text as it was.
int delete_insert(int dlength, const char *ins, bool &restored) {
    restored = false;
    int status = ldelete(dlength, FALSE);
    if (status != TRUE) {
        mlwrite("%%ERROR while deleting");
        delins_failure = "ERROR while deleting";
        return status;
    }
    // The line before the insertion is never reallocated by it (the header
    // when the point is on the first line).
    const Line *anchor = curwp->dotline->prev;
    const int startoff = curwp->dotpos;
    status = linstr(ins);
    if (status != TRUE) {
        delins_failure = "Out of memory";
        restored = put_back(anchor, startoff, oldtext) == TRUE;
        if (!restored)
            delins_failure = "Out of memory, the text could not be put back";
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int rmcstr() {
    rmcclear();
    rmagical = FALSE;
    int count = 0;
    const char *p = rpat.data();
    const char *pending = p;
    int npending = 0;
    bool ok = true;
    while (*p != '\0' && ok) {
        if (*p == '&') {
            ok = emit_literal(count, pending, npending);
            rmcpat[static_cast<std::size_t>(count)].kind = pe_matchtext;
            rmcpat[static_cast<std::size_t>(++count)].kind = pe_end;
            rmagical = TRUE;
            pending = ++p;
            npending = 0;
        } else if (*p == '\\' && p[1] >= '1' && p[1] <= '9') {
            ok = emit_literal(count, pending, npending);
            PatternElement &e = rmcpat[static_cast<std::size_t>(count)];
            e.kind = pe_grouptext;
            e.value.group = p[1] - '0';
            rmcpat[static_cast<std::size_t>(++count)].kind = pe_end;
            rmagical = TRUE;
            p += 2;
            pending = p;
            npending = 0;
        } else if (*p == '\\') {
            // The pending characters and the escaped one (or the backslash
            // itself at the end) become one literal.
            std::array<char, NPAT + 1> lit{};
            bytecopy(lit.data(), pending, npending);
            lit[static_cast<std::size_t>(npending)] = p[1] != '\0' ? p[1] : '\\';
            ok = emit_literal(count, lit.data(), npending + 1);
            rmagical = TRUE;
            p += p[1] != '\0' ? 2 : 1;
            pending = p;
            npending = 0;
        } else {
            ++npending;
            ++p;
        }
    }
    if (ok && rmagical)
        ok = emit_literal(count, pending, npending);
    rmcpat[static_cast<std::size_t>(count)].kind = pe_end;
    if (!ok) {
        mlabort("%Out of memory");
        rmcclear();
        return FALSE;
    }
    return TRUE;
}

void rmcclear() {
    for (PatternElement &e : rmcpat) {
        if (e.kind == pe_end)
            break;
        if (e.kind == pe_litstring)
            std::free(e.value.lstring);
        e.kind = pe_end;
    }
    rmcpat[0].kind = pe_end;
    rmagical = FALSE;
    std::free(oldpatmatch);
    oldpatmatch = nullptr;
}

int delins(int dlength, const char *instr, int use_rmc) {
    replen = 0;
    delins_failure = nullptr;
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    const char *ins = replacement_text(instr, use_rmc);
    if (ins == nullptr) {
        delins_failure = "Out of memory";
        return FALSE;
    }
    const long inslen = static_cast<long>(std::strlen(ins));
    Line *lp = curwp->dotline;
    const bool inline_only = lp != curbp->header && dlength <= lp->length - curwp->dotpos &&
                             std::strchr(ins, LINEBREAK) == nullptr;
    if (inline_only && static_cast<long>(lp->length) - dlength + inslen > MAXLINE) {
        mlwrite("%%Line too long");
        delins_failure = "Line too long";
        return FALSE;
    }
    // A match inside one line replaced by text without a line break is
    // changed in place and logged as one entry of a run of replacements.
    if (inline_only) {
        if (lreplace(dlength, ins, static_cast<int32_t>(inslen)) != TRUE) {
            delins_failure = "Out of memory";
            return FALSE;
        }
        replen = static_cast<int>(inslen);
        return TRUE;
    }
    if (!fit(oldtext, oldsize, static_cast<std::size_t>(dlength) + 1)) {
        delins_failure = "Out of memory";
        return FALSE;
    }
    const Region gone{curwp->dotline, curwp->dotpos, dlength};
    regtostr(oldtext, &gone);
    // Across lines the change is logged as one entry of the run too, before
    // it is made, and the primitives log nothing of it. A match that takes
    // a line break after the last line (there is none) is left to the
    // primitives, which log what they really do.
    const bool run = undo_replace_logs(dlength);
    if (run && undo_replace(dlength, inslen, linebreaks(ins)) != TRUE) {
        mlabort("%Out of memory");
        delins_failure = "Out of memory";
        return FALSE;
    }
    const int saved = undoing;
    if (run)
        undoing = TRUE;
    bool restored = false;
    const int status = delete_insert(dlength, ins, restored);
    undoing = saved;
    if (status != TRUE && run) {
        // Put back, the text is as it was: the entry goes. Left half made
        // (memory ran out while deleting, or again while putting back),
        // nothing in the log tells what the text was, and undoing the older
        // records over it would make a wrong text: the log goes.
        if (restored)
            undo_unreplace();
        else
            undo_zot(curbp);
    }
    if (status == TRUE)
        replen = static_cast<int>(inslen);
    return status;
}

void mlrquery() {
    // Every piece after the first goes through echostring, which keeps the
    // recorded message text in step with the columns.
    mlwrite("Replace '");
    int col = echostring(patmatch != nullptr ? patmatch : "", 9, 64);
    col = echostring("' with '", col, term.cols);
    if (magicmode() && rmagical) {
        for (const PatternElement *e = rmcpat.data(); e->kind != pe_end && col <= 120; ++e)
            col = echostring(element_text(*e), col, 120);
    } else {
        col = echostring(rpat.data(), col, 120);
    }
    echostring("'? ", col, term.cols);
    term.flush();
}

int replaces(int query, int f, int n) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (f && n < 0)
        return FALSE;
    int status = readpattern(query ? "Query replace " : "Replace ", pat, TRUE);
    if (status != TRUE)
        return status;
    status = readpattern("with ", rpat, FALSE);
    if (status == ABORT)
        return ABORT;
    if (status != TRUE && rpat[0] != '\0')
        return FALSE;   // the replacement did not compile
    const std::size_t patlen = std::strlen(pat.data());
    const bool crlast = patlen > 0 && pat[patlen - 1] == LINEBREAK;
    const Place origin = here();
    bool querying = query != 0;
    LastReplace last{nullptr, 0, 0};
    int nummatch = 0;
    int numsub = 0;
    bool onlast = false;   // the previous match began on the last line
    // After an empty match was replaced while asking, the search goes on one
    // character further (it would find the same place again); the point
    // comes back when nothing more is found.
    Line *stepline = nullptr;
    int stepoff = 0;
    while ((!f || nummatch < n) && !(crlast && onlast)) {
        if (querying)
            undo_insert(UNDO_CMND, 0);
        status = magical && magicmode() ? mcscanner(0, 0, 1) : scanner(0, 0, 1);
        if (status == ABORT) {
            mlwrite("%%Out of memory after %d substitutions", numsub);
            return ABORT;
        }
        if (status != TRUE)
            break;
        stepline = nullptr;
        ++nummatch;
        onlast = matchline->next == curbp->header;
        Act act = Act::Replace;
        if (querying) {
            act = ask(last, numsub, status);
            if (act == Act::Stop || act == Act::StopBack) {
                if (act == Act::StopBack)
                    go_to(origin);
                mlwrite("Aborted!");
                return FALSE;
            }
            if (act == Act::Skip) {
                forwchar(FALSE, 1);
                continue;
            }
            if (act == Act::Undone) {
                if (status != TRUE)
                    return stopped(status, numsub);
                continue;
            }
            if (act == Act::ReplaceRest)
                querying = false;
        }
        status = delins(matchlen, rpat.data(), rmagical);
        if (status != TRUE)
            return stopped(status, numsub);
        ++numsub;
        if (act == Act::ReplaceStop)
            break;
        if (querying) {
            if (remember(last) != TRUE)
                return ABORT;
            if (matchlen == 0) {
                stepline = curwp->dotline;
                stepoff = curwp->dotpos;
                if (forwchar(FALSE, 1) != TRUE)
                    break;
            }
        } else if (matchlen == 0) {
            mlwrite("Empty string replaced, stopping.");
            return FALSE;
        }
    }
    if (stepline != nullptr) {
        curwp->dotline = stepline;
        curwp->dotpos = stepoff;
    }
    mlwrite("%d substitutions", numsub);
    return TRUE;
}

int sreplace(int f, int n) { return replaces(FALSE, f, n); }
int qreplace(int f, int n) { return replaces(TRUE, f, n); }
