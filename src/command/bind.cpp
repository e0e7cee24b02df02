// The binding table and command names: the 171 names in byte order and the
// 163 default bindings in slot order.
#include "command/bind.h"

#include <algorithm>

#include "command/commands.h"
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
static_assert(names.size() == 171);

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

const char *namval(int i) {
    return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)].name.data()
                                                         : nullptr;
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
