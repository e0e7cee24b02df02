// The display. This first version keeps the message line only: the virtual
// screen, the window update and the mode lines arrive with the display
// release, and until then update() draws no window.
#include "display/display.h"

#include <cstdarg>
#include <cstdio>

#include "command/main.h"
#include "terminal/term.h"

int sgarbf = TRUE;
int mpresf = FALSE;
int discmd = TRUE;
int disinp = TRUE;
int modeflag = TRUE;
int tabsize = 8;
int disphigh = FALSE;
int timeflag = FALSE;
int posflag = FALSE;
std::array<char, NSTRING> lastmesg{};

int vtinit() {
    if (term.open() != 0) {
        reqexit(1);
        return FALSE;
    }
    term.kbdopen();
    return TRUE;
}

void vttidy() {
    term.kbdclose();
    term.close();
}

int update(int) {
    term.flush();
    return TRUE;
}

void upmode() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        wp->flags |= WIN_MODE;
}

void upwind() {
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        wp->flags |= WIN_HARD | WIN_MODE;
}

int upscreen(int, int) { return update(TRUE); }

void movecursor(int row, int col) { term.move(row, col); }

// Shows text on the message line and records it in lastmesg.
static void mlshow(const char *text) {
    setfield(lastmesg, text);
    movecursor(term.rows, 0);
    for (int i = 0; text[i] != '\0' && i < term.cols - 1; ++i)
        term.writechar(static_cast<unsigned char>(text[i]));
    term.eraseeol();
    term.flush();
    mpresf = TRUE;
}

void mlwrite(const char *fmt, ...) {
    std::array<char, NSTRING> out{};
    std::size_t o = 0;
    va_list ap;
    va_start(ap, fmt);
    auto put = [&](std::string_view s) {
        for (char ch : s)
            if (o < out.size() - 1)
                out[o++] = ch;
    };
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            put(std::string_view(p, 1));
            continue;
        }
        char num[32];
        switch (*++p) {
        case 'd': std::snprintf(num, sizeof num, "%d", va_arg(ap, int)); put(num); break;
        case 'D': std::snprintf(num, sizeof num, "%ld", va_arg(ap, long)); put(num); break;
        case 'o': std::snprintf(num, sizeof num, "%o", va_arg(ap, unsigned)); put(num); break;
        case 'x': std::snprintf(num, sizeof num, "%x", va_arg(ap, unsigned)); put(num); break;
        case 'c': num[0] = static_cast<char>(va_arg(ap, int)); num[1] = '\0'; put(num); break;
        case 's': put(va_arg(ap, const char *)); break;
        default: put(std::string_view(p, 1)); break;
        }
    }
    va_end(ap);
    out[o] = '\0';
    if (discmd)
        mlshow(out.data());
    else
        setfield(lastmesg, out.data());
}

void mlforce(const char *s) { mlshow(s); }
void mlabort(const char *s) { mlshow(s); }

void mlerase() {
    movecursor(term.rows, 0);
    term.eraseeol();
    term.flush();
    mpresf = FALSE;
}

void mlferase() { mlerase(); }

// The clock on the mode line arrives with the mode lines.
int timechanged() { return FALSE; }
