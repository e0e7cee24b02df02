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
    /* display/mouse */ \
    /* terminal/shell */ \
    /* command/bind */ \
    /* command/input */ \
    /* edit/basic */ \
    /* edit/random */ \
    /* edit/region */ \
    /* edit/word */ \
    /* search/search */ \
    /* search/replace */ \
    /* search/isearch */ \
    /* macro/eval */ \
    /* macro/exec */ \
    /* files/file */ \
    /* files/crypt */ \
    /* text/undo */ \
    /* edit/abbrev */ \
    /* search/tags */ \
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
