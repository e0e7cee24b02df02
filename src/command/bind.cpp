// The binding table and command names. This first version binds only the
// commands of the command loop; the full table comes with the bindings
// release.
#include "command/bind.h"

#include <algorithm>

#include "command/main.h"
#include "display/display.h"
#include "edit/word.h"
#include "macro/exec.h"
#include "terminal/term.h"
#include "text/char.h"
#include "text/undo.h"

std::array<KeyBinding, NBINDS> keytab{};
KeyBinding cmdhook, readhook, wraphook, writehook, bufhook, exbhook, exithook;
int reptc = KCONTROL | 'U';
int abortc = KCONTROL | 'G';
int quotec = KCONTROL | 'Q';
int sterm = KCONTROL | '[';
int isterm = KCONTROL | '[';

namespace {

constexpr std::array names = {
    CommandName{"abort-command", ctrlg},
    CommandName{"ctlx-prefix", cex},
    CommandName{"exit-velmora", quit},
    CommandName{"meta-prefix", meta},
    CommandName{"nop", nullproc},
    CommandName{"quick-exit", quickexit},
    CommandName{"universal-argument", unarg},
};
static_assert(std::ranges::is_sorted(names, {}, &CommandName::name));

struct DefaultBinding {
    int code;
    CmdFn function;
};

constexpr std::array defaults = {
    DefaultBinding{KCONTROL | 'G', ctrlg},
    DefaultBinding{KCONTROL | 'U', unarg},
    DefaultBinding{KCONTROL | 'X', cex},
    DefaultBinding{KCONTROL | '[', meta},
    DefaultBinding{KCTLX | KCONTROL | 'C', quit},
    DefaultBinding{KMETA | 'Z', quickexit},
};

void sethook(KeyBinding &hook, CmdFn fn) {
    hook = KeyBinding{0, KB_COMMAND, fn, nullptr};
}

}  // namespace

void bindinit() {
    keytab.fill(KeyBinding{0, KB_EMPTY, nullptr, nullptr});
    for (std::size_t i = 0; i < defaults.size(); ++i)
        keytab[i] = KeyBinding{static_cast<int16_t>(defaults[i].code), KB_COMMAND,
                               defaults[i].function, nullptr};
    for (KeyBinding *hook : {&cmdhook, &readhook, &writehook, &bufhook, &exbhook, &exithook})
        sethook(*hook, nullproc);
    sethook(wraphook, wrapword);
    reptc = KCONTROL | 'U';
    abortc = KCONTROL | 'G';
    quotec = KCONTROL | 'Q';
    sterm = isterm = KCONTROL | '[';
}

KeyBinding *getbind(int c) {
    for (KeyBinding &kb : keytab) {
        if (kb.kind == KB_EMPTY)
            break;
        if (kb.code == static_cast<int16_t>(c))
            return &kb;
    }
    return nullptr;
}

int execkey(KeyBinding *kp, int f, int n) {
    if (kp->kind == KB_COMMAND) {
        undo_insert(UNDO_CMND, 0);
        return kp->function(f, n);
    }
    if (kp->kind == KB_BUFFER) {
        int status = TRUE;
        for (int i = 0; n < 0 || i < n; ++i)
            if ((status = dobuf(kp->buffer)) != TRUE)
                return status;
        return status;
    }
    return TRUE;
}

CmdFn fncmatch(std::string_view name) {
    auto it = std::ranges::lower_bound(names, name, {}, &CommandName::name);
    return it != names.end() && it->name == name ? it->function : nullptr;
}

const char *getfname(const KeyBinding *kp) {
    if (kp == nullptr || kp->kind != KB_COMMAND)
        return nullptr;
    for (const CommandName &cn : names)
        if (cn.function == kp->function)
            return cn.name.data();
    return nullptr;
}

int notavail(int, int) {
    term.beep();
    mlwrite("[Not available yet]");
    return FALSE;
}

void unbind_buf(Buffer *bp) {
    for (KeyBinding &kb : keytab)
        if (kb.kind == KB_BUFFER && kb.buffer == bp)
            kb.kind = KB_EMPTY;
}

int startup(const char *) { return TRUE; }
const char *flook(const char *, int) { return nullptr; }

char *cmdstr(int c, char *out) {
    char *p = out;
    auto add = [&](const char *s) { while (*s) *p++ = *s++; };
    if (c & KCTLX) add("^X");
    if (c & KALT) add("A-");
    if (c & KSHIFT) add("S-");
    if (c & KMOUSE) add("MS");
    if (c & KMETA) add("M-");
    if (c & KFUNC) add("FN");
    int ch = c & 0xFF;
    if (c & KCONTROL) {
        if (p == out && ch == ' ')
            ch = '@';
        add("^");
    }
    *p++ = static_cast<char>(ch);
    *p = '\0';
    return out;
}

int stock(char *s) {
    (void)s;
    return 0;
}
