// Commands whose module is not built yet. Each one runs the shared body that
// beeps, shows "[Not available yet]" and returns FALSE. A module that builds a
// command deletes its line here and defines the command in its own file; the
// list is empty when the editor is complete.
#include "command/notyet.h"

#include <algorithm>

#include "command/bind.h"
#include "command/commands.h"

#define VELMORA_NOT_YET(X) \
    /* text/kill */ \
    /* text/buffer */ \
    /* display/window */ \
    /* display/screen */ \
    X(cycle_screens) \
    X(delete_screen) \
    X(find_screen) \
    X(list_screens) \
    X(rename_screen) \
    /* display/mouse */ \
    X(mmove) \
    X(movemd) \
    X(movemu) \
    X(mregdown) \
    X(mregup) \
    X(resizm) \
    /* terminal/shell */ \
    X(execprg) \
    X(filter) \
    X(spawncli) \
    X(pipecmd) \
    X(spawn) \
    /* command/bind */ \
    /* command/input */ \
    X(ctlxlp) \
    X(ctlxrp) \
    X(ctlxe) \
    /* edit/basic */ \
    /* edit/random */ \
    X(setgmode) \
    X(setmod) \
    X(showcpos) \
    X(clrmes) \
    X(delgmode) \
    X(delmode) \
    X(getfence) \
    X(istring) \
    X(ovstring) \
    X(writemsg) \
    /* edit/region */ \
    /* edit/word */ \
    X(capword) \
    X(lowerword) \
    X(upperword) \
    X(wordcount) \
    X(delfword) \
    X(delbword) \
    X(endword) \
    X(fillpara) \
    X(killpara) \
    X(forwword) \
    X(backword) \
    X(wrapword) \
    /* search/search */ \
    /* search/replace */ \
    /* search/isearch */ \
    /* macro/eval */ \
    X(desfunc) \
    X(desvars) \
    X(dispvar) \
    X(global_var) \
    X(local_var) \
    X(setvar) \
    /* macro/exec */ \
    X(execbuf) \
    X(execcmd) \
    X(execfile) \
    X(namedcmd) \
    X(execproc) \
    X(storeproc) \
    /* files/file */ \
    /* files/crypt */ \
    X(setekey) \
    /* text/undo */ \
    /* edit/abbrev */ \
    X(add_abbrev) \
    X(def_abbrevs) \
    X(del_abbrev) \
    X(desc_abbrevs) \
    X(ins_abbrevs) \
    X(kill_abbrevs) \
    /* search/tags */ \
    X(backtagword) \
    X(retagword) \
    X(tagword) \
    /* end of list */

#define VELMORA_DEFINE(fn) \
    int fn(int f, int n) { return notavail(f, n); }
VELMORA_NOT_YET(VELMORA_DEFINE)

namespace {
#define VELMORA_ENTRY(fn) fn,
constexpr CmdFn placeholders[] = {VELMORA_NOT_YET(VELMORA_ENTRY) nullptr};
}  // namespace

bool notyet(CmdFn fn) {
    return fn != nullptr && std::ranges::find(placeholders, fn) != std::end(placeholders);
}
