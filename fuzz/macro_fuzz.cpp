// Arbitrary text run as a macro buffer on the headless terminal, in
// restricted mode (no shell commands, no file commands but saving, and no
// new file names), from a scratch directory, with a bound on the lines run
// and on the length of a line read from a file. Never a crash or a hang,
// and every execution leaves the language's state as it found it: the
// variable chain back at the global block, no skip depth, no buffer still
// counted as executing, no command line still running, and every window's
// point on a line of its own buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "command/input.h"
#include "command/main.h"
#include "files/fileio.h"
#include "headless.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/line.h"

namespace {

// The scratch directory each input runs in; the fuzzer's own directory is
// the current one again afterwards, so that its relative paths hold.
const char *scratch() {
    static char dir[] = "/tmp/velmora-macro-fuzz-XXXXXX";
    static bool made = false;
    if (!made && mkdtemp(dir) == nullptr)
        std::abort();
    made = true;
    return dir;
}

bool online(const Buffer *bp, const Line *lp) {
    if (lp == bp->header)
        return true;
    for (const Line *p = bp->header->next; p != bp->header; p = p->next)
        if (p == lp)
            return true;
    return false;
}

void check() {
    if (uv_head != uv_global || execlevel != 0 || clexec || execstr != nullptr)
        std::abort();
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (bp->execs != 0)
            std::abort();
    for (const Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        for (const Window *wp = sp->windows; wp != nullptr; wp = wp->next)
            if (!online(wp->buffer, wp->dotline) || wp->dotpos < 0 || wp->dotpos > wp->dotline->length)
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 8192)
        return 0;
    const int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(scratch()) != 0)
        std::abort();
    headless::start_editor();
    varinit();
    restflag = TRUE;
    maxsteps = 5000;
    fio_maxline = 4096;
    Buffer *bp = bfind("fuzz", TRUE, 0);
    if (bp == nullptr)
        std::abort();
    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (addline(bp, text.substr(0, nl)) != TRUE)
            std::abort();
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    bp->dotline = bp->header->next;
    const int s = dobuf(bp);
    if (s != TRUE && s != FALSE && s != ABORT)
        std::abort();
    check();
    mstore = FALSE;
    bstore = nullptr;
    headless::reset_editor();
    if (fchdir(home) != 0)
        std::abort();
    close(home);
    return 0;
}
