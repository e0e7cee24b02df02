// Cursor motion and marks. A run of vertical motions keeps one goal column:
// it is taken from the point only when the previous command was not a line
// motion, so stepping through a short line and on to a long one comes back to
// the column where the run began.
#include "edit/basic.h"

#include <cstdlib>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/random.h"
#include "edit/word.h"
#include "text/utf8.h"

int curgoal = 0;
int overlap = 2;
std::array<char, NSTRING> paralead = {' ', '\t', '\0'};
std::array<char, NSTRING> fmtlead = {'\0'};

namespace {

// True when the character at the point is a word character; the end of a
// line is not.
bool atword() {
    return inword() != FALSE;
}

// A line's first character is in set; a NUL character always is (it is the
// set's terminator).
bool leads(const Line *lp, const std::array<char, NSTRING> &set) {
    const char c = lp->text()[0];
    return c == '\0' || std::strchr(set.data(), c) != nullptr;
}

// The mark an argument names: 0 without one, else n modulo 16 (a negative n
// counts back from 15, so -1 is mark 15).
int marknumber(int f, int n) {
    if (!f)
        return 0;
    return ((n % MARKCOUNT) + MARKCOUNT) % MARKCOUNT;
}

void setpoint(Line *lp, int32_t pos) {
    curwp->dotline = lp;
    curwp->dotpos = pos;
    curwp->flags |= WIN_MOVE;
}

// A line number typed at a prompt: leading blanks, an optional "-" then an
// optional "+", then digits up to the first non-digit; no digits read as 0.
// A number too large for an int is held at the largest one.
int replynumber(const char *s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    const bool negative = *s == '-';
    if (negative)
        ++s;
    if (*s == '+')
        ++s;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v > (INT32_MAX - (*s - '0')) / 10 ? INT32_MAX : v * 10 + (*s - '0');
    return static_cast<int>(negative ? -v : v);
}

}  // namespace

int getgoal(const Line *lp) {
    int col = 0;
    for (int32_t i = 0; i < lp->length;) {
        const int32_t at = i;
        col = charcol(lp, i, col);
        if (col > curgoal)
            return at;
    }
    return lp->length;
}

int gotobol(int, int) {
    curwp->dotpos = 0;
    return TRUE;
}

int gotoeol(int, int) {
    curwp->dotpos = curwp->dotline->length;
    return TRUE;
}

int backchar(int f, int n) {
    if (n < 0)
        return forwchar(f, -n);
    while (n-- > 0) {
        if (curwp->dotpos == 0) {
            Line *lp = curwp->dotline->prev;
            if (lp == curbp->header)
                return FALSE;
            setpoint(lp, lp->length);
        } else {
            curwp->dotpos = lprevc(curwp->dotline, curwp->dotpos);
        }
    }
    return TRUE;
}

int forwchar(int f, int n) {
    if (n < 0)
        return backchar(f, -n);
    while (n-- > 0) {
        Line *lp = curwp->dotline;
        if (curwp->dotpos == lp->length) {
            if (lp == curbp->header)
                return FALSE;
            setpoint(lp->next, 0);
        } else {
            curwp->dotpos = lnextc(lp, curwp->dotpos);
        }
    }
    return TRUE;
}

int gotobob(int, int) {
    setpoint(curbp->header->next, 0);
    return TRUE;
}

int gotoeob(int, int) {
    setpoint(curbp->header, 0);
    return TRUE;
}

int gotoline(int f, int n) {
    if (!f) {
        std::array<char, NSTRING> reply{};
        const int status = mlreply("Line to GOTO: ", reply.data(), NSTRING);
        if (status != TRUE) {
            mlwrite("[Aborted]");
            return status;
        }
        n = replynumber(reply.data());
    }
    if (n <= 0)
        return FALSE;
    setpoint(curbp->header->next, 0);
    return forwline(f, n - 1);
}

int forwline(int f, int n) {
    if (n < 0)
        return backline(f, -n);
    Line *lp = curwp->dotline;
    if (lp == curbp->header)
        return FALSE;
    if ((lastflag & CMD_LINEMOVE) == 0)
        curgoal = getccol(FALSE);
    thisflag |= CMD_LINEMOVE;
    for (; n > 0 && lp != curbp->header; --n)
        lp = lp->next;
    setpoint(lp, getgoal(lp));
    return TRUE;
}

int backline(int f, int n) {
    if (n < 0)
        return forwline(f, -n);
    Line *lp = curwp->dotline;
    if (lp->prev == curbp->header)
        return FALSE;
    if ((lastflag & CMD_LINEMOVE) == 0)
        curgoal = getccol(FALSE);
    thisflag |= CMD_LINEMOVE;
    for (; n > 0 && lp->prev != curbp->header; --n)
        lp = lp->prev;
    setpoint(lp, getgoal(lp));
    return TRUE;
}

int forwpage(int f, int n) {
    if (!f) {
        n = curwp->rows + (modeflag ? 0 : 1) - overlap;
        if (n < 1)
            n = 1;
    } else if (n < 0) {
        return backpage(f, -n);
    }
    Line *lp = curwp->topline;
    for (; n > 0 && lp != curbp->header; --n)
        lp = lp->next;
    curwp->topline = lp;
    setpoint(lp, 0);
    curwp->flags |= WIN_HARD;
    return TRUE;
}

int backpage(int f, int n) {
    if (!f) {
        n = curwp->rows + (modeflag ? 0 : 1) - overlap;
        if (n < 1)
            n = 1;
    } else if (n < 0) {
        return forwpage(f, -n);
    }
    Line *lp = curwp->topline;
    for (; n > 0 && lp->prev != curbp->header; --n)
        lp = lp->prev;
    curwp->topline = lp;
    setpoint(lp, 0);
    curwp->flags |= WIN_HARD;
    return TRUE;
}

// The start of a paragraph is its first word: a paragraph begins after an
// empty line, at a line whose first character is in paralead, or below a
// formatter line (first character in fmtlead). The first step back always
// moves, so that from the first word of a paragraph a count of 2 reaches the
// paragraph before.
int gotobop(int f, int n) {
    if (n < 0)
        return gotoeop(f, -n);
    while (n-- > 0) {
        while (backchar(FALSE, 1) == TRUE && !atword()) {
        }
        curwp->dotpos = 0;
        while (curwp->dotline->prev != curbp->header) {
            const Line *lp = curwp->dotline;
            const Line *above = lp->prev;
            if (lp->length == 0 || leads(lp, paralead) ||
                (above->length != 0 && leads(above, fmtlead)))
                break;
            curwp->dotline = lp->prev;
        }
        while (!atword() && forwchar(FALSE, 1) == TRUE) {
        }
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

// The end of a paragraph is the end of its last line.
int gotoeop(int f, int n) {
    if (n < 0)
        return gotobop(f, -n);
    while (n-- > 0) {
        int moved = TRUE;
        while (!atword() && (moved = forwchar(FALSE, 1)) == TRUE) {
        }
        curwp->dotpos = 0;
        if (moved == TRUE)
            curwp->dotline = curwp->dotline->next;
        while (curwp->dotline != curbp->header) {
            const Line *lp = curwp->dotline;
            if (lp->length == 0 || leads(lp, paralead) || leads(lp, fmtlead))
                break;
            curwp->dotline = lp->next;
        }
        while (backchar(FALSE, 1) == TRUE && !atword()) {
        }
        curwp->dotpos = curwp->dotline->length;
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int setmark(int f, int n) {
    const int m = marknumber(f, n);
    curwp->marklines[m] = curwp->dotline;
    curwp->markpos[m] = curwp->dotpos;
    mlwrite("[Mark %d set]", m);
    return TRUE;
}

int remmark(int f, int n) {
    const int m = marknumber(f, n);
    curwp->marklines[m] = nullptr;
    curwp->markpos[m] = 0;
    mlwrite("[Mark %d removed]", m);
    return TRUE;
}

int swapmark(int f, int n) {
    const int m = marknumber(f, n);
    if (curwp->marklines[m] == nullptr) {
        mlwrite("No mark %d in this window", m);
        return FALSE;
    }
    Line *lp = curwp->dotline;
    const int32_t pos = curwp->dotpos;
    setpoint(curwp->marklines[m], curwp->markpos[m]);
    curwp->marklines[m] = lp;
    curwp->markpos[m] = pos;
    return TRUE;
}

int gotomark(int f, int n) {
    const int m = marknumber(f, n);
    if (curwp->marklines[m] == nullptr) {
        mlwrite("No mark %d in this window", m);
        return FALSE;
    }
    setpoint(curwp->marklines[m], curwp->markpos[m]);
    return TRUE;
}
