// Key codes and bindings: the 171 command names in byte order, the 163
// default bindings in slot order, the binding table and its commands, the
// hooks, help, and the search for startup, help and macro files.
#include "command/bind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "command/trust.h"
#include "display/display.h"
#include "display/window.h"
#include "edit/word.h"
#include "files/file.h"
#include "highlight/highlight.h"
#include "macro/exec.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/line.h"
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
    CommandName{"add-abbrev", add_abbrev},
    CommandName{"add-global-mode", setgmode},
    CommandName{"add-mode", setmod},
    CommandName{"append-file", fileapp},
    CommandName{"apropos", apro},
    CommandName{"back-from-tag-word", backtagword},
    CommandName{"backward-character", backchar},
    CommandName{"begin-macro", ctlxlp},
    CommandName{"beginning-of-file", gotobob},
    CommandName{"beginning-of-line", gotobol},
    CommandName{"bind-to-key", bindtokey},
    CommandName{"buffer-position", showcpos},
    CommandName{"case-region-lower", lowerregion},
    CommandName{"case-region-upper", upperregion},
    CommandName{"case-word-capitalize", capword},
    CommandName{"case-word-lower", lowerword},
    CommandName{"case-word-upper", upperword},
    CommandName{"change-file-name", filename},
    CommandName{"change-screen-column", new_col_org},
    CommandName{"change-screen-row", new_row_org},
    CommandName{"change-screen-size", newsize},
    CommandName{"change-screen-width", newwidth},
    CommandName{"clear-and-redraw", refresh},
    CommandName{"clear-message-line", clrmes},
    CommandName{"copy-region", copyregion},
    CommandName{"count-words", wordcount},
    CommandName{"ctlx-prefix", cex},
    CommandName{"cycle-ring", cycle_ring},
    CommandName{"cycle-screens", cycle_screens},
    CommandName{"define-abbrevs", def_abbrevs},
    CommandName{"define-language", deflang},
    CommandName{"delete-abbrev", del_abbrev},
    CommandName{"delete-blank-lines", deblank},
    CommandName{"delete-buffer", killbuffer},
    CommandName{"delete-global-mode", delgmode},
    CommandName{"delete-kill-ring", clear_ring},
    CommandName{"delete-mode", delmode},
    CommandName{"delete-next-character", forwdel},
    CommandName{"delete-next-word", delfword},
    CommandName{"delete-other-windows", onlywind},
    CommandName{"delete-previous-character", backdel},
    CommandName{"delete-previous-word", delbword},
    CommandName{"delete-screen", delete_screen},
    CommandName{"delete-undos", undo_delete},
    CommandName{"delete-window", delwind},
    CommandName{"describe-abbrevs", desc_abbrevs},
    CommandName{"describe-bindings", desbind},
    CommandName{"describe-functions", desfunc},
    CommandName{"describe-key", deskey},
    CommandName{"describe-variables", desvars},
    CommandName{"detab-region", detab},
    CommandName{"display", dispvar},
    CommandName{"end-macro", ctlxrp},
    CommandName{"end-of-file", gotoeob},
    CommandName{"end-of-line", gotoeol},
    CommandName{"end-of-word", endword},
    CommandName{"entab-region", entab},
    CommandName{"exchange-point-and-mark", swapmark},
    CommandName{"execute-buffer", execbuf},
    CommandName{"execute-command-line", execcmd},
    CommandName{"execute-file", execfile},
    CommandName{"execute-macro", ctlxe},
    CommandName{"execute-named-command", namedcmd},
    CommandName{"execute-procedure", execproc},
    CommandName{"execute-program", execprg},
    CommandName{"exit-velmora", quit},
    CommandName{"fill-paragraph", fillpara},
    CommandName{"filter-buffer", filter},
    CommandName{"find-file", filefind},
    CommandName{"find-screen", find_screen},
    CommandName{"forward-character", forwchar},
    CommandName{"global", global_var},
    CommandName{"goto-line", gotoline},
    CommandName{"goto-mark", gotomark},
    CommandName{"goto-matching-fence", getfence},
    CommandName{"grow-window", enlargewind},
    CommandName{"handle-tab", tab},
    CommandName{"help", help},
    CommandName{"hunt-backward", backhunt},
    CommandName{"hunt-forward", forwhunt},
    CommandName{"i-shell", spawncli},
    CommandName{"incremental-search", fisearch},
    CommandName{"indent-region", indent_region},
    CommandName{"insert-abbrevs", ins_abbrevs},
    CommandName{"insert-file", insfile},
    CommandName{"insert-space", insspace},
    CommandName{"insert-string", istring},
    CommandName{"kill-abbrevs", kill_abbrevs},
    CommandName{"kill-paragraph", killpara},
    CommandName{"kill-region", killregion},
    CommandName{"kill-to-end-of-line", killtext},
    CommandName{"list-buffers", listbuffers},
    CommandName{"list-screens", list_screens},
    CommandName{"list-undos", undo_list},
    CommandName{"local", local_var},
    CommandName{"macro-to-key", macrotokey},
    CommandName{"meta-prefix", meta},
    CommandName{"mouse-move", mmove},
    CommandName{"mouse-move-down", movemd},
    CommandName{"mouse-move-up", movemu},
    CommandName{"mouse-region-down", mregdown},
    CommandName{"mouse-region-up", mregup},
    CommandName{"mouse-resize-screen", resizm},
    CommandName{"move-window-down", mvdnwind},
    CommandName{"move-window-up", mvupwind},
    CommandName{"name-buffer", namebuffer},
    CommandName{"narrow-to-region", narrow},
    CommandName{"newline", newline},
    CommandName{"newline-and-indent", indent},
    CommandName{"next-buffer", nextbuffer},
    CommandName{"next-line", forwline},
    CommandName{"next-page", forwpage},
    CommandName{"next-paragraph", gotoeop},
    CommandName{"next-window", nextwind},
    CommandName{"next-word", forwword},
    CommandName{"nop", nullproc},
    CommandName{"open-line", openline},
    CommandName{"overwrite-string", ovstring},
    CommandName{"pipe-command", pipecmd},
    CommandName{"pop-buffer", popbuffer},
    CommandName{"previous-line", backline},
    CommandName{"previous-page", backpage},
    CommandName{"previous-paragraph", gotobop},
    CommandName{"previous-window", prevwind},
    CommandName{"previous-word", backword},
    CommandName{"print", writemsg},
    CommandName{"query-replace-string", qreplace},
    CommandName{"quick-exit", quickexit},
    CommandName{"quote-character", quote},
    CommandName{"re-tag-word", retagword},
    CommandName{"read-file", fileread},
    CommandName{"redraw-display", reposition},
    CommandName{"remove-mark", remmark},
    CommandName{"rename-screen", rename_screen},
    CommandName{"replace-string", sreplace},
    CommandName{"resize-window", resize},
    CommandName{"restore-window", restwnd},
    CommandName{"reverse-incremental-search", risearch},
    CommandName{"run", execproc},
    CommandName{"save-file", filesave},
    CommandName{"save-window", savewnd},
    CommandName{"scroll-next-down", nextdown},
    CommandName{"scroll-next-up", nextup},
    CommandName{"search-forward", forwsearch},
    CommandName{"search-reverse", backsearch},
    CommandName{"select-buffer", usebuffer},
    CommandName{"set", setvar},
    CommandName{"set-encryption-key", setekey},
    CommandName{"set-mark", setmark},
    CommandName{"shell-command", spawn},
    CommandName{"show-files", showfiles},
    CommandName{"shrink-window", shrinkwind},
    CommandName{"source", execfile},
    CommandName{"split-current-window", splitwind},
    CommandName{"store-procedure", storeproc},
    CommandName{"tag-word", tagword},
    CommandName{"transpose-characters", twiddle},
    CommandName{"trim-region", trim},
    CommandName{"trust-startup-file", trustrc},
    CommandName{"unbind-key", unbindkey},
    CommandName{"undent-region", undent_region},
    CommandName{"undo", undo},
    CommandName{"universal-argument", unarg},
    CommandName{"unmark-buffer", unmark},
    CommandName{"update-screen", upscreen},
    CommandName{"view-file", viewfile},
    CommandName{"widen-from-region", widen},
    CommandName{"wrap-word", wrapword},
    CommandName{"write-file", filewrite},
    CommandName{"write-message", writemsg},
    CommandName{"yank", yank},
    CommandName{"yank-pop", yank_pop},
};
static_assert(std::ranges::is_sorted(names, {}, &CommandName::name));
static_assert(names.size() == 173);   // 171 of old, "trust-startup-file" and "define-language"

struct DefaultBinding {
    int code;
    CmdFn function;
};

// The default bindings in slot order; the comment is the key text.
constexpr std::array defaults = {
    DefaultBinding{0x106D, mmove},  // MSm mouse-move
    DefaultBinding{0x116D, mmove},  // MS^m mouse-move
    DefaultBinding{0x306D, mmove},  // S-MSm mouse-move
    DefaultBinding{0x316D, mmove},  // S-MS^m mouse-move
    DefaultBinding{0x1061, movemd},  // MSa mouse-move-down
    DefaultBinding{0x1062, movemu},  // MSb mouse-move-up
    DefaultBinding{0x1065, mregdown},  // MSe mouse-region-down
    DefaultBinding{0x1066, mregup},  // MSf mouse-region-up
    DefaultBinding{0x1031, resizm},  // MS1 mouse-resize-screen
    DefaultBinding{0x0141, gotobol},  // ^A beginning-of-line
    DefaultBinding{0x0142, backchar},  // ^B backward-character
    DefaultBinding{0x0143, insspace},  // ^C insert-space
    DefaultBinding{0x0144, forwdel},  // ^D delete-next-character
    DefaultBinding{0x0145, gotoeol},  // ^E end-of-line
    DefaultBinding{0x0146, forwchar},  // ^F forward-character
    DefaultBinding{0x0147, ctrlg},  // ^G abort-command
    DefaultBinding{0x0148, backdel},  // ^H delete-previous-character
    DefaultBinding{0x0149, tab},  // ^I handle-tab
    DefaultBinding{0x014A, indent},  // ^J newline-and-indent
    DefaultBinding{0x014B, killtext},  // ^K kill-to-end-of-line
    DefaultBinding{0x014C, refresh},  // ^L clear-and-redraw
    DefaultBinding{0x014D, newline},  // ^M newline
    DefaultBinding{0x014E, forwline},  // ^N next-line
    DefaultBinding{0x014F, openline},  // ^O open-line
    DefaultBinding{0x0150, backline},  // ^P previous-line
    DefaultBinding{0x0151, quote},  // ^Q quote-character
    DefaultBinding{0x0152, backsearch},  // ^R search-reverse
    DefaultBinding{0x0153, forwsearch},  // ^S search-forward
    DefaultBinding{0x0154, twiddle},  // ^T transpose-characters
    DefaultBinding{0x0155, unarg},  // ^U universal-argument
    DefaultBinding{0x0156, forwpage},  // ^V next-page
    DefaultBinding{0x0157, killregion},  // ^W kill-region
    DefaultBinding{0x0158, cex},  // ^X ctlx-prefix
    DefaultBinding{0x0159, yank},  // ^Y yank
    DefaultBinding{0x015A, backpage},  // ^Z previous-page
    DefaultBinding{0x015B, meta},  // ^[ meta-prefix
    DefaultBinding{0x015C, forwsearch},  // ^\ search-forward
    DefaultBinding{0x015E, quote},  // ^^ quote-character
    DefaultBinding{0x015F, undo},  // ^_ undo
    DefaultBinding{0x0541, fileapp},  // ^X^A append-file
    DefaultBinding{0x0542, listbuffers},  // ^X^B list-buffers
    DefaultBinding{0x0543, quit},  // ^X^C exit-velmora
    DefaultBinding{0x0544, detab},  // ^X^D detab-region
    DefaultBinding{0x0545, entab},  // ^X^E entab-region
    DefaultBinding{0x0546, filefind},  // ^X^F find-file
    DefaultBinding{0x0549, insfile},  // ^X^I insert-file
    DefaultBinding{0x054B, macrotokey},  // ^X^K macro-to-key
    DefaultBinding{0x054C, lowerregion},  // ^X^L case-region-lower
    DefaultBinding{0x054D, delmode},  // ^X^M delete-mode
    DefaultBinding{0x054E, mvdnwind},  // ^X^N move-window-down
    DefaultBinding{0x054F, deblank},  // ^X^O delete-blank-lines
    DefaultBinding{0x0550, mvupwind},  // ^X^P move-window-up
    DefaultBinding{0x0552, fileread},  // ^X^R read-file
    DefaultBinding{0x0553, filesave},  // ^X^S save-file
    DefaultBinding{0x0554, trim},  // ^X^T trim-region
    DefaultBinding{0x0555, upperregion},  // ^X^U case-region-upper
    DefaultBinding{0x0556, viewfile},  // ^X^V view-file
    DefaultBinding{0x0557, filewrite},  // ^X^W write-file
    DefaultBinding{0x0558, swapmark},  // ^X^X exchange-point-and-mark
    DefaultBinding{0x055A, shrinkwind},  // ^X^Z shrink-window
    DefaultBinding{0x055C, filesave},  // ^X^\ save-file
    DefaultBinding{0x043F, deskey},  // ^X? describe-key
    DefaultBinding{0x0421, spawn},  // ^X! shell-command
    DefaultBinding{0x0440, pipecmd},  // ^X@ pipe-command
    DefaultBinding{0x0423, filter},  // ^X# filter-buffer
    DefaultBinding{0x0424, execprg},  // ^X$ execute-program
    DefaultBinding{0x043D, showcpos},  // ^X= buffer-position
    DefaultBinding{0x0428, ctlxlp},  // ^X( begin-macro
    DefaultBinding{0x0429, ctlxrp},  // ^X) end-macro
    DefaultBinding{0x043C, narrow},  // ^X< narrow-to-region
    DefaultBinding{0x043E, widen},  // ^X> widen-from-region
    DefaultBinding{0x045E, enlargewind},  // ^X^ grow-window
    DefaultBinding{0x0420, remmark},  // ^X(space) remove-mark
    DefaultBinding{0x0430, delwind},  // ^X0 delete-window
    DefaultBinding{0x0431, onlywind},  // ^X1 delete-other-windows
    DefaultBinding{0x0432, splitwind},  // ^X2 split-current-window
    DefaultBinding{0x0441, setvar},  // ^XA set
    DefaultBinding{0x0442, usebuffer},  // ^XB select-buffer
    DefaultBinding{0x0443, spawncli},  // ^XC i-shell
    DefaultBinding{0x0445, ctlxe},  // ^XE execute-macro
    DefaultBinding{0x0447, dispvar},  // ^XG display
    DefaultBinding{0x044B, killbuffer},  // ^XK delete-buffer
    DefaultBinding{0x044D, setmod},  // ^XM add-mode
    DefaultBinding{0x044E, filename},  // ^XN change-file-name
    DefaultBinding{0x044F, nextwind},  // ^XO next-window
    DefaultBinding{0x0450, prevwind},  // ^XP previous-window
    DefaultBinding{0x0452, risearch},  // ^XR reverse-incremental-search
    DefaultBinding{0x0453, fisearch},  // ^XS incremental-search
    DefaultBinding{0x0455, undo_list},  // ^XU list-undos
    DefaultBinding{0x0457, resize},  // ^XW resize-window
    DefaultBinding{0x0458, nextbuffer},  // ^XX next-buffer
    DefaultBinding{0x0459, cycle_ring},  // ^XY cycle-ring
    DefaultBinding{0x045A, enlargewind},  // ^XZ grow-window
    DefaultBinding{0x0343, wordcount},  // M-^C count-words
    DefaultBinding{0x0345, execproc},  // M-^E execute-procedure
    DefaultBinding{0x0346, getfence},  // M-^F goto-matching-fence
    DefaultBinding{0x0347, gotomark},  // M-^G goto-mark
    DefaultBinding{0x0348, delbword},  // M-^H delete-previous-word
    DefaultBinding{0x034B, unbindkey},  // M-^K unbind-key
    DefaultBinding{0x034C, reposition},  // M-^L redraw-display
    DefaultBinding{0x034D, delgmode},  // M-^M delete-global-mode
    DefaultBinding{0x034E, namebuffer},  // M-^N name-buffer
    DefaultBinding{0x0352, qreplace},  // M-^R query-replace-string
    DefaultBinding{0x0353, execfile},  // M-^S execute-file
    DefaultBinding{0x0356, nextdown},  // M-^V scroll-next-down
    DefaultBinding{0x0355, undo_delete},  // M-^U delete-undos
    DefaultBinding{0x0357, killpara},  // M-^W kill-paragraph
    DefaultBinding{0x0358, execcmd},  // M-^X execute-command-line
    DefaultBinding{0x0359, clear_ring},  // M-^Y delete-kill-ring
    DefaultBinding{0x035A, nextup},  // M-^Z scroll-next-up
    DefaultBinding{0x035C, execfile},  // M-^\ execute-file
    DefaultBinding{0x0220, setmark},  // M-(space) set-mark
    DefaultBinding{0x023F, help},  // M-? help
    DefaultBinding{0x0221, reposition},  // M-! redraw-display
    DefaultBinding{0x0229, indent_region},  // M-) indent-region
    DefaultBinding{0x0228, undent_region},  // M-( undent-region
    DefaultBinding{0x022E, setmark},  // M-. set-mark
    DefaultBinding{0x023E, gotoeob},  // M-> end-of-file
    DefaultBinding{0x023C, gotobob},  // M-< beginning-of-file
    DefaultBinding{0x027E, unmark},  // M-~ unmark-buffer
    DefaultBinding{0x0241, apro},  // M-A apropos
    DefaultBinding{0x0242, backword},  // M-B previous-word
    DefaultBinding{0x0243, capword},  // M-C case-word-capitalize
    DefaultBinding{0x0244, delfword},  // M-D delete-next-word
    DefaultBinding{0x0245, setekey},  // M-E set-encryption-key
    DefaultBinding{0x0246, forwword},  // M-F next-word
    DefaultBinding{0x0247, gotoline},  // M-G goto-line
    DefaultBinding{0x024B, bindtokey},  // M-K bind-to-key
    DefaultBinding{0x024C, lowerword},  // M-L case-word-lower
    DefaultBinding{0x024D, setgmode},  // M-M add-global-mode
    DefaultBinding{0x024E, gotoeop},  // M-N next-paragraph
    DefaultBinding{0x0250, gotobop},  // M-P previous-paragraph
    DefaultBinding{0x0251, fillpara},  // M-Q fill-paragraph
    DefaultBinding{0x0252, sreplace},  // M-R replace-string
    DefaultBinding{0x0255, upperword},  // M-U case-word-upper
    DefaultBinding{0x0256, backpage},  // M-V previous-page
    DefaultBinding{0x0257, copyregion},  // M-W copy-region
    DefaultBinding{0x0258, namedcmd},  // M-X execute-named-command
    DefaultBinding{0x0259, yank_pop},  // M-Y yank-pop
    DefaultBinding{0x025A, quickexit},  // M-Z quick-exit
    DefaultBinding{0x4042, list_screens},  // A-B list-screens
    DefaultBinding{0x4043, cycle_screens},  // A-C cycle-screens
    DefaultBinding{0x4044, delete_screen},  // A-D delete-screen
    DefaultBinding{0x4046, find_screen},  // A-F find-screen
    DefaultBinding{0x404E, rename_screen},  // A-N rename-screen
    DefaultBinding{0x4052, backhunt},  // A-R hunt-backward
    DefaultBinding{0x4053, forwhunt},  // A-S hunt-forward
    DefaultBinding{0x083C, gotobob},  // FN< beginning-of-file
    DefaultBinding{0x0850, backline},  // FNP previous-line
    DefaultBinding{0x085A, backpage},  // FNZ previous-page
    DefaultBinding{0x0842, backchar},  // FNB backward-character
    DefaultBinding{0x084C, reposition},  // FNL redraw-display
    DefaultBinding{0x0846, forwchar},  // FNF forward-character
    DefaultBinding{0x083E, gotoeob},  // FN> end-of-file
    DefaultBinding{0x084E, forwline},  // FNN next-line
    DefaultBinding{0x0856, forwpage},  // FNV next-page
    DefaultBinding{0x0843, insspace},  // FNC insert-space
    DefaultBinding{0x0844, forwdel},  // FND delete-next-character
    DefaultBinding{0x0942, backword},  // FN^B previous-word
    DefaultBinding{0x0946, forwword},  // FN^F next-word
    DefaultBinding{0x095A, gotobop},  // FN^Z previous-paragraph
    DefaultBinding{0x0956, gotoeop},  // FN^V next-paragraph
    DefaultBinding{0x013F, backdel},  // ^? delete-previous-character
};
static_assert(defaults.size() == 163);

constexpr int MAXBINDS = NBINDS - 1;   // the last slot always stays empty
constexpr int LISTCOL = 25;            // key column of the binding list

constexpr KeyBinding NOBINDING{0, KB_EMPTY, nullptr, nullptr};

void sethook(KeyBinding &hook, CmdFn fn) {
    hook = KeyBinding{0, KB_COMMAND, fn, nullptr};
}

// The number of used slots: they run from slot 0 to the first empty one.
int nbinds() {
    int i = 0;
    while (i < NBINDS && keytab[static_cast<std::size_t>(i)].kind != KB_EMPTY)
        ++i;
    return i;
}

// Removes slot i: the last used slot moves into it and is cleared.
//   before: A B C D -    after removing slot 1: A D C - -
void removeslot(int i) {
    const std::size_t last = static_cast<std::size_t>(nbinds() - 1);
    keytab[static_cast<std::size_t>(i)] = keytab[last];
    keytab[last] = NOBINDING;
}

// Binds key c: a bound key keeps its slot and changes what it runs, a new one
// takes the first empty slot. FALSE with "Binding table FULL!" when 299
// bindings exist already; the table is unchanged then.
int setbinding(int c, int kind, CmdFn fn, Buffer *bp) {
    KeyBinding *kp = getbind(c);
    if (kp == nullptr) {
        const int used = nbinds();
        if (used >= MAXBINDS) {
            mlwrite("Binding table FULL!");
            return FALSE;
        }
        kp = &keytab[static_cast<std::size_t>(used)];
        kp->code = static_cast<int16_t>(c);
        keytab[static_cast<std::size_t>(used + 1)] = NOBINDING;
    }
    kp->kind = static_cast<int16_t>(kind);
    kp->function = kind == KB_COMMAND ? fn : nullptr;
    kp->buffer = kind == KB_BUFFER ? bp : nullptr;
    return TRUE;
}

bool inlist(const Buffer *bp) {
    for (const Buffer *sb = bheadp; sb != nullptr; sb = sb->next)
        if (sb == bp)
            return true;
    return false;
}

// The command named at a prompt with completion of command names, or
// nullptr; reply keeps the name for the messages that follow.
CmdFn readcommand(const char *prompt, std::array<char, NSTRING> &reply) {
    const char *name = complete(prompt, nullptr, CMP_COMMAND, NSTRING);
    if (name == nullptr)
        return nullptr;
    setfield(reply, name);
    return fncmatch(reply.data());
}

struct KeyPrefix {
    int flag;
    const char *text;
};
// The prefixes of a key's text form, in the order they are written and read.
constexpr KeyPrefix keyprefixes[] = {
    {KCTLX, "^X"}, {KALT, "A-"}, {KSHIFT, "S-"}, {KMOUSE, "MS"}, {KMETA, "M-"}, {KFUNC, "FN"},
};

char *append(char *p, const char *s) {
    while (*s != '\0')
        *p++ = *s++;
    return p;
}

bool starts(const char *s, const char *with) {
    return s[0] == with[0] && s[1] == with[1];
}

}  // namespace

void bindinit() {
    keytab.fill(NOBINDING);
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

// ---- Key codes and their text form ----

char *cmdstr(int c, char *out) {
    char *p = out;
    for (const KeyPrefix &kp : keyprefixes)
        if (c & kp.flag)
            p = append(p, kp.text);
    int ch = c & 0xFF;
    if (c & KCONTROL) {
        // A lone control-space reads "^@"; after a prefix the space stays.
        if (p == out && ch == ' ')
            ch = '@';
        p = append(p, "^");
    }
    *p++ = static_cast<char>(ch);
    *p = '\0';
    return out;
}

int stock(const char *s) {
    // The prefixes are read in the order cmdstr writes them; a bare "^X" is
    // control-X itself, not an empty prefix.
    int flags = 0;
    for (const KeyPrefix &kp : keyprefixes)
        if (starts(s, kp.text) && (kp.flag != KCTLX || s[2] != '\0')) {
            flags |= kp.flag;
            s += 2;
        }
    int ch = static_cast<unsigned char>(s[0]);
    if (ch == '^' && s[1] != '\0') {
        flags |= KCONTROL;
        ch = static_cast<unsigned char>(s[1]);
        if (ch == '@')
            ch = ' ';
    }
    if (ch < 0x20) {   // a raw control character
        flags |= KCONTROL;
        ch += 0x40;
    }
    if ((flags & (KMOUSE | KFUNC | KSHIFT | KALT)) == 0 && (flags & (KMETA | KCTLX)) != 0)
        ch = upperc(ch);
    return flags | ch;
}

// ---- The binding table ----

KeyBinding *getbind(int c) {
    const auto code = static_cast<int16_t>(c);
    for (KeyBinding &kb : keytab) {
        if (kb.kind == KB_EMPTY)
            break;
        if (kb.code == code)
            return &kb;
    }
    return nullptr;
}

const char *getfname(const KeyBinding *kp) {
    if (kp == nullptr)
        return nullptr;
    if (kp->kind == KB_COMMAND) {
        for (const CommandName &cn : names)
            if (cn.function == kp->function)
                return cn.name.data();
        return nullptr;
    }
    if (kp->kind == KB_BUFFER && kp->buffer != nullptr && inlist(kp->buffer))
        return kp->buffer->name.data();
    return nullptr;
}

const char *transbind(const char *text) {
    const char *name = getfname(getbind(stock(text)));
    return name != nullptr ? name : "ERROR";
}

namespace {

// The hooks running now. A hook does not run again from inside itself: a
// hook that switches buffers ("next-buffer" itself, or a procedure) would
// set off the buffer hooks again without end, and two such hooks double
// the work at every level.
std::array<const KeyBinding *, 7> runninghooks{};
std::size_t nrunning = 0;

bool ishook(const KeyBinding *kp) {
    return kp == &cmdhook || kp == &readhook || kp == &wraphook || kp == &writehook || kp == &bufhook ||
           kp == &exbhook || kp == &exithook;
}

}  // namespace

int execkey(KeyBinding *kp, int f, int n) {
    if (ishook(kp) && kp->kind != KB_EMPTY) {
        for (std::size_t i = 0; i < nrunning; ++i)
            if (runninghooks[i] == kp)
                return TRUE;
        runninghooks[nrunning++] = kp;
        KeyBinding run = *kp;   // the hook may be set anew while it runs
        const int status = execkey(&run, f, n);
        --nrunning;
        return status;
    }
    if (kp->kind == KB_COMMAND) {
        if (kp->function == nullptr)
            return TRUE;
        undo_insert(UNDO_CMND, 0);
        return kp->function(f, n);
    }
    if (kp->kind == KB_BUFFER && kp->buffer != nullptr) {
        int status = TRUE;
        for (int i = 0; n < 0 || i < n; ++i)
            if ((status = dobuf(kp->buffer)) != TRUE)
                break;
        return status;
    }
    return TRUE;
}

int setkey(KeyBinding *kp, const char *name) {
    if (name[0] == '\0') {
        kp->kind = KB_EMPTY;
        kp->function = nullptr;
        kp->buffer = nullptr;
        return TRUE;
    }
    if (const CmdFn fn = fncmatch(name); fn != nullptr) {
        kp->kind = KB_COMMAND;
        kp->function = fn;
        kp->buffer = nullptr;
        return TRUE;
    }
    Buffer *bp = procbuf(name);
    if (bp == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    kp->kind = KB_BUFFER;
    kp->function = nullptr;
    kp->buffer = bp;
    return TRUE;
}

int getckey(int mflag) {
    if (clexec) {
        // While a command line executes the reply is its next argument.
        std::array<char, NSTRING> text{};
        if (mlreply("", text.data(), NSTRING) != TRUE || text[0] == '\0')
            return -1;
        return stock(text.data());
    }
    return mflag ? getkey() : getcmd();
}

int unbindchar(int c) {
    const KeyBinding *kp = getbind(c);
    if (kp == nullptr)
        return FALSE;
    removeslot(static_cast<int>(kp - keytab.data()));
    return TRUE;
}

void unbind_buf(Buffer *bp) {
    // A removal moves another binding into slot i: look at it again.
    for (int i = 0; i < NBINDS && keytab[static_cast<std::size_t>(i)].kind != KB_EMPTY;) {
        const KeyBinding &kb = keytab[static_cast<std::size_t>(i)];
        if (kb.kind == KB_BUFFER && kb.buffer == bp)
            removeslot(i);
        else
            ++i;
    }
    for (KeyBinding *hook : {&cmdhook, &readhook, &wraphook, &writehook, &bufhook, &exbhook, &exithook})
        if (hook->kind == KB_BUFFER && hook->buffer == bp)
            *hook = NOBINDING;
}

// ---- Command names ----

CmdFn fncmatch(std::string_view name) {
    auto it = std::ranges::lower_bound(names, name, {}, &CommandName::name);
    return it != names.end() && it->name == name ? it->function : nullptr;
}

const char *namval(int i) {
    return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)].name.data()
                                                         : nullptr;
}

// ---- The binding commands ----

int bindtokey(int, int) {
    std::array<char, NSTRING> name{};
    const CmdFn fn = readcommand(": bind-to-key ", name);
    if (fn == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    if (!clexec) {
        mlwrite(": bind-to-key %s ", name.data());
        term.flush();
    }
    // The prefix keys and the argument and abort keys are single raw keys.
    const bool raw = fn == meta || fn == cex || fn == unarg || fn == ctrlg;
    const int c = getckey(raw);
    if (c < 0)
        return FALSE;
    char text[NKEYTEXT];
    if (!clexec)
        mlwrite(": bind-to-key %s %s", name.data(), cmdstr(c, text));

    // These three commands have exactly one key, held in a special key.
    int *special = fn == unarg ? &reptc : fn == ctrlg ? &abortc : fn == quote ? &quotec : nullptr;
    if (special != nullptr) {
        for (int i = 0; i < NBINDS && keytab[static_cast<std::size_t>(i)].kind != KB_EMPTY;) {
            const KeyBinding &kb = keytab[static_cast<std::size_t>(i)];
            if (kb.kind == KB_COMMAND && kb.function == fn)
                removeslot(i);
            else
                ++i;
        }
        *special = c;
    }
    if (setbinding(c, KB_COMMAND, fn, nullptr) != TRUE)
        return FALSE;
    if (fn == meta)
        sterm = isterm = c;
    return TRUE;
}

int macrotokey(int, int) {
    std::array<char, NSTRING - 1> name{};
    const int s = mlreply(": macro-to-key ", name.data(), static_cast<int>(name.size()));
    if (s != TRUE)
        return s;
    Buffer *bp = procbuf(name.data());
    if (bp == nullptr) {
        mlwrite("Macro not defined");
        return FALSE;
    }
    mlwrite(": macro-to-key %s ", name.data());
    const int c = getckey(FALSE);
    if (c < 0)
        return FALSE;
    char text[NKEYTEXT];
    mlwrite(": macro-to-key %s %s", name.data(), cmdstr(c, text));
    return setbinding(c, KB_BUFFER, nullptr, bp);
}

int unbindkey(int, int) {
    mlwrite(": unbind-key ");
    const int c = getckey(FALSE);
    if (c < 0)
        return FALSE;
    char text[NKEYTEXT];
    mlwrite(": unbind-key %s", cmdstr(c, text));
    if (unbindchar(c) != TRUE) {
        mlwrite("[Key not bound]");
        return FALSE;
    }
    return TRUE;
}

int deskey(int, int) {
    mlwrite(": describe-key ");
    const int c = getckey(FALSE);
    if (c < 0)
        return FALSE;
    char text[NKEYTEXT];
    const char *name = getfname(getbind(c));
    mlwrite(": describe-key %s %s", cmdstr(c, text), name != nullptr ? name : "Not Bound");
    return TRUE;
}

// ---- The binding list ----

namespace {

// Adds the lines of one command or procedure buffer: its name with its first
// key in column 25 (directly after a name of 25 characters or more), each
// further key alone in that column, or the bare name when it has no key.
// gap: one empty line after the key lines, or before the bare name.
int listentry(Buffer *list, const char *name, int kind, CmdFn fn, const Buffer *bp, bool gap) {
    std::array<char, NBUFN + LISTCOL + NKEYTEXT> line{};
    std::size_t len = std::strlen(name);
    if (len > NBUFN - 1)
        len = NBUFN - 1;
    std::memcpy(line.data(), name, len);
    bool listed = false;
    for (const KeyBinding &kb : keytab) {
        if (kb.kind == KB_EMPTY)
            break;
        if (kb.kind != kind || (kind == KB_COMMAND ? kb.function != fn : kb.buffer != bp))
            continue;
        while (len < LISTCOL)
            line[len++] = ' ';
        char text[NKEYTEXT];
        cmdstr(kb.code, text);
        const std::size_t tl = std::strlen(text);
        std::memcpy(line.data() + len, text, tl);
        if (addline(list, std::string_view(line.data(), len + tl)) != TRUE)
            return FALSE;
        len = 0;
        listed = true;
    }
    if (gap && addline(list, "") != TRUE)
        return FALSE;
    if (!listed && addline(list, name) != TRUE)
        return FALSE;
    return TRUE;
}

// Fills "Binding list" with every command name (all) or those containing
// filter, each with its keys, then the procedure buffers the same way, and
// pops it up.
int buildlist(int all, const char *filter) {
    Buffer *list = bfind("Binding list", TRUE, BUF_INVISIBLE);
    if (list == nullptr || bclear(list) != TRUE) {
        mlwrite("Can not display binding list");
        return FALSE;
    }
    mlwrite("[Building binding list]");
    const std::string_view want = filter;
    for (const CommandName &cn : names) {
        if (!all && cn.name.find(want) == std::string_view::npos)
            continue;
        if (listentry(list, cn.name.data(), KB_COMMAND, cn.function, nullptr, false) != TRUE)
            return FALSE;
    }
    bool first = true;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        const std::string_view bname = bp->name.data();
        if (bname.empty() || bname[0] != '[')
            continue;
        if (!all && bname.find(want) == std::string_view::npos)
            continue;
        if (listentry(list, bp->name.data(), KB_BUFFER, nullptr, bp, first) != TRUE)
            return FALSE;
        first = false;
    }
    // A list that cannot be shown is a failure, not a success.
    if (wpopup(list) != TRUE)
        return FALSE;
    mlerase();
    return TRUE;
}

}  // namespace

int desbind(int, int) { return buildlist(TRUE, ""); }

int apro(int, int) {
    std::array<char, NSTRING> filter{};
    const int s = mlreply("Apropos string: ", filter.data(), NSTRING);
    if (s != TRUE)
        return s;
    return buildlist(FALSE, filter.data());
}

// ---- Help ----

namespace {

// The help file beside the running program, after the usual search has
// failed: in the program's directory, then in its parent (a build directory
// inside the source tree, before "make install"). nullptr when neither
// holds it or the program's path cannot be read.
const char *besideprogram(const char *name) {
    static std::array<char, NFILEN> found{};
    std::array<char, NFILEN> exe{};
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size() - 1)
        return nullptr;
    exe[static_cast<std::size_t>(n)] = '\0';
    for (int up = 0; up < 2; ++up) {
        char *slash = std::strrchr(exe.data(), '/');
        if (slash == nullptr)
            return nullptr;
        slash[1] = '\0';
        const int len = std::snprintf(found.data(), found.size(), "%s%s", exe.data(), name);
        if (len > 0 && static_cast<std::size_t>(len) < found.size() && access(found.data(), R_OK) == 0)
            return found.data();
        slash[0] = '\0';   // the parent directory next
    }
    return nullptr;
}

}  // namespace

int help(int, int) {
    Buffer *bp = bfind(pathname[1].data(), FALSE, 0);
    std::array<char, NFILEN> path{};
    if (bp == nullptr) {
        const char *found = flook(pathname[1].data(), FALSE);
        if (found == nullptr)
            found = besideprogram(pathname[1].data());
        if (found == nullptr) {
            mlwrite("[Help file is not online]");
            return FALSE;
        }
        setfield(path, found);
    }
    if (splitwind(FALSE, 1) != TRUE)
        return FALSE;
    if (bp != nullptr ? swbuffer(bp) != TRUE : getfile(path.data(), FALSE) != TRUE)
        return FALSE;
    curbp->modes |= MODE_VIEW;
    curbp->flags |= BUF_INVISIBLE;
    upmode();
    return TRUE;
}

// ---- Startup files and the file search ----

namespace {

std::array<char, NFILEN> fpath{};

// The directory the editor's own files are installed in, tried after the
// system directories.
constexpr std::string_view libdir = VELMORA_LIBDIR;

// A file the line-file layer can open for reading; directories are not files.
bool readable(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // Without waiting: the open of a pipe would wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A startup file that someone else could have put there or changed: writable
// by group or others, or owned by another user than root or ourselves.
bool unsafe(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return true;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return true;
    return st.st_uid != geteuid() && st.st_uid != 0;
}

// Tries dir followed by name ("/" between them unless dir is empty or ends
// in one). guard: the file is the default startup file from a place others
// may control, and is passed over when unsafe. Returns the path, or nullptr.
const char *candidate(std::string_view dir, const char *name, bool guard) {
    const char *path = name;
    if (!dir.empty()) {
        const std::size_t n = std::strlen(name);
        const bool slash = dir.back() != '/';
        if (dir.size() + (slash ? 1 : 0) + n >= fpath.size())
            return nullptr;   // a path too long to build is not tried cut
        char *p = fpath.data();
        std::memcpy(p, dir.data(), dir.size());
        p += dir.size();
        if (slash)
            *p++ = '/';
        std::memcpy(p, name, n + 1);
        path = fpath.data();
    }
    if (!readable(path))
        return nullptr;
    if (guard && unsafe(path)) {
        mlwrite("[Startup file not run: unsafe owner or permissions]");
        startnote = TRUE;
        return nullptr;
    }
    // One found by where the user happens to be runs once it is trusted.
    if (guard && (dir.empty() || dir.front() != '/') && trusted(path) != TRUE) {
        untrusted_seen(path);
        const char *dot = std::strchr(path, '/') == nullptr ? "./" : "";
        mlwrite("[Startup file %s%s not trusted: M-x trust-startup-file to run it]", dot, path);
        startnote = TRUE;
        return nullptr;
    }
    return path;
}

const char *search(const char *name, int hflag, bool guard) {
    if (std::strpbrk(name, "/\\:") != nullptr)
        return readable(name) ? name : nullptr;
    const char *found = nullptr;
    if (hflag) {
        const char *home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0' && (found = candidate(home, name, false)) != nullptr)
            return found;
    }
    if ((found = candidate("", name, guard)) != nullptr)
        return found;
    if (const char *path = std::getenv("PATH"); path != nullptr) {
        for (const char *p = path;; ++p) {
            const char *end = std::strchr(p, ':');
            const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
            if ((found = candidate(std::string_view(p, len), name, guard)) != nullptr)
                return found;
            if (end == nullptr)
                break;
            p = end;
        }
    }
    // The system directories, the install directory unless it is one of
    // them, and the empty entry: the current directory once more.
    const std::array<std::string_view, 4> dirs = {pathname[2], pathname[3], libdir, pathname[4]};
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i == 2 && (libdir == pathname[2] || libdir == pathname[3]))
            continue;
        if ((found = candidate(dirs[i], name, guard && dirs[i].empty())) != nullptr)
            return found;
    }
    return nullptr;
}

std::array<char, NSTRING + 4> startname{};   // 127 characters and ".cmd"

}  // namespace

const char *flook(const char *name, int hflag) { return search(name, hflag, false); }

const char *startlook(const char *name) {
    const bool isdefault = name[0] == '\0';
    if (isdefault) {
        setfield(startname, pathname[0]);
    } else {
        const std::size_t n = std::strlen(name);
        if (n > NSTRING - 1)
            return nullptr;
        std::memcpy(startname.data(), name, n + 1);
        if (std::strchr(name, '.') == nullptr)
            std::memcpy(startname.data() + n, ".cmd", 5);
    }
    return search(startname.data(), TRUE, isdefault);
}

int startup(const char *name) {
    if (std::strlen(name) > NSTRING - 1) {
        mlwrite("%%File name too long");
        return FALSE;
    }
    const char *path = startlook(name);
    return path != nullptr ? dofile(path) : TRUE;
}
