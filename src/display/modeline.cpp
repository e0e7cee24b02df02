// Mode lines and the message line. A mode line is drawn into the virtual
// screen like any text row and sent by the update; the message line (row
// term.rows) is written straight to the terminal, and every message composed
// by mlwrite is kept in lastmesg (127 characters at most).
#include "display/display.h"

#include <climits>
#include <cstdarg>
#include <ctime>

#include "edit/random.h"
#include "terminal/term.h"
#include "text/utf8.h"

int mpresf = FALSE;
int discmd = TRUE;
int disinp = TRUE;
int timeflag = FALSE;
int dispundo = FALSE;
int posflag = FALSE;
std::array<char, 6> lasttime{};
std::array<char, NSTRING> lastmesg{};
int lastptr = 0;

// ---- Mode lines ----

namespace {

void putstr(const char *s) { vtputs(s, static_cast<int>(std::strlen(s))); }

void putnum(long v) {
    char digits[24];
    int n = 0;
    unsigned long m = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (v < 0)
        vtputc('-');
    while (n > 0)
        vtputc(digits[--n]);
}

}  // namespace

void getdtime(std::array<char, 6> &dst) {
    dst[0] = '\0';
    const std::time_t now = std::time(nullptr);
    char text[32];
    if (now == static_cast<std::time_t>(-1) || ctime_r(&now, text) == nullptr)
        return;
    // "Wed Jun 30 21:49:08 1993": hours and minutes are characters 11 to 15.
    setfield(dst, std::string_view(text + 11, 5));
}

int timechanged() {
    std::array<char, 6> now{};
    getdtime(now);
    return std::strcmp(now.data(), lasttime.data()) != 0 ? TRUE : FALSE;
}

void modeline(Window *wp) {
    if (!modeflag)
        return;
    const int row = wp->toprow + wp->rows;
    if (row < 0 || row >= term.rows || row >= vrows)
        return;
    const int c = term.cols < vcols ? term.cols : vcols;
    VideoRow *vp = vscreen[row];
    vp->flags |= VR_CHANGED;
    vp->hlstart = 0;
    vp->hlend = c;
    // Grey on black as the terminal shows it: its own colours, reversed.
    vp->wantfg = COLOR_DEFAULT;
    vp->wantbg = COLOR_DEFAULT;
    const Buffer *bp = wp->buffer;
    const int fill = wp == curwp ? '=' : revexist ? ' ' : '-';
    vtmove(row, 0);
    vtputc((bp->flags & BUF_TRUNCATED) ? '#' : fill);
    vtputc((bp->flags & BUF_CHANGED) ? '*' : fill);
    vtputc((bp->flags & BUF_NARROWED) ? '<' : fill);
    vtputc((bp->flags & BUF_NARROWED) ? '>' : fill);
    vtputc(' ');
    putstr(PROGNAME);
    vtputc(' ');
    putstr(VERSION);
    vtputc(' ');
    if (timeflag && wp->next == nullptr) {
        std::array<char, 6> now{};
        getdtime(now);
        if (now[0] != '\0') {
            vtputc('[');
            putstr(now.data());
            putstr("] ");
            lasttime = now;
        }
    }
    if (dispundo && wp == curwp) {
        vtputc('{');
        putnum(bp->undocount);
        putstr("} ");
    }
    if (wp->firstcol > 0) {
        putstr("[<");
        putnum(wp->firstcol);
        vtputc(']');
    }
    if (posflag && wp == curwp) {
        putstr("L:");
        putnum(getlinenum(wp->buffer, wp->dotline));
        putstr(" C:");
        putnum(getccol(FALSE));
        vtputc(' ');
    }
    vtputc('(');
    bool first = true;
    for (int i = 0; i < NUMMODES; ++i)
        if (bp->modes & (1u << i)) {
            if (!first)
                vtputc(' ');
            first = false;
            for (char ch : modename[static_cast<std::size_t>(i)])
                vtputc(static_cast<unsigned char>(ch));
        }
    putstr(") ");
    vtputc(fill);
    vtputc(fill);
    vtputc(' ');
    putstr(bp->name.data());
    vtputc(' ');
    vtputc(fill);
    vtputc(fill);
    if (bp->filename[0] != '\0') {
        putstr(" File: ");
        putstr(bp->filename.data());
        vtputc(' ');
    }
    while (vtcol < c)
        vtputc(fill);
}

void upmode() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        wp->flags |= WIN_MODE;
}

void upwind() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        wp->flags |= WIN_HARD | WIN_MODE;
}

// ---- The message line ----

void movecursor(int row, int col) {
    if (row != ttrow || col != ttcol) {
        // The driver may use where the cursor is now to get there cheaply.
        term.move(row, col);
        ttrow = row;
        ttcol = col;
    }
}

// Blanks the message line from the cursor, which stands at its start.
static void blankmsg() {
    if (eolexist == 1) {
        term.eraseeol();
        return;
    }
    for (int i = 0; i < term.cols - 1; ++i)
        term.writechar(' ');
    // The terminal really goes back to the start of the line, whatever
    // the remembered position says.
    term.move(term.rows, 0);
    ttrow = term.rows;
    ttcol = 0;
}

void mlerase() {
    movecursor(term.rows, 0);
    if (!discmd)
        return;
    term.setfg(gfcolor);
    term.setbg(gbcolor);
    blankmsg();
    term.flush();
    mpresf = FALSE;
}

void mlferase() {
    const int saved = discmd;
    discmd = TRUE;
    mlerase();
    discmd = saved;
}

namespace {

// The message line held the previous message when this one began: a line
// break at its very start keeps that one in view.
bool prevshown = false;
// A "%s" argument is being shown: a line break in it (a file name may hold
// one) is a character like any other, shown as "^J". Forced messages are
// shown whole as they are, their line breaks kept.
bool argtext = false;
bool forcing = false;

// A line break in a message: the text before it moves up to the row above
// the message line (over the bottom mode line, which the next update
// repaints) and the message goes on at the start of an empty message line.
// The terminal itself never scrolls.
void mlbreak() {
    std::array<char, NSTRING> above{};
    if (lastptr > 0)
        setfield(above, std::string_view(lastmesg.data(), static_cast<std::size_t>(lastptr)));
    else if (prevshown)
        setfield(above, lastmesg.data());
    const int row = term.rows - 1;
    if (row >= 0 && row < vrows) {
        movecursor(row, 0);
        for (const char *p = above.data(); *p != '\0'; ++p)
            mlshow(static_cast<unsigned char>(*p), TRUE);
        mlshowend(TRUE);
        if (eolexist == 1)
            term.eraseeol();
        else
            for (; ttcol < term.cols - 1; ++ttcol)
                term.writechar(' ');
        ttcol = 1000;   // wherever the terminal left it
        pscreen[row]->flags |= VR_STALE;
        vscreen[row]->flags |= VR_CHANGED;
    }
    movecursor(term.rows, 0);
    blankmsg();
    lastptr = 0;
    prevshown = false;
}

}  // namespace

// Records c in lastmesg; a backspace takes the last recorded byte back.
static void mlkeep(int c) {
    if (c == '\b') {
        if (lastptr > 0)
            --lastptr;
    } else if (lastptr < NSTRING - 1) {
        lastmesg[static_cast<std::size_t>(lastptr++)] = static_cast<char>(c);
    }
}

void mlout(int c) {
    if ((c & 0xFF) == '\n' && !argtext) {
        mlbreak();
        ttcol = -1;   // the caller's advance brings it to column 0
        return;
    }
    if (c == '\b') {
        if (ttcol + 1 < term.cols)
            term.writechar(c);
    } else {
        mlshow(c, TRUE);
        --ttcol;   // the caller advances over the last column
    }
    mlkeep(c);
}

// ---- UTF-8 on the message line ----

namespace {

// The character being gathered: its bytes so far and how many it needs.
std::array<char, 4> mlpend{};
int mlpendn = 0;
int mlneed = 0;

void mlhex(int c, bool show) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (show && ttcol + 2 < term.cols) {
        term.reverse(1);
        term.writechar(digits[(c >> 4) & 0xF]);
        term.writechar(digits[c & 0xF]);
        term.reverse(0);
    }
    ttcol += 2;
}

// A whole sequence of n bytes: the character in its width, or its bytes as
// hex when it is not valid or has no printable form. A mark joins the
// character shown before it.
void mlseq(const char *s, int n, bool show) {
    int32_t cp;
    const int w = u8decode(s, n, &cp) == n ? u8width(cp) : -1;
    if (w < 0) {
        for (int i = 0; i < n; ++i)
            mlhex(static_cast<unsigned char>(s[i]), show);
        return;
    }
    if (show && ttcol + (w > 0 ? w : 1) < term.cols)
        for (int i = 0; i < n; ++i)
            term.writechar(static_cast<unsigned char>(s[i]));
    ttcol += w;
}

}  // namespace

// A byte shown by itself, in its form.
static void mlbyte(int c, bool show) {
    switch (byteform(c)) {
    case Form::caret:
        if (show && ttcol + 1 < term.cols)
            term.writechar('^');
        if (show && ttcol + 2 < term.cols)
            term.writechar(c ^ 0x40);
        ttcol += 2;
        break;
    case Form::hex:
        mlhex(c, show);
        break;
    case Form::plain:
        if (show && ttcol + 1 < term.cols)
            term.writechar(c);
        ++ttcol;
        break;
    }
}

void mlshow(int c, int show) {
    c &= 0xFF;
    if (!utf8mode) {
        mlbyte(c, show != 0);
        return;
    }
    if (mlpendn > 0) {
        if ((c & 0xC0) == 0x80) {
            mlpend[static_cast<std::size_t>(mlpendn++)] = static_cast<char>(c);
            if (mlpendn == mlneed) {
                mlseq(mlpend.data(), mlpendn, show != 0);
                mlpendn = 0;
            }
            return;
        }
        mlshowend(show);
    }
    if (c < 0x80) {
        mlbyte(c, show != 0);
    } else if (c >= 0xC2 && c <= 0xF4) {
        mlpend[0] = static_cast<char>(c);
        mlpendn = 1;
        mlneed = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    } else {
        mlhex(c, show != 0);
    }
}

int mlshowend(int show) {
    const int n = mlpendn;
    mlpendn = 0;
    for (int i = 0; i < n; ++i)
        mlhex(static_cast<unsigned char>(mlpend[static_cast<std::size_t>(i)]), show != 0);
    return n;
}

int mlshowdrop() {
    const int n = mlpendn;
    mlpendn = 0;
    return n;
}

// One byte of a message: shown, recorded, and the column advanced.
static void mlchar(int c) {
    // Control characters (a line break, a backspace) take the same way in
    // both modes: shown as "^" and a letter, or a line break kept in view.
    const int b = c & 0xFF;
    if (!utf8mode || b < 0x20 || b == 0x7F) {
        if (utf8mode)
            mlshowend(TRUE);
        mlout(c);
        ++ttcol;
        return;
    }
    mlshow(c, TRUE);
    mlkeep(c);
}

void mlputs(const char *s) {
    if (s == nullptr)
        return;
    for (; *s != '\0'; ++s)
        mlchar(static_cast<unsigned char>(*s));
}

// The digits of magnitude m in radix r, most significant first.
static void mldigits(unsigned long long m, int r) {
    static constexpr char hexdigits[] = "0123456789ABCDEF";
    char digits[72];
    int n = 0;
    do {
        digits[n++] = hexdigits[m % static_cast<unsigned>(r)];
        m /= static_cast<unsigned>(r);
    } while (m != 0);
    while (n > 0) {
        mlout(digits[--n]);
        ++ttcol;
    }
}

static void mlsigned(long long v, int r) {
    if (r < 2 || r > 16)
        r = 10;
    unsigned long long m = static_cast<unsigned long long>(v);
    if (v < 0) {
        mlout('-');
        ++ttcol;
        m = 0ULL - m;
    }
    mldigits(m, r);
}

void mlputi(int i, int radix) { mlsigned(i, radix); }
void mlputli(long l, int radix) { mlsigned(l, radix); }

void mlputf(int s) {
    long long v = s;
    if (v < 0) {
        mlout('-');
        ++ttcol;
        v = -v;
    }
    mldigits(static_cast<unsigned long long>(v / 100), 10);
    mlout('.');
    mlout(static_cast<int>('0' + v % 100 / 10));
    mlout(static_cast<int>('0' + v % 10));
    ttcol += 3;
}

static void mlvwrite(const char *fmt, va_list ap) {
    if (!discmd)
        return;
    prevshown = mpresf;
    term.setfg(gfcolor);
    term.setbg(gbcolor);
    if (eolexist == 0) {
        mlerase();
        term.flush();
    }
    movecursor(term.rows, 0);
    lastptr = 0;
    mlshowdrop();
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            mlchar(static_cast<unsigned char>(*p));
            continue;
        }
        switch (*++p) {
        case 'd': mlputi(va_arg(ap, int), 10); break;
        case 'o': mlputi(va_arg(ap, int), 8); break;
        case 'x': mlputi(va_arg(ap, int), 16); break;
        case 'D': mlputli(va_arg(ap, long), 10); break;
        case 's':
            argtext = !forcing;
            mlputs(va_arg(ap, const char *));
            argtext = false;
            break;
        case 'f': mlputf(va_arg(ap, int)); break;
        default:
            mlchar(static_cast<unsigned char>(*p));
            break;
        }
    }
    mlshowend(TRUE);
    if (eolexist == 1)
        term.eraseeol();
    term.flush();
    mpresf = TRUE;
    lastmesg[static_cast<std::size_t>(lastptr)] = '\0';
}

void mlwrite(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    mlvwrite(fmt, ap);
    va_end(ap);
}

void mlforce(const char *s) {
    const int saved = discmd;
    discmd = TRUE;
    forcing = true;
    mlwrite("%s", s);
    forcing = false;
    discmd = saved;
}

void mlabort(const char *s) { mlforce(s); }
