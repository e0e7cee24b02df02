// Reading keys and replies. This first version reads every key from the
// terminal; keyboard macros, completion and macro arguments come later.
#include "command/input.h"

#include "command/bind.h"
#include "display/display.h"
#include "terminal/term.h"
#include "text/char.h"

int clexec = FALSE;
int kbdmode = 0;

int tgetc() { return term.readchar(); }

int getkey() {
    int c = tgetc();
    if (c >= 0x00 && c <= 0x1F)
        c = KCONTROL | (c ^ 0x40);
    else if (c == 0x7F)
        c = KCONTROL | 0x3F;
    return c;
}

int getcmd() {
    int c = getkey();
    const KeyBinding *kp = getbind(c);
    if (kp != nullptr && kp->kind == KB_COMMAND) {
        extern int meta(int, int);
        extern int cex(int, int);
        int flag = 0;
        if (kp->function == meta)
            flag = KMETA;
        else if (kp->function == cex)
            flag = KCTLX;
        if (flag != 0) {
            c = getkey();
            if (is_lower(c & 0xFF))
                c = (c & ~0xFF) | upperc(c & 0xFF);
            c |= flag;
        }
    }
    return c;
}

int mlyesno(const char *prompt) {
    for (;;) {
        mlwrite("%s [y/n]? ", prompt);
        const int c = getkey();
        if (c == abortc) {
            mlwrite("[Aborted]");
            return ABORT;
        }
        if (c == 'y' || c == 'Y')
            return TRUE;
        if (c == 'n' || c == 'N')
            return FALSE;
    }
}

int mlreply(const char *prompt, char *buf, int nbuf) {
    int len = 0;
    buf[0] = '\0';
    for (;;) {
        mlwrite("%s%s", prompt, buf);
        const int c = getkey();
        if (c == abortc) {
            mlwrite("[Aborted]");
            return ABORT;
        }
        if (c == (KCONTROL | 'M') || c == sterm)
            return len > 0 ? TRUE : FALSE;
        if (c == (KCONTROL | 'H') || c == (KCONTROL | 0x3F)) {
            if (len > 0)
                buf[--len] = '\0';
        } else if (c >= 0x20 && c <= 0xFF && len < nbuf - 1) {
            buf[len++] = static_cast<char>(c);
            buf[len] = '\0';
        }
    }
}
