// Words, paragraphs and fill. Every loop here steps with forwchar/backchar,
// which cross line ends (a line end counts as one character) and fail at the
// edges of the buffer; a loop that runs into an edge stops with FALSE and
// keeps what it did so far.
#include "edit/word.h"

#include <cstdlib>
#include <cwctype>

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/basic.h"
#include "edit/region.h"
#include "text/char.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

int fillcol = 72;
int wlflag = 0;
std::array<unsigned char, 256> wordlist{};

namespace {

// A multi-byte character in UTF-8 mode: with a word-character list, a
// member when every byte of its UTF-8 form is in the list (the list holds
// the bytes of the characters it was given); else a letter or a digit of
// the locale.
int wideinword(int32_t cp) {
    if (cp < 0)
        return FALSE;
    if (!wlflag)
        return std::iswalnum(static_cast<wint_t>(cp)) ? TRUE : FALSE;
    char form[4];
    const int n = u8encode(cp, form);
    for (int i = 0; i < n; ++i)
        if (wordlist[static_cast<unsigned char>(form[i])] == 0)
            return FALSE;
    return n > 0 ? TRUE : FALSE;
}

}  // namespace

int isinword(int c) {
    if (utf8mode && (c >= 0x80 || c < 0))
        return wideinword(c);
    c &= 0xFF;
    if (wlflag)
        return wordlist[static_cast<std::size_t>(c)] != 0 ? TRUE : FALSE;
    return is_letter(c) || is_digit(c) || c == '_' ? TRUE : FALSE;
}

int charcode(const Line *lp, int32_t pos) {
    const auto b = static_cast<unsigned char>(lp->text()[pos]);
    if (!utf8mode || b < 0x80)
        return b;
    int32_t cp;
    u8decode(lp->text() + pos, lp->length - pos, &cp);
    return cp;
}

int wordat(const Line *lp, int32_t pos) {
    if (pos < 0 || pos >= lp->length)
        return FALSE;
    return isinword(charcode(lp, pos));
}

int inword() { return wordat(curwp->dotline, curwp->dotpos); }

namespace {

bool viewonly() { return (curbp->modes & MODE_VIEW) != 0; }

int here() { return static_cast<unsigned char>(curwp->dotline->text()[curwp->dotpos]); }

bool atlineend() { return curwp->dotpos >= curwp->dotline->length; }

// Word deletions collect into one kill while they follow each other.
void startkill() {
    if ((lastflag & CMD_KILL) == 0)
        next_kill();
    thisflag |= CMD_KILL;
}

// A window scrolled sideways goes back to its first column after a wrap or
// a fill, since the text it showed has moved to new lines.
void unscroll() {
    if (curwp->firstcol != 0) {
        curwp->firstcol = 0;
        curwp->flags |= WIN_MOVE | WIN_HARD | WIN_MODE;
    }
}

// Stores c under the point in place of the character there, logging the old
// one; an unchanged character is neither stored nor logged.
void replacehere(int c) {
    const int old = here();
    if (c == old)
        return;
    obj = old;
    undo_insert(UNDO_REPC, 1, obj);
    curwp->dotline->text()[curwp->dotpos] = static_cast<char>(c);
    lchange(WIN_HARD);
}

// Bytes of the character under the point; a line end counts one.
long herebytes() {
    const Line *lp = curwp->dotline;
    return curwp->dotpos >= lp->length ? 1 : lnextc(lp, curwp->dotpos) - curwp->dotpos;
}

// In UTF-8 mode, the multi-byte character under the point changed in place
// when its other case has the same length. Each byte from the first that
// changes to the character's end is logged, the last first, so that undoing
// leaves the point after the whole character.
void replacewide(bool upper) {
    Line *lp = curwp->dotline;
    const int32_t pos = curwp->dotpos;
    int32_t cp;
    const int n = u8decode(lp->text() + pos, lp->length - pos, &cp);
    char form[4];
    std::memcpy(form, lp->text() + pos, static_cast<std::size_t>(n));
    if (n < 2 || u8case(form, n, upper) != TRUE)
        return;
    int first = 0;
    while (form[first] == lp->text()[pos + first])
        ++first;
    for (int i = n - 1; i >= first; --i) {
        curwp->dotpos = pos + i;
        obj = static_cast<unsigned char>(lp->text()[pos + i]);
        undo_insert(UNDO_REPC, 1, obj);
        lp->text()[pos + i] = form[i];
    }
    lchange(WIN_HARD);
    curwp->dotpos = pos;
}

enum class CaseKind { upper, lower, capital };

// The case commands: n words from the point, each changed and passed.
int caseword(int n, CaseKind kind) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    while (n-- > 0) {
        while (inword() == FALSE)
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
        bool first = true;
        while (inword() != FALSE) {
            const int c = here();
            const bool up = kind == CaseKind::upper || (kind == CaseKind::capital && first);
            if (utf8mode && c >= 0x80) {
                // Never a byte of a character on its own; the tables change
                // ASCII letters only.
                replacewide(up);
            } else if (up) {
                if (is_lower(c) && !(utf8mode && upperc(c) >= 0x80))
                    replacehere(upperc(c));
            } else if (is_upper(c) && !(utf8mode && lowerc(c) >= 0x80)) {
                replacehere(lowerc(c));
            }
            first = false;
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

// ---- Motion ----

int backword(int f, int n) {
    if (n < 0)
        return forwword(f, -n);
    if (backchar(FALSE, 1) == FALSE)
        return FALSE;
    while (n-- > 0) {
        while (inword() == FALSE)
            if (backchar(FALSE, 1) == FALSE)
                return FALSE;
        // The first word of the buffer is found when the start stops the
        // step back over it: the point is already on its first character.
        while (inword() != FALSE)
            if (backchar(FALSE, 1) == FALSE)
                return n == 0 ? TRUE : FALSE;
    }
    return forwchar(FALSE, 1);
}

int forwword(int f, int n) {
    if (n < 0)
        return backword(f, -n);
    while (n-- > 0) {
        while (inword() != FALSE)
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
        while (inword() == FALSE)
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
    }
    return TRUE;
}

int endword(int f, int n) {
    if (n < 0)
        return backword(f, -n);
    while (n-- > 0) {
        while (inword() == FALSE)
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
        while (inword() != FALSE)
            if (forwchar(FALSE, 1) == FALSE)
                return FALSE;
    }
    return TRUE;
}

// ---- Case ----

int upperword(int, int n) { return caseword(n, CaseKind::upper); }
int lowerword(int, int n) { return caseword(n, CaseKind::lower); }
int capword(int, int n) { return caseword(n, CaseKind::capital); }

// ---- Deletion ----

namespace {

// One step forward for delete-next-word, counting the bytes of the
// character passed.
bool stepcount(long &size) {
    const long bytes = herebytes();
    if (forwchar(FALSE, 1) == FALSE)
        return false;
    size += bytes;
    return true;
}

// The characters delete-next-word takes from the point; FALSE when the
// buffer ends before the words asked for.
int delfsize(int n, long &size) {
    while (inword() == FALSE)
        if (!stepcount(size))
            return FALSE;
    if (n == 0) {
        while (inword() != FALSE)
            if (!stepcount(size))
                return FALSE;
        return TRUE;
    }
    while (n-- > 0) {
        while (atlineend())
            if (!stepcount(size))
                return FALSE;
        while (inword() != FALSE)
            if (!stepcount(size))
                return FALSE;
        if (n != 0)
            while (inword() == FALSE)
                if (!stepcount(size))
                    return FALSE;
    }
    // The blanks and line ends after the last word go with it; the end of
    // the buffer's last line has no line break to take.
    for (;;) {
        if (atlineend() ? curwp->dotline->next == curbp->header || curwp->dotline == curbp->header
                        : here() != ' ' && here() != '\t')
            return TRUE;
        if (!stepcount(size))
            return TRUE;
    }
}

}  // namespace

// A failure leaves the point where it was and deletes nothing.
int delfword(int, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    startkill();
    Line *const dotline = curwp->dotline;
    const int32_t dotpos = curwp->dotpos;
    const uint8_t flags = curwp->flags;
    long size = 0;
    const int status = delfsize(n, size);
    curwp->dotline = dotline;
    curwp->dotpos = dotpos;
    curwp->flags = flags;
    if (status != TRUE)
        return status;
    return ldelete(size, TRUE);
}

int delbword(int, int n) {
    if (viewonly())
        return rdonly();
    if (n <= 0)
        return FALSE;
    startkill();
    undo_insert(UNDO_CPOS, 0);
    if (backchar(FALSE, 1) == FALSE)
        return FALSE;
    long size = 0;
    bool atstart = false;
    while (n-- > 0 && !atstart) {
        while (inword() == FALSE) {
            if (backchar(FALSE, 1) == FALSE)
                return FALSE;
            ++size;
        }
        while (inword() != FALSE) {
            ++size;
            if (backchar(FALSE, 1) == FALSE) {
                atstart = true;
                break;
            }
        }
    }
    if (!atstart && forwchar(FALSE, 1) == FALSE)
        return FALSE;
    // Back to the starting point, counting the bytes of the characters.
    long bytes = 0;
    for (long i = 0; i < size; ++i) {
        bytes += herebytes();
        if (forwchar(FALSE, 1) == FALSE)
            return FALSE;
    }
    return ldelete(-bytes, TRUE);
}

// ---- Wrap and fill ----

// Moves the word before the point onto a new line. Called before the blank
// that passed the fill column is inserted. At the start of a line there is
// no word before the point: nothing happens.
int wrapword(int, int) {
    if (viewonly())
        return rdonly();
    if (curwp->dotpos == 0)
        return FALSE;
    if (backchar(FALSE, 1) == FALSE)
        return FALSE;
    int count = 0;
    while (atlineend() || (here() != ' ' && here() != '\t')) {
        ++count;
        if (backchar(FALSE, 1) == FALSE)
            return FALSE;
        if (curwp->dotpos == 0) {
            // One word fills the line: the line ends after it.
            curwp->dotpos = curwp->dotline->length;
            return lnewline();
        }
    }
    if (ldelete(1, FALSE) != TRUE)
        return FALSE;
    if (lnewline() != TRUE)
        return FALSE;
    if (forwchar(FALSE, count) == FALSE)
        return FALSE;
    unscroll();
    return TRUE;
}

void reform(char *para, long len) {
    long wordstart = 0;
    int col = 0;
    long i = 0;
    while (i < len) {
        const char c = para[i];
        if (c == ' ' || c == '\t') {
            col = c == '\t' ? (col + 8) & ~7 : col + 1;
            if (col > fillcol) {
                para[i] = static_cast<char>(LINEBREAK);
                col = 0;
            }
            wordstart = i + 1;
        } else {
            // In UTF-8 mode a character takes its width in columns (a byte
            // of no character two, as it is shown).
            int width = 1;
            long size = 1;
            if (utf8mode && static_cast<unsigned char>(c) >= 0x80) {
                const U8Char ch = u8char(para, static_cast<int>(len), static_cast<int>(i));
                width = ch.width >= 0 ? ch.width : 2 * ch.base;
                size = ch.len;
            }
            col += width;
            if (col > fillcol && wordstart != 0 && para[wordstart - 1] != LINEBREAK) {
                // The word moves to a new line and is measured again there.
                para[wordstart - 1] = static_cast<char>(LINEBREAK);
                col = 0;
                i = wordstart;
                continue;
            }
            i += size;
            continue;
        }
        ++i;
    }
}

namespace {

// The collected text of the lines first..stop (stop excluded), each line's
// text followed by one blank, and the distance from the point to the end of
// that text (0 when the point is not on those lines).
struct Paragraph {
    char *text;
    long size;       // characters, the blank after each line counted
    long distance;
};

int collect(Line *first, const Line *stop, Line *dotline, int32_t dotpos, Paragraph &para) {
    para.size = 0;
    for (const Line *lp = first; lp != stop; lp = lp->next)
        para.size += lp->length + 1;
    if (para.size == 0)
        return TRUE;
    para.text = static_cast<char *>(room(static_cast<std::size_t>(para.size) + 10));
    if (para.text == nullptr) {
        mlabort("%Out of memory");
        return FALSE;
    }
    long used = 0;
    bool seen = false;
    para.distance = 0;
    for (const Line *lp = first; lp != stop; lp = lp->next) {
        std::memcpy(para.text + used, lp->text(), static_cast<std::size_t>(lp->length));
        used += lp->length;
        para.text[used++] = ' ';
        if (lp == dotline) {
            seen = true;
            para.distance += lp->length - dotpos + 1;
        } else if (seen) {
            para.distance += lp->length + 1;
        }
    }
    para.text[used - 1] = '\0';
    return TRUE;
}

// From the end of a paragraph's last line, or the blanks after its last word,
// the paragraph motions would go on to the next paragraph: the point first
// steps back onto the last word character before it on its line, if any.
void ontext() {
    int32_t pos = curwp->dotpos;
    const Line *lp = curwp->dotline;
    if (inword() != FALSE)
        return;
    while (pos > 0 && wordat(lp, lprevc(lp, pos)) == FALSE)
        pos = lprevc(lp, pos);
    if (pos > 0)
        curwp->dotpos = lprevc(lp, pos);
}

// Inserts len characters of text (13: a line break). A line may hold NUL
// characters, which end a string for linstr: such text goes in one
// character at a time.
int insertall(const char *text, long len) {
    if (std::memchr(text, '\0', static_cast<std::size_t>(len)) == nullptr)
        return linstr(text);
    for (long i = 0; i < len; ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const int status = c == LINEBREAK ? lnewline() : linsert(1, c);
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

// Moves the point back by d bytes of text (a line break counts one): the
// distance of fill-paragraph is counted in bytes, which keeps the point on
// its character whatever the characters' lengths.
int backbytes(long d) {
    while (d > 0) {
        if (curwp->dotpos == 0) {
            if (curwp->dotline->prev == curbp->header)
                return FALSE;
            curwp->dotline = curwp->dotline->prev;
            curwp->dotpos = curwp->dotline->length;
            --d;
            continue;
        }
        const long step = std::min<long>(d, curwp->dotpos);
        curwp->dotpos -= static_cast<int32_t>(step);
        d -= step;
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

}  // namespace

// The filled text goes in before the old lines, which are deleted after it
// is in: a failure while inserting leaves the old paragraph whole (the undo
// log has both steps).
int fillpara(int, int) {
    if (viewonly())
        return rdonly();
    if (fillcol == 0) {
        mlwrite("No fill column set");
        return FALSE;
    }
    Line *const dotline = curwp->dotline;
    const int32_t dotpos = curwp->dotpos;
    ontext();
    gotoeop(FALSE, 1);
    Line *const stop = curwp->dotline == curbp->header ? curbp->header : curwp->dotline->next;
    gotobop(FALSE, 1);
    Line *const first = curwp->dotline;
    Paragraph para{nullptr, 0, 0};
    if (collect(first, stop, dotline, dotpos, para) != TRUE) {
        curwp->dotline = dotline;
        curwp->dotpos = dotpos;
        return FALSE;
    }
    if (para.size == 0)
        return TRUE;
    reform(para.text, para.size - 1);
    curwp->dotline = first;
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    int status = insertall(para.text, para.size - 1);
    if (status == TRUE)
        status = lnewline();
    std::free(para.text);
    if (status != TRUE)
        return status;
    // The point is at the start of the old first line; without a line break
    // after the old last line, its text goes with one line break fewer and
    // the line break just added goes too.
    if (stop == curbp->header) {
        status = ldelete(para.size - 1, FALSE);
        if (status == TRUE)
            status = ldelnewline();
    } else {
        status = ldelete(para.size, FALSE);
    }
    if (status == TRUE && para.distance > 0)
        status = utf8mode ? backbytes(para.distance) : backchar(FALSE, static_cast<int>(para.distance));
    unscroll();
    return status;
}

int killpara(int, int n) {
    if (viewonly())
        return rdonly();
    if (n < 0)
        return FALSE;
    const int savedlast = lastflag;
    for (int i = 0; i < n; ++i) {
        if (i == 0)
            ontext();
        gotoeop(FALSE, 1);
        curwp->marklines[0] = curwp->dotline;
        curwp->markpos[0] = curwp->dotpos;
        gotobop(FALSE, 1);
        curwp->dotpos = 0;
        if (const int status = killregion(FALSE, 1); status != TRUE) {
            lastflag = savedlast;
            return status;
        }
        (void)ldelete(2, TRUE);
        // The paragraphs of one command collect in one kill.
        lastflag |= CMD_KILL;
    }
    lastflag = savedlast;
    return TRUE;
}

namespace {

bool asciiword(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

int wordcount(int, int) {
    Region region;
    if (const int status = getregion(&region); status != TRUE)
        return status;
    const Line *lp = region.startline;
    int32_t off = region.startpos;
    long words = 0;
    long lines = 0;
    long chars = 0;
    bool inside = false;
    // In UTF-8 mode a character of several bytes counts once, and letters
    // and digits beyond ASCII make words too.
    for (long left = region.size; left > 0; ++chars) {
        int c;
        if (off == lp->length) {
            lp = lp->next;
            off = 0;
            c = LINEBREAK;
            ++lines;
            --left;
        } else if (utf8mode) {
            c = charcode(lp, off);
            const int32_t next = lnextc(lp, off);
            left -= next - off;
            off = next;
        } else {
            c = static_cast<unsigned char>(lp->text()[off++]);
            --left;
        }
        const bool w = asciiword(c) || (utf8mode && c >= 0x80 && std::iswalnum(static_cast<wint_t>(c)));
        if (w && !inside)
            ++words;
        inside = w;
    }
    const long avg = words > 0 ? chars * 100 / words : 0;
    mlwrite("Words %D Chars %D Lines %d Avg chars/word %f", words, chars,
            static_cast<int>(lines + 1), static_cast<int>(avg));
    return TRUE;
}
