// Incremental search. Every key read during one search is recorded, so that
// the delete-previous-character key can take back the last one by starting
// again and replaying all the others; a command key that ends the search is
// given back to the command loop through the terminal's key reader, to be
// read again as the next key.
#include "search/isearch.h"

#include "command/bind.h"
#include "command/input.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/term.h"
#include "text/char.h"
#include "text/utf8.h"

namespace {

constexpr int NCMDBUFF = 256;
std::array<int, NCMDBUFF> cmd_buff{};   // keys of this search, 0-terminated
int cmd_offset = 0;
int cmd_reexecute = -1;                  // >= 0: replaying from this index
int eaten_char = -1;                     // a key given back, -1 when none
int (*saved_get_char)() = nullptr;

int uneat() {
    term.readchar = saved_get_char;
    const int c = eaten_char;
    eaten_char = -1;
    return c;
}

// Where the macro stood when the last key of the search was read.
int keystart = 0;
int keyrep = 0;
int keymode = 0;

void reeat(int c) {
    // Inside a keyboard macro the key goes back to the macro: played, the
    // macro delivers it again; recorded, it is stored once, when the loop
    // reads it back, instead of twice.
    if (kbdmode == 1 && keymode == 1 && kbdrep == keyrep && kbdptr >= keystart) {
        kbdptr = keystart;
        return;
    }
    if (kbdmode == 2 && keymode == 2 && kbdptr >= keystart)
        kbdptr = kbdend = keystart;
    // A key still waiting is kept, unless the terminal was replaced since
    // (then nothing will read it).
    if (eaten_char != -1 && term.readchar == uneat)
        return;
    eaten_char = c;
    saved_get_char = term.readchar;
    term.readchar = uneat;
}

CmdFn bound(int c) {
    const KeyBinding *kp = getbind(c);
    return kp != nullptr && kp->kind == KB_COMMAND ? kp->function : nullptr;
}

int get_char() {
    if (cmd_reexecute >= 0) {
        const int c = cmd_buff[static_cast<std::size_t>(cmd_reexecute++)];
        if (c != 0)
            return c;
        cmd_reexecute = -1;
    }
    update(FALSE);
    if (posflag)
        upmode();
    if (cmd_offset > NCMDBUFF - 2) {
        mlwrite("? command too long");
        return isterm;
    }
    keystart = kbdptr;
    keyrep = kbdrep;
    keymode = kbdmode;
    int c = getkey();
    if (c == isterm)
        return c;
    const CmdFn fn = bound(c);
    if (fn == cex || fn == meta) {
        const int flag = fn == meta ? KMETA : KCTLX;
        c = prefixkey(getkey()) | flag;
    }
    cmd_buff[static_cast<std::size_t>(cmd_offset++)] = c;
    cmd_buff[static_cast<std::size_t>(cmd_offset)] = 0;
    return c;
}

int scanmore(int dir) {
    setjtable();
    const int status = dir == 0 ? scanner(0, 1, 1) : scanner(1, 0, 1);
    if (status != TRUE)
        term.beep();
    return status == TRUE ? TRUE : FALSE;
}

// In UTF-8 mode: the pattern ends with the first bytes of a character still
// being typed.
bool unfinished(const char *s) {
    const int len = static_cast<int>(std::strlen(s));
    int lead = len;
    while (lead > 0 && len - lead < 3 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return false;
    const int b = static_cast<unsigned char>(s[lead - 1]);
    const int need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    return len - lead + 1 < need;
}

int checknext(int c, int dir) {
    Line *lp = curwp->dotline;
    int off = curwp->dotpos;
    if (utf8mode) {
        // Nothing to look for until the character is whole; then forward
        // the whole pattern is compared again from the start of the match,
        // which ends at the point.
        if (unfinished(pat.data()))
            return TRUE;
        if (dir == 0) {
            const int last = u8back(pat.data(), static_cast<int>(std::strlen(pat.data())));
            if ((last == 0 || movelocalpoint(-last, off, lp) == FALSE) &&
                liteq(lp, off, 0, pat.data()) != 0 && !midchar(lp, off, pat.data(), false)) {
                curwp->dotline = lp;
                curwp->dotpos = off;
                curwp->flags |= WIN_MOVE;
                return TRUE;
            }
            return scanmore(dir);
        }
    }
    if (dir == 0) {
        if (lp != curbp->header && eq(off == lp->length ? LINEBREAK : lp->text()[off], c)) {
            nextch(lp, off, 0);
            curwp->dotline = lp;
            curwp->dotpos = off;
            curwp->flags |= WIN_MOVE;
            return TRUE;
        }
        return scanmore(dir);
    }
    if (liteq(lp, off, 0, pat.data()) != 0 && !midchar(lp, off, pat.data(), false))
        return TRUE;
    return scanmore(dir);
}

// In UTF-8 mode, where the keys of the character whose last key is at at
// begin: the keys of its first bytes go with it.
int charstart(int at) {
    auto plain = [](int k) { return (k & ~0xFF) == 0; };
    int first = at;
    while (first > 0 && at - first < 3 && plain(cmd_buff[static_cast<std::size_t>(first)]) &&
           (cmd_buff[static_cast<std::size_t>(first)] & 0xC0) == 0x80)
        --first;
    if (first == at)
        return at;
    const int b = cmd_buff[static_cast<std::size_t>(first)];
    const int need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    return plain(b) && at - first + 1 == need ? first : at;
}

bool typed_char(int c) {
    return ((c & ~0xFF) == 0 && c != 0) || c == (KCONTROL | 'I') || c == (KCONTROL | 'M');
}

}  // namespace

int isearch(int dir) {
    cmd_reexecute = -1;
    cmd_offset = 0;
    cmd_buff[0] = 0;
    const int startdir = dir;
    Line *const startline = curwp->dotline;
    const int startoff = curwp->dotpos;
    const std::array<char, NPAT> startpat = pat;
    mcclear();
    for (;;) {   // once, and again after each delete-previous-character
        int col = clexec ? 0 : mlprompt("ISearch: ", pat.data(), isterm);
        int cpos = 0;
        int found = TRUE;
        int c = get_char();
        bool restart = false;
        while (!restart) {
            if (c == isterm) {
                setjtable();
                return TRUE;
            }
            if (c == abortc) {
                curwp->dotline = startline;
                curwp->dotpos = startoff;
                curwp->flags |= WIN_MOVE;
                update(FALSE);
                setjtable();
                return FALSE;
            }
            bool add = typed_char(c);
            if (c == quotec) {
                c = get_char();
                add = true;
            }
            if (add) {
                const int ch = ectoc(c) & 0xFF;
                pat[static_cast<std::size_t>(cpos++)] = static_cast<char>(ch);
                if (cpos > NPAT - 1) {
                    mlwrite("? Search string too long");
                    pat = startpat;
                    setjtable();
                    return FALSE;
                }
                pat[static_cast<std::size_t>(cpos)] = '\0';
                term.setfg(gfcolor);
                term.setbg(gbcolor);
                // The echo stops before the message line's last column.
                const int w = ch == '\r' ? 4 : formcols(ch);
                if (col + w <= term.cols - 1) {
                    movecursor(term.rows, col);
                    col += echochar(ch);
                }
                if (found)
                    found = checknext(ch, dir);
                else
                    term.beep();
                c = get_char();
                continue;
            }
            const CmdFn fn = bound(c);
            if (fn == backdel) {
                if (cmd_offset <= 1)
                    return TRUE;
                cmd_offset -= 2;
                if (utf8mode)
                    cmd_offset = charstart(cmd_offset);
                if (cmd_offset > 0 && cmd_buff[static_cast<std::size_t>(cmd_offset - 1)] == quotec)
                    --cmd_offset;
                cmd_buff[static_cast<std::size_t>(cmd_offset)] = 0;
                curwp->dotline = startline;
                curwp->dotpos = startoff;
                curwp->flags |= WIN_MOVE;
                dir = startdir;
                pat = startpat;
                setjtable();
                cmd_reexecute = 0;
                restart = true;
                continue;
            }
            if (fn == forwsearch || fn == forwhunt || fn == fisearch) {
                dir = 0;
            } else if (fn == backsearch || fn == backhunt || fn == risearch) {
                dir = 1;
            } else {
                reeat(c);
                setjtable();
                return TRUE;
            }
            if (cpos == 0) {
                cpos = static_cast<int>(std::strlen(pat.data()));
                col = echostring(pat.data(), col, 64);
            }
            found = scanmore(dir);
            c = get_char();
        }
    }
}

int fisearch(int, int) {
    const int status = isearch(0);
    if (status == TRUE)
        mlerase();
    else
        mlwrite("[search failed]");
    return status;
}

int risearch(int, int) {
    backchar(FALSE, 1);
    const int status = isearch(1);
    if (status == TRUE)
        mlerase();
    else
        mlwrite("[search failed]");
    return status;
}
