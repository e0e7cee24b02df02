// The command-name table: byte order, lookup, and which commands still wait
// for their module.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "command/bind.h"
#include "command/notyet.h"
#include "display/display.h"
#include "headless.h"

using namespace headless;

namespace {

// The commands that still run the "[Not available yet]" body. A module that
// builds a command removes its name here; the list is empty when the editor
// is complete.
const std::set<std::string> not_yet = {
    "add-abbrev",
    "add-global-mode",
    "add-mode",
    "append-file",
    "back-from-tag-word",
    "begin-macro",
    "buffer-position",
    "case-region-lower",
    "case-region-upper",
    "case-word-capitalize",
    "case-word-lower",
    "case-word-upper",
    "change-file-name",
    "change-screen-column",
    "change-screen-row",
    "change-screen-size",
    "change-screen-width",
    "clear-and-redraw",
    "clear-message-line",
    "copy-region",
    "count-words",
    "cycle-ring",
    "cycle-screens",
    "define-abbrevs",
    "delete-abbrev",
    "delete-global-mode",
    "delete-kill-ring",
    "delete-mode",
    "delete-next-word",
    "delete-other-windows",
    "delete-previous-word",
    "delete-screen",
    "delete-undos",
    "delete-window",
    "describe-abbrevs",
    "describe-functions",
    "describe-variables",
    "display",
    "end-macro",
    "end-of-word",
    "execute-buffer",
    "execute-command-line",
    "execute-file",
    "execute-macro",
    "execute-named-command",
    "execute-procedure",
    "execute-program",
    "fill-paragraph",
    "filter-buffer",
    "find-file",
    "find-screen",
    "global",
    "goto-matching-fence",
    "grow-window",
    "hunt-backward",
    "hunt-forward",
    "i-shell",
    "incremental-search",
    "indent-region",
    "insert-abbrevs",
    "insert-file",
    "insert-string",
    "kill-abbrevs",
    "kill-paragraph",
    "kill-region",
    "list-screens",
    "list-undos",
    "local",
    "mouse-move",
    "mouse-move-down",
    "mouse-move-up",
    "mouse-region-down",
    "mouse-region-up",
    "mouse-resize-screen",
    "move-window-down",
    "move-window-up",
    "narrow-to-region",
    "next-window",
    "next-word",
    "overwrite-string",
    "pipe-command",
    "previous-window",
    "previous-word",
    "print",
    "query-replace-string",
    "re-tag-word",
    "read-file",
    "redraw-display",
    "rename-screen",
    "replace-string",
    "resize-window",
    "restore-window",
    "reverse-incremental-search",
    "run",
    "save-file",
    "save-window",
    "scroll-next-down",
    "scroll-next-up",
    "search-forward",
    "search-reverse",
    "set",
    "set-encryption-key",
    "shell-command",
    "show-files",
    "shrink-window",
    "source",
    "split-current-window",
    "store-procedure",
    "tag-word",
    "undent-region",
    "undo",
    "view-file",
    "widen-from-region",
    "wrap-word",
    "write-file",
    "write-message",
    "yank",
    "yank-pop",
};

class NamesTest : public EditorTest {};

TEST_F(NamesTest, EveryNameIsFoundAndOnlyTheListedOnesWait) {
    int count = 0;
    for (int i = 0; namval(i) != nullptr; ++i) {
        const std::string name = namval(i);
        SCOPED_TRACE(name);
        if (i > 0) {
            EXPECT_LT(std::string(namval(i - 1)), name);
        }
        const CmdFn fn = fncmatch(name);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(notyet(fn), not_yet.count(name) == 1);
        ++count;
    }
    EXPECT_EQ(count, 171);
    for (const std::string &name : not_yet)
        EXPECT_NE(fncmatch(name), nullptr) << name << " is not a command name";
    EXPECT_EQ(fncmatch("forward-characte"), nullptr);
    EXPECT_EQ(fncmatch("Forward-character"), nullptr);
    EXPECT_EQ(fncmatch(""), nullptr);
}

TEST_F(NamesTest, PlaceholderBeepsAndFails) {
    if (not_yet.empty())
        GTEST_SKIP() << "every command is built";
    const CmdFn fn = fncmatch(*not_yet.begin());
    const int beeps = rec.beeps;
    EXPECT_EQ(fn(FALSE, 1), FALSE);
    EXPECT_EQ(rec.beeps, beeps + 1);
    EXPECT_STREQ(lastmesg.data(), "[Not available yet]");
}

}  // namespace
