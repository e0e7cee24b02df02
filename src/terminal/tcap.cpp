// The termcap driver: the terminal described by its capability entry. It
// checks the entry at open, keeps the capability strings it sends, buffers
// all output (padding included) in the 256-byte buffer, switches reverse
// video, sends colour strings only when the colour changes, and carries out
// the palette commands of "$palette".
#include "terminal/term.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <termcap.h>
#include <unistd.h>

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "display/mouse.h"
#include "text/utf8.h"

std::array<CapBind, NCAPS> capbind = {{
    {"cl", nullptr}, {"cm", nullptr}, {"ce", nullptr}, {"se", nullptr},
    {"so", nullptr}, {"is", nullptr}, {"ks", nullptr}, {"ke", nullptr},
    {"c0", nullptr}, {"c1", nullptr}, {"c2", nullptr}, {"c3", nullptr},
    {"c4", nullptr}, {"c5", nullptr}, {"c6", nullptr}, {"c7", nullptr},
    {"d0", nullptr}, {"d1", nullptr}, {"d2", nullptr}, {"d3", nullptr},
    {"d4", nullptr}, {"d5", nullptr}, {"d6", nullptr}, {"d7", nullptr},
}};

int revexist = FALSE;
int eolexist = TRUE;
int bcexist = FALSE;
int cfcolor = -1;
int cbcolor = -1;
const char *os = "UNIX";
std::array<char, 49> palstr{};
const char *reset = nullptr;

namespace {

// Standout is on: SGR 0, which would end it, is not used to reset colours.
bool standout = false;

enum Cap { CAP_CL, CAP_CM, CAP_CE, CAP_SE, CAP_SO, CAP_IS, CAP_KS, CAP_KE, CAP_C0, CAP_D0 = CAP_C0 + 8 };

std::array<char, 1024> tcapent{};
std::array<char, 1024> tcapbuf{};
std::size_t tcapused = 0;
// Colour strings given by "CLRMAP" were allocated here and are freed when
// replaced; the others belong to the capability area.
std::array<bool, 16> colour_owned{};

// Scrolling a part of the screen: the scrolling region and the one-line (or
// counted) scrolls up and down.
const char *cs = nullptr;
const char *sf = nullptr;
const char *sr = nullptr;
const char *sfn = nullptr;
const char *srn = nullptr;

// Back to the terminal's own colours: "op" gives both the default
// foreground and background; without it "me" ends every attribute, colours
// included.
const char *op = nullptr;
const char *me = nullptr;
// What a child may leave behind: insert mode ("ei" ends it) and a hidden
// or changed cursor ("ve" makes it normal).
const char *ei = nullptr;
const char *ve = nullptr;

// Writing the last column leaves the cursor there, waiting to wrap ("xn"),
// or has already wrapped it ("am" without "xn").
bool wrapsnow = false;

const char *cap(Cap c) { return capbind[c].value; }

// Colour strings made from the standard set-foreground and set-background
// capabilities ("AF", "AB"), for terminals whose entry has no "c0": colours
// 0-7 of the foreground, then 0-7 of the background.
constexpr std::size_t NCOLOURSTR = 32;
std::array<std::array<char, NCOLOURSTR>, 16> madecolours{};

// Fills the colour slots first..first+7 from the parameterised string
// setter, colour n as its first parameter. A result that does not fit is
// left missing.
void makecolours(const char *setter, std::size_t first) {
    if (setter == nullptr)
        return;
    for (std::size_t n = 0; n < 8; ++n) {
        const char *s = tgoto(setter, 0, static_cast<int>(n));
        if (s == nullptr || std::strlen(s) >= NCOLOURSTR || std::strcmp(s, "OOPS") == 0)
            continue;
        std::array<char, NCOLOURSTR> &slot = madecolours[first + n - CAP_C0];
        setfield(slot, s);
        capbind[first + n].value = slot.data();
    }
}

// The capability's string, kept in tcapbuf while it has room; a string that
// does not fit stays where the capability library holds it, which lasts as
// long as the entry is loaded (for the whole run).
const char *fetch(const char *name) {
    char *s = tgetstr(name, nullptr);
    if (s == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(s) + 1;
    if (n > tcapbuf.size() - tcapused)
        return s;
    char *kept = tcapbuf.data() + tcapused;
    std::memcpy(kept, s, n);
    tcapused += n;
    return kept;
}

[[noreturn]] void refuse(const char *message) {
    std::fputs(message, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void putpad(const char *s) {
    if (s != nullptr)
        tputs(s, 1, ttputc);
}

void tcapfetch() {
    tcapused = 0;
    for (std::size_t i = 0; i < colour_owned.size(); ++i)
        if (colour_owned[i]) {
            std::free(const_cast<char *>(capbind[CAP_C0 + i].value));
            colour_owned[i] = false;
        }
    reset = fetch("is");
    const char *pc = fetch("pc");
    PC = pc != nullptr ? pc[0] : '\0';
    UP = const_cast<char *>(fetch("up"));
    for (CapBind &cb : capbind)
        cb.value = fetch(cb.name);
    if (cap(CAP_C0) == nullptr) {
        // Terminal descriptions give colours through "AF" and "AB"; the
        // eight-colour strings are made from them once, here.
        makecolours(tgetstr("AF", nullptr), CAP_C0);
        makecolours(tgetstr("AB", nullptr), CAP_D0);
    }
    cs = fetch("cs");
    sf = fetch("sf");
    sr = fetch("sr");
    sfn = fetch("SF");
    srn = fetch("SR");
    op = fetch("op");
    me = fetch("me");
    ei = fetch("ei");
    ve = fetch("ve");
    revexist = cap(CAP_SO) != nullptr && cap(CAP_SE) != nullptr;
    eolexist = cap(CAP_CE) != nullptr;
    bcexist = tgetflag("ut") > 0;
    wrapsnow = tgetflag("am") > 0 && tgetflag("xn") <= 0;
    cfcolor = cbcolor = -1;
    standout = false;
    keyreset();
    for (const KeyCap &k : keybind)
        addkey(tgetstr(k.cap, nullptr), k.code);
    const char *km = tgetstr("Km", nullptr);
    xtermkeys = km != nullptr && km[0] == 27 && km[1] == '[' ? TRUE : FALSE;
}

int scopen() {
    const char *tv = std::getenv("TERM");
    if (tv == nullptr)
        refuse("Environment variable TERM not defined!");
    const int status = tgetent(tcapent.data(), tv);
    if (status < 0)
        refuse("Cannot open termcap file");
    if (status == 0) {
        // TERM comes from outside: shown in its safe form, never obeyed.
        char shown[4 * 128 + 1];
        textform(tv, strnlen(tv, 128), shown, sizeof shown);
        std::fputs("Unknown terminal type ", stdout);
        std::fputs(shown, stdout);
        refuse("!");
    }
    ttlines = tgetnum("li");
    const int rows = ttlines - 1;
    const int cols = tgetnum("co");
    if (rows <= 2 || cols <= 2)
        refuse("Screen size is too small!");
    term.rows = term.maxrows = static_cast<short>(rows);
    term.cols = term.maxcols = static_cast<short>(cols);
    tcapfetch();
    if (cap(CAP_CL) == nullptr && (cap(CAP_CM) == nullptr || UP == nullptr))
        refuse("This terminal doesn't have enough power to run velmora!");
    if (ttopen() != 0)
        refuse("Cannot open terminal");
    term.scroll = cs != nullptr && sf != nullptr && sr != nullptr && cap(CAP_CM) != nullptr
                      ? scscroll
                      : nullptr;
    ttsignals();
    ospeed = static_cast<short>(curterm.c_cflag & 0x100F);
    putpad(reset);
    sckopen();
    return 0;
}

void scafterchild() {
    // Not the "is" string: its column-mode and soft resets clear the screen
    // on several terminals (tmux, screen), wiping what the child wrote
    // before the user has read it.
    putpad(me);
    putpad(ei);
    putpad(ve);
    if (cs != nullptr)
        putpad(tgoto(cs, (ttlines > 0 ? ttlines : term.rows + 1) - 1, 0));
    cfcolor = cbcolor = -1;
    standout = false;
}

int scclose() {
    sckclose();
    ttflush();
    ttclose();
    return 0;
}

int sckopen() {
    putpad(cap(CAP_KS));
    xterm_on();
    ttflush();
    return 0;
}

int sckclose() {
    xterm_off();
    putpad(cap(CAP_KE));
    ttflush();
    return 0;
}

// ---- Mouse reporting and bracketed paste ----

namespace {
constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";
constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view mouse_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

void send(std::string_view s) {
    for (char c : s)
        ttputc(static_cast<unsigned char>(c));
}
}  // namespace

void xterm_on() {
    if (!xtermkeys)
        return;
    send(paste_on);
    mousereport = mouseflag ? TRUE : FALSE;
    if (mousereport)
        send(mouse_on);
}

void xterm_off() {
    if (!xtermkeys)
        return;
    if (mousereport)
        send(mouse_off);
    mousereport = FALSE;
    send(paste_off);
}

void xterm_off_now() {
    if (!xtermkeys)
        return;
    ssize_t w = 0;
    if (mousereport)
        w = write(1, mouse_off.data(), mouse_off.size());
    w = write(1, paste_off.data(), paste_off.size());
    (void)w;
}

void mousesync() {
    if (!xtermkeys || !ttisraw() || (mouseflag ? TRUE : FALSE) == mousereport)
        return;
    mousereport = mouseflag ? TRUE : FALSE;
    send(mousereport ? mouse_on : mouse_off);
}

namespace {

// The cursor is known to be on row ttrow, at a column before the end or at
// the end without having wrapped, and that row is not the last: a carriage
// return and a line feed take it to the start of the next row, in two
// bytes instead of the five to eight of an address. Where the terminal
// line adds the carriage return to a line feed itself, the line feed alone
// is sent.
bool tonextrow(int row, int col) {
    if (col != 0 || ttrow < 0 || row != ttrow + 1 || row >= ttlines || ttcol < 0 ||
        ttcol > term.cols || (ttcol == term.cols && wrapsnow))
        return false;
    const bool addscr = (curterm.c_oflag & OPOST) != 0 && (curterm.c_oflag & ONLCR) != 0;
    if (!addscr)
        ttputc('\r');
    ttputc('\n');
    return true;
}

}  // namespace

int scmove(int row, int col) {
    if (cap(CAP_CM) != nullptr && !tonextrow(row, col))
        putpad(tgoto(cap(CAP_CM), col, row));
    return 0;
}

int sceeol() {
    putpad(cap(CAP_CE));
    return 0;
}

int sceeop() {
    scfcol(gfcolor);
    scbcol(gbcolor);
    putpad(cap(CAP_CL));
    return 0;
}

int scbeep() {
    ttputc(7);
    return 0;
}

int screv(int state) {
    standout = state != 0;
    if (state) {
        putpad(cap(CAP_SO));
        return 0;
    }
    putpad(cap(CAP_SE));
    // Ending standout may reset the terminal's colours: send them again.
    const int fg = cfcolor;
    const int bg = cbcolor;
    cfcolor = cbcolor = -1;
    scfcol(fg);
    scbcol(bg);
    return 0;
}

namespace {

bool realcolour(int color) { return color >= 0 && color < COLOR_DEFAULT; }

// Gives the terminal its own colours back for one side (`last` is the
// side's colour last sent, `other` the other side's). While no colour has
// been sent the terminal shows its own: nothing is sent then. Other than
// SGR 39 and 49, the strings that reset one side reset both, so the other
// side's colour, when it is a real one, is sent again.
void todefault(int &last, int &other, int (*again)(int)) {
    const bool sent = realcolour(last);
    last = COLOR_DEFAULT;
    if (!sent)
        return;
    // An "op" of the standard form says the terminal reads SGR 39 and 49,
    // which give back one side each: 5 bytes, and the other side stays (a
    // highlighted row goes back to plain text once a word or two).
    // When the other side is the terminal's own too and standout is off,
    // SGR 0 says the same in 3 bytes.
    if (op != nullptr && std::strcmp(op, "\x1b[39;49m") == 0) {
        if (!realcolour(other) && !standout) {
            putpad("\x1b[m");
            other = COLOR_DEFAULT;
            return;
        }
        putpad(&last == &cfcolor ? "\x1b[39m" : "\x1b[49m");
        return;
    }
    putpad(op != nullptr ? op : me);
    if (realcolour(other)) {
        const int keep = other;
        other = -1;
        again(keep);
    }
}

}  // namespace

int scfcol(int color) {
    if (color == cfcolor)
        return 0;
    if (color == COLOR_DEFAULT) {
        todefault(cfcolor, cbcolor, scbcol);
        return 0;
    }
    if (cap(CAP_C0) == nullptr)
        return 0;
    putpad(capbind[CAP_C0 + (color & 7)].value);
    cfcolor = color;
    return 0;
}

int scbcol(int color) {
    if (color == cbcolor)
        return 0;
    if (color == COLOR_DEFAULT) {
        todefault(cbcolor, cfcolor, scfcol);
        return 0;
    }
    if (cap(CAP_C0) == nullptr)
        return 0;
    putpad(capbind[CAP_D0 + (color & 7)].value);
    cbcolor = color;
    return 0;
}

static int scnothing(int) { return 0; }

int ttlines = 0;

// Sets the scrolling region to rows top..bottom, scrolls it from its bottom
// (up) or its top (down), and gives the whole terminal back to the region.
int scscroll(int top, int bottom, int n) {
    if (cs == nullptr || n == 0)
        return 0;
    putpad(tgoto(cs, bottom, top));
    const int count = n > 0 ? n : -n;
    const char *one = n > 0 ? sf : sr;
    const char *many = n > 0 ? sfn : srn;
    // The counted scroll moves the region wherever the cursor is; the
    // one-line scrolls work at its bottom or its top.
    if (many != nullptr) {
        putpad(tgoto(many, 0, count));
    } else {
        putpad(tgoto(cap(CAP_CM), 0, n > 0 ? bottom : top));
        for (int i = 0; i < count; ++i)
            putpad(one);
    }
    putpad(tgoto(cs, (ttlines > 0 ? ttlines : term.rows + 1) - 1, 0));
    return 0;
}

namespace {

int clrmap(const char *word, const char *rest) {
    char *end = nullptr;
    const long n = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || n < 0 || n > 15)
        return 1;
    const std::size_t slot = static_cast<std::size_t>(n);
    if (colour_owned[slot])
        std::free(const_cast<char *>(capbind[CAP_C0 + slot].value));
    char *copy = copystr(rest);
    capbind[CAP_C0 + slot].value = copy;
    colour_owned[slot] = copy != nullptr;
    return 0;
}

}  // namespace

int spal(const char *command) {
    const bool keymap_cmd = std::strncmp(command, "KEYMAP ", 7) == 0;
    if (!keymap_cmd && std::strncmp(command, "CLRMAP ", 7) != 0)
        return 0;
    std::array<char, 256> text{};
    setfield(text, command + 7);
    char *space = std::strchr(text.data(), ' ');
    if (space == nullptr || space[1] == '\0')
        return 1;
    *space = '\0';
    const char *rest = space + 1;
    if (keymap_cmd) {
        addkey(rest, stock(text.data()));
        return 0;
    }
    return clrmap(text.data(), rest);
}

const TermDriver tcapdriver = {
    0, 0, 0, 0, 0, 0, 8, 64, 10,
    scopen, scclose, sckopen, sckclose, ttgetc, ttputc, ttflush,
    scmove, sceeol, sceeop, sceeop, scbeep, screv, scnothing, scfcol,
    scbcol, nullptr,
};

TermDriver term = tcapdriver;
