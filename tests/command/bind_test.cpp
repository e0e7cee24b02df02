// Key codes and their text form, the default binding table, the binding
// commands with the special keys, the binding list, hooks and execkey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "headless.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/line.h"
#include "text/undo.h"

using namespace headless;

namespace {

// Checks the key binding code from the bottom up: key text against codes, the 163 default slots,
// the commands that change the table, then the listings built from it. Most tests feed keys into
// the recorded keyboard through run, call one command directly, and then read the result from
// keytab, the last message or the "Binding list" buffer. Two tests go through the whole command
// loop instead. The expected slot numbers are positions in the defaults array, and they hold only
// while used slots stay contiguous from slot 0.
std::string msg() { return lastmesg.data(); }

// The result is copied into a std::string before the local array goes out of scope. The longest
// text, for 0x7F58, has 14 characters and needs 15 bytes with its terminator, so it fits.
std::string keytext(int c) {
    char out[NKEYTEXT];
    return cmdstr(c, out);
}

// Counts up to the first empty slot, so it equals the number of bindings only because the table
// has no gaps. Unbinding must therefore close the gap it makes. The result is also the index where
// the next new key goes.
int used_slots() {
    int n = 0;
    while (n < NBINDS && keytab[static_cast<std::size_t>(n)].kind != KB_EMPTY)
        ++n;
    return n;
}

// getbind gives a null pointer for an unbound key and getfname passes that on as null, so an
// unbound key compares as "(none)" instead of building a string from a null pointer.
std::string name_of(int c) {
    const char *name = getfname(getbind(c));
    return name != nullptr ? name : "(none)";
}

// The kind is tested along with the function because a slot bound to a procedure buffer is
// identified by its buffer pointer, not by a function.
int count_bound_to(CmdFn fn) {
    int n = 0;
    for (int i = 0; i < used_slots(); ++i)
        if (keytab[static_cast<std::size_t>(i)].kind == KB_COMMAND &&
            keytab[static_cast<std::size_t>(i)].function == fn)
            ++n;
    return n;
}

// A command bound to a spare key that records how it was called.
struct Call {
    // The two arguments exactly as probe received them, so a test can tell an explicit argument
    // from the default count.
    int f, n;
};
// Shared by all the tests in the program run, so BindTest::SetUp empties it; otherwise calls
// recorded by an earlier test would be counted again.
std::vector<Call> calls;
// Succeeds except for a count of 7, which gives a test a way to see whether a caller passes a
// failing status on or replaces it.
int probe(int f, int n) {
    calls.push_back({f, n});
    return n == 7 ? ABORT : TRUE;
}

// ---- Key text ----

// Reading key text upper-cases through the character tables.
class KeyText : public ::testing::Test {
protected:
    // Only the character tables are set up. Converting between codes and text needs no buffer,
    // window or binding table, so this fixture does not start from EditorTest.
    void SetUp() override { initchars(); }
};

// Each pair here is in its canonical form, so writing the code and reading the text must be exact
// inverses. Texts that can be read but are written differently belong in ReadingOnly.
TEST_F(KeyText, BothWays) {
    struct Case {
        int code;
        const char *text;
    };
    // The low byte is the character and each prefix is one bit above it. "S-MS^m" is 0x2000 for
    // shift, 0x1000 for the mouse, 0x0100 for control and 0x6D for the letter, together 0x316D.
    // The last row sets all seven prefix bits, and its text shows the order in which they are
    // written: ^X, A-, S-, MS, M-, FN, ^.
    const Case cases[] = {
        {0x0141, "^A"},     {0x0543, "^X^C"},  {0x0258, "M-X"},   {0x0843, "FNC"},
        {0x0120, "^@"},     {0x316D, "S-MS^m"}, {0x0420, "^X "},  {0x0220, "M- "},
        {0x013F, "^?"},     {0x015E, "^^"},    {0x4042, "A-B"},   {0x0861, "FNa"},
        {0x0942, "FN^B"},   {0x0078, "x"},     {0x00E9, "\xe9"},  {0x6341, "A-S-M-^A"},
        {0x7F58, "^XA-S-MSM-FN^X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keytext(c.code), c.text);
        EXPECT_EQ(stock(c.text), c.code);
    }
    // The longest text form fits NKEYTEXT.
    EXPECT_EQ(keytext(0x7F58).size() + 1, static_cast<std::size_t>(NKEYTEXT) - 1);
}

// Only stock is called, since several texts can share one code and the way back would not return
// the same spelling: "M-x" and "M-X" both read as 0x0258, which is written "M-X".
TEST_F(KeyText, ReadingOnly) {
    struct Case {
        const char *text;
        int code;
    };
    // A raw control character is read as the control bit plus the character moved up by 0x40, so
    // the byte 0x1b becomes 0x015B, the same code as "^[". Upper-casing depends on the prefix:
    // "^Xa" gives 0x0441, but "^a" keeps the small letter and gives 0x0161, a different key from
    // ^A.
    const Case cases[] = {
        {"M-x", 0x0258},    // meta and control-X prefixes upper-case the key
        {"^Xa", 0x0441},
        {"^X^c", 0x0543},   // ...even after "^"
        {"^a", 0x0161},     // a control letter is not folded
        {"FNa", 0x0861},    // nor a function key
        {"S-MSm", 0x306D},
        {"A-b", 0x4062},
        {"MS^m", 0x116D},
        {"^X", 0x0158},     // control-X itself, not an empty prefix
        {"^", 0x005E},
        {"\x01", 0x0141},   // raw control characters
        {"M-\x01", 0x0341},
        {"\x1b", 0x015B},
        {"^@", 0x0120},
        {"^XM-x", 0x0658},
        {"M", 0x004D},
        {"Mx", 0x004D},     // only the first key character counts
        {"", 0x0140},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stock(c.text), c.code);
    }
}

// Control-space has the code 0x0120. Alone it is written "^@", but under ^X or M- the space itself
// is kept, so 0x0520 is "^X^ ". Trailing spaces in these texts are part of the key.
TEST_F(KeyText, SpaceShowsAsAtOnlyWithoutPrefix) {
    EXPECT_EQ(keytext(KCONTROL | ' '), "^@");
    EXPECT_EQ(keytext(KCTLX | KCONTROL | ' '), "^X^ ");
    EXPECT_EQ(keytext(KMETA | KCONTROL | ' '), "M-^ ");
    EXPECT_EQ(keytext(' '), " ");
}

// ---- The default table ----

struct Default {
    // The code, its canonical text and a command name for one slot; the name need only lead to the
    // same function, since several names may share one.
    int code;
    const char *text;
    const char *name;
};
// The order is part of the expectation, because later tests refer to slots by number: ^A is slot
// 9, ^U slot 29, ^X slot 32, FN^V slot 161 and ^? slot 162. A row added or moved here shifts those
// numbers, and the count of 163 with them. The order also decides which of a command's keys is
// listed first.
const Default defaults[] = {
    {0x106D, "MSm", "mouse-move"},
    {0x116D, "MS^m", "mouse-move"},
    {0x306D, "S-MSm", "mouse-move"},
    {0x316D, "S-MS^m", "mouse-move"},
    {0x1061, "MSa", "mouse-move-down"},
    {0x1062, "MSb", "mouse-move-up"},
    {0x1065, "MSe", "mouse-region-down"},
    {0x1066, "MSf", "mouse-region-up"},
    {0x1031, "MS1", "mouse-resize-screen"},
    {0x0141, "^A", "beginning-of-line"},
    {0x0142, "^B", "backward-character"},
    {0x0143, "^C", "insert-space"},
    {0x0144, "^D", "delete-next-character"},
    {0x0145, "^E", "end-of-line"},
    {0x0146, "^F", "forward-character"},
    {0x0147, "^G", "abort-command"},
    {0x0148, "^H", "delete-previous-character"},
    {0x0149, "^I", "handle-tab"},
    {0x014A, "^J", "newline-and-indent"},
    {0x014B, "^K", "kill-to-end-of-line"},
    {0x014C, "^L", "clear-and-redraw"},
    {0x014D, "^M", "newline"},
    {0x014E, "^N", "next-line"},
    {0x014F, "^O", "open-line"},
    {0x0150, "^P", "previous-line"},
    {0x0151, "^Q", "quote-character"},
    {0x0152, "^R", "search-reverse"},
    {0x0153, "^S", "search-forward"},
    {0x0154, "^T", "transpose-characters"},
    {0x0155, "^U", "universal-argument"},
    {0x0156, "^V", "next-page"},
    {0x0157, "^W", "kill-region"},
    {0x0158, "^X", "ctlx-prefix"},
    {0x0159, "^Y", "yank"},
    {0x015A, "^Z", "previous-page"},
    {0x015B, "^[", "meta-prefix"},
    {0x015C, "^\\", "search-forward"},
    {0x015E, "^^", "quote-character"},
    {0x015F, "^_", "undo"},
    {0x0541, "^X^A", "append-file"},
    {0x0542, "^X^B", "list-buffers"},
    {0x0543, "^X^C", "exit-velmora"},
    {0x0544, "^X^D", "detab-region"},
    {0x0545, "^X^E", "entab-region"},
    {0x0546, "^X^F", "find-file"},
    {0x0549, "^X^I", "insert-file"},
    {0x054B, "^X^K", "macro-to-key"},
    {0x054C, "^X^L", "case-region-lower"},
    {0x054D, "^X^M", "delete-mode"},
    {0x054E, "^X^N", "move-window-down"},
    {0x054F, "^X^O", "delete-blank-lines"},
    {0x0550, "^X^P", "move-window-up"},
    {0x0552, "^X^R", "read-file"},
    {0x0553, "^X^S", "save-file"},
    {0x0554, "^X^T", "trim-region"},
    {0x0555, "^X^U", "case-region-upper"},
    {0x0556, "^X^V", "view-file"},
    {0x0557, "^X^W", "write-file"},
    {0x0558, "^X^X", "exchange-point-and-mark"},
    {0x055A, "^X^Z", "shrink-window"},
    {0x055C, "^X^\\", "save-file"},
    {0x043F, "^X?", "describe-key"},
    {0x0421, "^X!", "shell-command"},
    {0x0440, "^X@", "pipe-command"},
    {0x0423, "^X#", "filter-buffer"},
    {0x0424, "^X$", "execute-program"},
    {0x043D, "^X=", "buffer-position"},
    {0x0428, "^X(", "begin-macro"},
    {0x0429, "^X)", "end-macro"},
    {0x043C, "^X<", "narrow-to-region"},
    {0x043E, "^X>", "widen-from-region"},
    {0x045E, "^X^", "grow-window"},
    {0x0420, "^X ", "remove-mark"},
    {0x0430, "^X0", "delete-window"},
    {0x0431, "^X1", "delete-other-windows"},
    {0x0432, "^X2", "split-current-window"},
    {0x0441, "^XA", "set"},
    {0x0442, "^XB", "select-buffer"},
    {0x0443, "^XC", "i-shell"},
    {0x0445, "^XE", "execute-macro"},
    {0x0447, "^XG", "display"},
    {0x044B, "^XK", "delete-buffer"},
    {0x044D, "^XM", "add-mode"},
    {0x044E, "^XN", "change-file-name"},
    {0x044F, "^XO", "next-window"},
    {0x0450, "^XP", "previous-window"},
    {0x0452, "^XR", "reverse-incremental-search"},
    {0x0453, "^XS", "incremental-search"},
    {0x0455, "^XU", "list-undos"},
    {0x0457, "^XW", "resize-window"},
    {0x0458, "^XX", "next-buffer"},
    {0x0459, "^XY", "cycle-ring"},
    {0x045A, "^XZ", "grow-window"},
    {0x0343, "M-^C", "count-words"},
    {0x0345, "M-^E", "execute-procedure"},
    {0x0346, "M-^F", "goto-matching-fence"},
    {0x0347, "M-^G", "goto-mark"},
    {0x0348, "M-^H", "delete-previous-word"},
    {0x034B, "M-^K", "unbind-key"},
    {0x034C, "M-^L", "redraw-display"},
    {0x034D, "M-^M", "delete-global-mode"},
    {0x034E, "M-^N", "name-buffer"},
    {0x0352, "M-^R", "query-replace-string"},
    {0x0353, "M-^S", "execute-file"},
    {0x0356, "M-^V", "scroll-next-down"},
    {0x0355, "M-^U", "delete-undos"},
    {0x0357, "M-^W", "kill-paragraph"},
    {0x0358, "M-^X", "execute-command-line"},
    {0x0359, "M-^Y", "delete-kill-ring"},
    {0x035A, "M-^Z", "scroll-next-up"},
    {0x035C, "M-^\\", "execute-file"},
    {0x0220, "M- ", "set-mark"},
    {0x023F, "M-?", "help"},
    {0x0221, "M-!", "redraw-display"},
    {0x0229, "M-)", "indent-region"},
    {0x0228, "M-(", "undent-region"},
    {0x022E, "M-.", "set-mark"},
    {0x023E, "M->", "end-of-file"},
    {0x023C, "M-<", "beginning-of-file"},
    {0x027E, "M-~", "unmark-buffer"},
    {0x0241, "M-A", "apropos"},
    {0x0242, "M-B", "previous-word"},
    {0x0243, "M-C", "case-word-capitalize"},
    {0x0244, "M-D", "delete-next-word"},
    {0x0245, "M-E", "set-encryption-key"},
    {0x0246, "M-F", "next-word"},
    {0x0247, "M-G", "goto-line"},
    {0x024B, "M-K", "bind-to-key"},
    {0x024C, "M-L", "case-word-lower"},
    {0x024D, "M-M", "add-global-mode"},
    {0x024E, "M-N", "next-paragraph"},
    {0x0250, "M-P", "previous-paragraph"},
    {0x0251, "M-Q", "fill-paragraph"},
    {0x0252, "M-R", "replace-string"},
    {0x0255, "M-U", "case-word-upper"},
    {0x0256, "M-V", "previous-page"},
    {0x0257, "M-W", "copy-region"},
    {0x0258, "M-X", "execute-named-command"},
    {0x0259, "M-Y", "yank-pop"},
    {0x025A, "M-Z", "quick-exit"},
    {0x4042, "A-B", "list-screens"},
    {0x4043, "A-C", "cycle-screens"},
    {0x4044, "A-D", "delete-screen"},
    {0x4046, "A-F", "find-screen"},
    {0x404E, "A-N", "rename-screen"},
    {0x4052, "A-R", "hunt-backward"},
    {0x4053, "A-S", "hunt-forward"},
    {0x083C, "FN<", "beginning-of-file"},
    {0x0850, "FNP", "previous-line"},
    {0x085A, "FNZ", "previous-page"},
    {0x0842, "FNB", "backward-character"},
    {0x084C, "FNL", "redraw-display"},
    {0x0846, "FNF", "forward-character"},
    {0x083E, "FN>", "end-of-file"},
    {0x084E, "FNN", "next-line"},
    {0x0856, "FNV", "next-page"},
    {0x0843, "FNC", "insert-space"},
    {0x0844, "FND", "delete-next-character"},
    {0x0942, "FN^B", "previous-word"},
    {0x0946, "FN^F", "next-word"},
    {0x095A, "FN^Z", "previous-paragraph"},
    {0x0956, "FN^V", "next-paragraph"},
    {0x013F, "^?", "delete-previous-character"},
};

class BindTest : public EditorTest {
protected:
    // The base set-up has to run first, because it prepares the editor state that the line on
    // popflag then changes.
    void SetUp() override {
        EditorTest::SetUp();
        calls.clear();
        // Listings go into a window (no pop-up waiting for a key), where the
        // tests read them.
        popflag = FALSE;
    }
    // Runs a command with the reply keys fed first.
    int run(CmdFn fn, std::string_view keys, const std::vector<int> &codes = {}) {
        // A command that fails early may leave fed keys unread, for example the key code after a
        // bad command name. The queue and the read position are both reset so that the next
        // command does not start with them.
        rec.keys.clear();
        rec.next = 0;
        // The typed text always comes before the codes, so a command name and its Return go in
        // keys and a function key, which has no single-byte form, follows in codes.
        feed(keys);
        feed_codes(codes);
        // Called as though no numeric argument had been typed: the argument flag is off and the
        // count is 1.
        const int s = fn(FALSE, 1);
        // Both are reset after each command, so nothing it leaves in them reaches the next command
        // run by the same test.
        eexitflag = FALSE;
        gflags &= ~0x4;
        return s;
    }
    // Fills the table with function keys bound to the probe up to n bindings.
    void fill_to(int n) {
        // The spare codes start at 0x4800, function plus alt, which no default uses. Filling from
        // 163 to 298 takes 135 of them, so c ends below 0x100 and never spills into the prefix
        // bits. Plain function keys such as FNq stay free for the tests to bind.
        int c = 0;
        for (int i = used_slots(); i < n; ++i) {
            while (getbind(KFUNC | KALT | c) != nullptr)
                ++c;
            // Written straight into the table at the first empty slot, which keeps the used slots
            // contiguous and avoids a prompt for each key.
            keytab[static_cast<std::size_t>(i)] =
                KeyBinding{static_cast<int16_t>(KFUNC | KALT | c), KB_COMMAND, probe, nullptr};
            ++c;
        }
    }
};

// The count is asserted first, so the loop cannot read past the end of defaults if the table has
// grown.
TEST_F(BindTest, DefaultTableInSlotOrder) {
    ASSERT_EQ(used_slots(), 163);
    for (int i = 0; i < 163; ++i) {
        const Default &d = defaults[i];
        const KeyBinding &kb = keytab[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::to_string(i) + " " + d.text);
        EXPECT_EQ(kb.code, d.code);
        EXPECT_EQ(kb.kind, KB_COMMAND);
        EXPECT_EQ(kb.function, fncmatch(d.name));
        EXPECT_EQ(keytext(d.code), d.text);
        EXPECT_EQ(stock(d.text), d.code);
        // Comparing addresses rather than contents shows that the lookup finds this very slot, so
        // no earlier slot holds the same code.
        EXPECT_EQ(getbind(d.code), &kb);
    }
    // The rest of the table must be empty too, since a stray entry behind the first empty slot
    // would not be counted by used_slots.
    for (int i = 163; i < NBINDS; ++i)
        EXPECT_EQ(keytab[static_cast<std::size_t>(i)].kind, KB_EMPTY) << i;
}

TEST_F(BindTest, NamesOfBindings) {
    // Several names share a function: the first in byte order names it.
    EXPECT_EQ(name_of(KMETA | KCONTROL | 'S'), "execute-file");
    // This function is also called "run", which sorts after "execute-procedure" and so is not the
    // name reported.
    EXPECT_EQ(name_of(KMETA | KCONTROL | 'E'), "execute-procedure");
    EXPECT_EQ(name_of(KFUNC | 'q'), "(none)");
    EXPECT_EQ(getfname(nullptr), nullptr);
    EXPECT_STREQ(transbind("M-x"), "execute-named-command");
    EXPECT_STREQ(transbind("^X^C"), "exit-velmora");
    EXPECT_STREQ(transbind("FNq"), "ERROR");
    EXPECT_STREQ(transbind("^Z"), "previous-page");
    EXPECT_STREQ(transbind("^z"), "ERROR");   // 0x017A is not control-Z
}

// The special keys are kept in variables of their own beside the table, and the hooks are bindings
// outside it. Neither is covered by the slot check, so their starting values are tested here.
TEST_F(BindTest, SpecialKeysAndHooksAtStart) {
    EXPECT_EQ(reptc, 0x0155);
    EXPECT_EQ(abortc, 0x0147);
    EXPECT_EQ(quotec, 0x0151);
    EXPECT_EQ(sterm, 0x015B);
    EXPECT_EQ(isterm, 0x015B);
    for (const KeyBinding *hook : {&cmdhook, &readhook, &writehook, &bufhook, &exbhook, &exithook}) {
        EXPECT_EQ(hook->kind, KB_COMMAND);
        EXPECT_STREQ(getfname(hook), "nop");
    }
    EXPECT_STREQ(getfname(&wraphook), "wrap-word");
}

// ---- bind-to-key ----

TEST_F(BindTest, BindingAnExistingKeyKeepsItsSlot) {
    struct Case {
        const char *keys;       // command name, Return, key
        int code;
        int slot;
        const char *message;
    };
    // "\x18n" feeds control-X and then n, which are combined into 0x0400 plus 'N', or 0x044E. The
    // literal "\x1b" "a" is split because a is a hexadecimal digit and would otherwise be taken
    // into the escape.
    const Case cases[] = {
        {"next-line\r\x01", 0x0141, 9, ": bind-to-key next-line ^A"},
        {"next-line\r\x18n", 0x044E, 83, ": bind-to-key next-line ^XN"},   // prefix combined
        {"next-line\r\x1b" "a", 0x0241, 120, ": bind-to-key next-line M-A"},
        {"next-line\r\x7f", 0x013F, 162, ": bind-to-key next-line ^?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts again from the default table, so its slot number does not depend on the
        // cases before it.
        bindinit();
        EXPECT_EQ(run(bindtokey, c.keys), TRUE);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(used_slots(), 163);
        EXPECT_EQ(getbind(c.code), &keytab[static_cast<std::size_t>(c.slot)]);
        EXPECT_EQ(name_of(c.code), "next-line");
    }
}

TEST_F(BindTest, ReboundKeyRunsItsNewCommandInTheLoop) {
    set_text("a\nb\nc\nd\n");
    feed("\x1bk" "next-line\r" "\x01");   // M-K next-line ^A
    feed("\x01\x01");
    run_loop();
    EXPECT_EQ(point_line(curwp), 3);
    EXPECT_EQ(used_slots(), 163);
}

TEST_F(BindTest, BindingANewKeyTakesTheFirstEmptySlot) {
    EXPECT_EQ(run(bindtokey, "end-of-word\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(msg(), ": bind-to-key end-of-word FNq");
    // Asserted rather than expected, because the next checks read slot 163 as the new binding.
    // With slots 0 to 162 in use, that is the first empty one.
    ASSERT_EQ(used_slots(), 164);
    EXPECT_EQ(keytab[163].code, KFUNC | 'q');
    EXPECT_EQ(name_of(KFUNC | 'q'), "end-of-word");
    // The same key again changes that slot only.
    EXPECT_EQ(run(bindtokey, "next-word\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(used_slots(), 164);
    EXPECT_EQ(name_of(KFUNC | 'q'), "next-word");
}

TEST_F(BindTest, CommandNameIsCompleted) {
    // "end-of-w" is completed by the space key to "end-of-word", which ends
    // the reply at once as the only match; an unknown
    // name gives "[No such function]".
    EXPECT_EQ(run(bindtokey, "end-of-w ", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(name_of(KFUNC | 'q'), "end-of-word");
    EXPECT_EQ(run(bindtokey, "no-such-command\r"), FALSE);
    EXPECT_EQ(msg(), "[No such function]");
}

// Return takes the name as typed, so "next-lin" is not completed, and "Next-line" fails because
// names are case-sensitive. Cancelling with ^G gives the same status and message as an unknown
// name.
TEST_F(BindTest, UnknownCommandChangesNothing) {
    // A copy of the whole table, so the comparison also catches a change in a slot that the test
    // does not name.
    const auto before = keytab;
    for (const char *keys : {"next-lin\r", "Next-line\r", "\x07"}) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(run(bindtokey, keys, {KFUNC | 'q'}), FALSE);
        EXPECT_EQ(msg(), "[No such function]");
        EXPECT_EQ(std::memcmp(&before, &keytab, sizeof before), 0);
    }
}

TEST_F(BindTest, FullTable) {
    // Leaves room for exactly one more binding. The table counts as full at 299, since slot 299
    // has to stay empty to mark the end of the used slots.
    fill_to(298);
    EXPECT_EQ(run(bindtokey, "next-line\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(used_slots(), 299);
    EXPECT_EQ(keytab[299].kind, KB_EMPTY);

    const auto before = keytab;
    EXPECT_EQ(run(bindtokey, "next-line\r", {KFUNC | 'r'}), FALSE);
    EXPECT_EQ(msg(), "Binding table FULL!");
    EXPECT_EQ(std::memcmp(&before, &keytab, sizeof before), 0);

    // The procedure buffer must exist, or macro-to-key would fail with "Macro not defined" before
    // it ever came to look for a slot.
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(run(macrotokey, "mac\r", {KFUNC | 'r'}), FALSE);
    EXPECT_EQ(msg(), "Binding table FULL!");
    EXPECT_EQ(std::memcmp(&before, &keytab, sizeof before), 0);

    // A key already bound can still be changed in a full table.
    EXPECT_EQ(run(bindtokey, "previous-line\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(name_of(KFUNC | 'q'), "previous-line");
    EXPECT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(name_of(KFUNC | 'q'), "[mac]");
    EXPECT_EQ(used_slots(), 299);
}

// For these commands a new key replaces all the old ones, unlike an ordinary binding, and the
// matching variable must change with the table. For quote-character both ^Q and ^^ go and ^T is
// reused, so 163 bindings become 161.
TEST_F(BindTest, SpecialKeysFollowTheirCommands) {
    struct Case {
        const char *name;
        int *special;
        int oldkey;
        int oldcount;   // default bindings of the command
    };
    const Case cases[] = {
        {"universal-argument", &reptc, 0x0155, 1},
        {"abort-command", &abortc, 0x0147, 1},
        {"quote-character", &quotec, 0x0151, 2},   // ^Q and ^^
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bindinit();
        const CmdFn fn = fncmatch(c.name);
        EXPECT_EQ(count_bound_to(fn), c.oldcount);
        EXPECT_EQ(run(bindtokey, std::string(c.name) + "\r" + "\x14"), TRUE);   // ^T
        EXPECT_EQ(*c.special, 0x0154);
        EXPECT_EQ(count_bound_to(fn), 1);
        EXPECT_EQ(name_of(0x0154), c.name);
        EXPECT_EQ(getbind(c.oldkey), nullptr);
        EXPECT_EQ(used_slots(), 163 - c.oldcount);   // ^T keeps its slot
    }
}

// Shows that the loop really obeys the moved key: ^T followed by 3 must reach the probe as an
// explicit argument of 3.
TEST_F(BindTest, UniversalArgumentMovesToItsNewKey) {
    ASSERT_EQ(run(bindtokey, "universal-argument\r\x14"), TRUE);
    // Put in only after the rebinding, which has removed the slot of ^U; the first empty slot is
    // then 162, and used_slots finds it.
    keytab[static_cast<std::size_t>(used_slots())] =
        KeyBinding{static_cast<int16_t>(KFUNC | 'q'), KB_COMMAND, probe, nullptr};
    rec.keys.clear();
    rec.next = 0;
    // The literal is split because 3 is a hexadecimal digit and would otherwise become part of the
    // escape.
    feed("\x14" "3");
    feed_codes({KFUNC | 'q'});
    feed("\x15");
    run_loop();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].f, TRUE);
    EXPECT_EQ(calls[0].n, 3);
    EXPECT_EQ(msg(), "[Key not bound]");   // ^U is an unbound control key now
}

TEST_F(BindTest, MetaPrefixGetsARawKeyAndBecomesTheTerminator) {
    // A prefix command takes the key as it comes: ^X is not combined.
    EXPECT_EQ(run(bindtokey, "meta-prefix\r\x18" "n"), TRUE);
    EXPECT_EQ(msg(), ": bind-to-key meta-prefix ^X");
    EXPECT_EQ(sterm, 0x0158);
    EXPECT_EQ(isterm, 0x0158);
    EXPECT_EQ(name_of(0x0158), "meta-prefix");
    // The slot that held ctlx-prefix is reused, so the count stays at 163 although meta-prefix now
    // has two keys.
    EXPECT_EQ(getbind(0x0158), &keytab[32]);
    EXPECT_EQ(name_of(0x015B), "meta-prefix");   // ESC stays
    EXPECT_EQ(used_slots(), 163);

    bindinit();
    EXPECT_EQ(run(bindtokey, "meta-prefix\r", {KFUNC | 'm'}), TRUE);
    EXPECT_EQ(sterm, KFUNC | 'm');
    // ESC and FNm. Binding meta-prefix adds a key and keeps the old one, while the search
    // terminators follow the newest key.
    EXPECT_EQ(count_bound_to(meta), 2);
    EXPECT_EQ(reptc, 0x0155);   // the other special keys stay
    EXPECT_EQ(abortc, 0x0147);
}

// ---- macro-to-key, unbind-key, describe-key ----

TEST_F(BindTest, MacroToKey) {
    // The name is typed without brackets, but the buffer looked up is "[mac]". Until that buffer
    // exists the command fails and takes no slot. Cancelling at the prompt gives ABORT, which
    // differs from the FALSE of a missing macro.
    EXPECT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), FALSE);
    EXPECT_EQ(msg(), "Macro not defined");
    EXPECT_EQ(used_slots(), 163);
    EXPECT_EQ(run(macrotokey, "\x07"), ABORT);
    EXPECT_EQ(run(macrotokey, "\r"), FALSE);

    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), TRUE);
    EXPECT_EQ(msg(), ": macro-to-key mac FNq");
    EXPECT_EQ(used_slots(), 164);
    EXPECT_EQ(keytab[163].kind, KB_BUFFER);
    EXPECT_EQ(keytab[163].buffer, mac);
    EXPECT_EQ(name_of(KFUNC | 'q'), "[mac]");

    // Over a special key's binding: the slot changes, the special key not.
    EXPECT_EQ(run(macrotokey, "mac\r\x15"), TRUE);
    EXPECT_EQ(getbind(0x0155), &keytab[29]);
    EXPECT_EQ(keytab[29].kind, KB_BUFFER);
    EXPECT_EQ(reptc, 0x0155);
}

// The last binding is moved into the freed slot, which keeps the table free of gaps but changes
// the slot order. Removing ^A from slot 9 brings ^? there from slot 162 and leaves 162 bindings.
TEST_F(BindTest, UnbindMovesTheLastSlotIntoTheGap) {
    EXPECT_EQ(run(unbindkey, "\x01"), TRUE);   // ^A, slot 9
    EXPECT_EQ(msg(), ": unbind-key ^A");
    EXPECT_EQ(used_slots(), 162);
    EXPECT_EQ(getbind(0x0141), nullptr);
    EXPECT_EQ(keytab[9].code, 0x013F);   // ^? came from slot 162
    EXPECT_EQ(name_of(0x013F), "delete-previous-character");
    // The slot that was moved away is cleared completely. Left as it was, it would still count as
    // used and ^? would be bound twice.
    EXPECT_EQ(keytab[162].kind, KB_EMPTY);
    EXPECT_EQ(keytab[162].code, 0);
    EXPECT_EQ(keytab[162].function, nullptr);

    EXPECT_EQ(run(unbindkey, "\x01"), FALSE);
    EXPECT_EQ(msg(), "[Key not bound]");
    EXPECT_EQ(used_slots(), 162);

    // The last slot itself.
    EXPECT_EQ(unbindchar(0x0956), TRUE);   // FN^V, now in slot 161
    EXPECT_EQ(used_slots(), 161);
    EXPECT_EQ(keytab[9].code, 0x013F);
    // Removing the last slot must not move anything, and a second attempt reports failure because
    // the key is gone.
    EXPECT_EQ(unbindchar(0x0956), FALSE);
}

TEST_F(BindTest, DescribeKey) {
    struct Case {
        const char *keys;
        std::vector<int> codes;
        const char *message;
    };
    const Case cases[] = {
        {"\x18?", {}, ": describe-key ^X? describe-key"},
        {"\x1bx", {}, ": describe-key M-X execute-named-command"},
        {"\x7f", {}, ": describe-key ^? delete-previous-character"},
        {"", {KFUNC | 'q'}, ": describe-key FNq Not Bound"},
        {"q", {}, ": describe-key q Not Bound"},
    };
    // The command succeeds for an unbound key too and says so in the message, so the status alone
    // does not tell whether a key is bound.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(deskey, c.keys, c.codes), TRUE);
        EXPECT_EQ(msg(), c.message);
    }
}

TEST_F(BindTest, KeysFromAnExecutingCommandLine) {
    // While a command line executes the key comes as text from that command
    // line, never from the keyboard; a command line that gives no key text
    // binds nothing. (Running real command lines comes with the macro
    // language.)
    clexec = TRUE;
    const int used = used_slots();
    feed("M-x\r");
    EXPECT_EQ(bindtokey(FALSE, 1), FALSE);
    EXPECT_EQ(used_slots(), used);
    EXPECT_EQ(name_of(0x0258), "execute-named-command");
    // This is shared state, so it is put back by hand; otherwise later commands would go on
    // looking for their input in a command line.
    clexec = FALSE;
}

// ---- Procedure buffers, hooks and execkey ----

TEST_F(BindTest, DeletingAProcedureRemovesItsBindingsAndHooks) {
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(run(macrotokey, "mac\r\x01"), TRUE);   // slot 9
    EXPECT_EQ(run(macrotokey, "mac\r\x02"), TRUE);   // slot 10
    // Hooks hold the same kind of buffer pointer as key slots but lie outside the table, so
    // deleting the buffer has to clear them separately.
    EXPECT_EQ(setkey(&wraphook, "mac"), TRUE);
    EXPECT_EQ(setkey(&cmdhook, "mac"), TRUE);
    EXPECT_STREQ(getfname(&cmdhook), "[mac]");
    // From here on mac must not be used. A binding or hook that still pointed at it would run a
    // deleted buffer. The two keys are removed one after the other, so ^? fills slot 9 and then
    // FN^V, by that time the last, fills slot 10.
    ASSERT_EQ(zotbuf(mac), TRUE);
    EXPECT_EQ(used_slots(), 161);
    EXPECT_EQ(keytab[9].code, 0x013F);   // from slot 162
    EXPECT_EQ(keytab[10].code, 0x0956);  // from slot 161
    EXPECT_EQ(getbind(0x0141), nullptr);
    EXPECT_EQ(getbind(0x0142), nullptr);
    EXPECT_EQ(wraphook.kind, KB_EMPTY);
    EXPECT_EQ(cmdhook.kind, KB_EMPTY);
    EXPECT_EQ(getfname(&cmdhook), nullptr);
    // An emptied hook does nothing and counts as success, so whatever runs the hook is not stopped
    // by it.
    EXPECT_EQ(execkey(&cmdhook, FALSE, 1), TRUE);
}

TEST_F(BindTest, SetkeyForHooks) {
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    const std::string toolong(200, 'm');
    struct Case {
        const char *name;
        int status;
        int kind;
        const char *after;   // getfname afterwards, "" for none
    };
    // The rows act on one hook in turn without a reset, so each expected state builds on the row
    // before: "nosuch" fails and must leave "[mac]" from the previous row in place. "run" is
    // reported as "execute-procedure", the first name of that function.
    const Case cases[] = {
        {"next-line", TRUE, KB_COMMAND, "next-line"},
        {"mac", TRUE, KB_BUFFER, "[mac]"},
        {"nosuch", FALSE, KB_BUFFER, "[mac]"},   // unchanged
        {"run", TRUE, KB_COMMAND, "execute-procedure"},
        {"", TRUE, KB_EMPTY, ""},
        {"[mac]", FALSE, KB_EMPTY, ""},
        {toolong.c_str(), FALSE, KB_EMPTY, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Success leaves no message, so the text of an earlier failing row has to be cleared or it
        // would be taken for this row's.
        lastmesg.fill('\0');
        EXPECT_EQ(setkey(&readhook, c.name), c.status);
        EXPECT_EQ(readhook.kind, c.kind);
        const char *after = getfname(&readhook);
        EXPECT_EQ(std::string(after != nullptr ? after : ""), c.after);
        EXPECT_EQ(msg(), c.status == TRUE ? "" : "[No such function]");
    }
}

TEST_F(BindTest, ExecuteBindings) {
    // The members are the key code, the kind, the function and the buffer. The code 0 is enough
    // here because execkey is handed the binding itself and no key is looked up.
    KeyBinding cmd{0, KB_COMMAND, probe, nullptr};
    EXPECT_EQ(execkey(&cmd, TRUE, 5), TRUE);
    EXPECT_EQ(execkey(&cmd, FALSE, 7), ABORT);   // the status is passed on
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].f, TRUE);
    EXPECT_EQ(calls[0].n, 5);
    EXPECT_EQ(calls[1].n, 7);

    KeyBinding none{0, KB_EMPTY, nullptr, nullptr};
    EXPECT_EQ(execkey(&none, FALSE, 1), TRUE);

    // A procedure runs n times, stopping at its first failure; a count of 0
    // runs nothing.
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    KeyBinding proc{0, KB_BUFFER, nullptr, mac};
    // Beeps serve as a count of how often the procedure ran. The cost of one run is measured first
    // with dobuf, so the check works for either result: three times that cost if a run succeeds,
    // or one time if it fails and stops the repetition.
    int beeps = rec.beeps;
    EXPECT_EQ(execkey(&proc, FALSE, 0), TRUE);
    EXPECT_EQ(rec.beeps, beeps);
    const int once = dobuf(mac);
    const int perrun = rec.beeps - beeps;
    beeps = rec.beeps;
    EXPECT_EQ(execkey(&proc, FALSE, 3), once);
    EXPECT_EQ(rec.beeps - beeps, once == TRUE ? 3 * perrun : perrun);
}

TEST_F(BindTest, ProcedureKeyWithArgumentZeroRunsNothing) {
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    ASSERT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), TRUE);
    lastmesg.fill('\0');
    const int beeps = rec.beeps;
    // The same rule seen from the loop's side: a typed argument of 0 reaches the procedure as a
    // count of 0, so it neither beeps nor leaves a message, and the status is still TRUE.
    EXPECT_EQ(execute(KFUNC | 'q', TRUE, 0), TRUE);
    EXPECT_EQ(rec.beeps, beeps);
    EXPECT_EQ(msg(), "");
}

// ---- The binding list ----

std::vector<std::string> lines_of(const Buffer *bp) {
    // The lines form a ring closed by the header, which holds no text of its own, so the walk ends
    // on coming back to it. The stored length sets the size of each string, and empty lines are
    // kept because they separate the parts of the list.
    std::vector<std::string> out;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        out.emplace_back(lp->text(), static_cast<std::size_t>(lp->length));
    return out;
}

// The lookup does not create the buffer. A missing list and an empty one both come back as no
// lines, so a test that must tell them apart has to call bfind itself.
std::vector<std::string> binding_list() {
    const Buffer *bp = bfind("Binding list", FALSE, 0);
    return bp != nullptr ? lines_of(bp) : std::vector<std::string>{};
}

TEST_F(BindTest, DescribeBindingsListsEveryCommandWithItsKeys) {
    run(desbind, "");
    const std::vector<std::string> list = binding_list();
    // Asserted because the slices below take six lines from the front and four from the end, which
    // would be out of range in a short list.
    ASSERT_GE(list.size(), 171u);
    const Buffer *bp = bfind("Binding list", FALSE, 0);
    EXPECT_TRUE(bp->flags & BUF_INVISIBLE);
    const std::vector<std::string> head(list.begin(), list.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "abort-command            ^G",
                        "add-abbrev",
                        "add-global-mode          M-M",
                        "add-mode                 ^XM",
                        "append-file              ^X^A",
                        "apropos                  M-A",
                    }));
    // Gives up to count lines starting at the first exact match, cut off at the end of the list,
    // and nothing if there is no match. With a count of 1, a size of 1 simply means that the line
    // is there.
    auto after = [&](const std::string &first, std::size_t count) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == first)
                return std::vector<std::string>(list.begin() + static_cast<long>(i),
                                                list.begin() + static_cast<long>(std::min(list.size(), i + count)));
        return std::vector<std::string>{};
    };
    // Further keys in slot order under the first, in the key column.
    EXPECT_EQ(after("beginning-of-file        M-<", 2),
              (std::vector<std::string>{"beginning-of-file        M-<", std::string(25, ' ') + "FN<"}));
    // These are slots 0 to 3. Only the first line carries the name; the others start with 25
    // spaces, the width of the name column.
    EXPECT_EQ(after("mouse-move               MSm", 4),
              (std::vector<std::string>{"mouse-move               MSm", std::string(25, ' ') + "MS^m",
                                        std::string(25, ' ') + "S-MSm", std::string(25, ' ') + "S-MS^m"}));
    // 26 characters: the key follows directly.
    EXPECT_EQ(after("reverse-incremental-search^XR", 1).size(), 1u);
    // Names sharing a function both list its keys.
    EXPECT_EQ(after("print", 1).size(), 1u);
    EXPECT_EQ(after("write-message", 1).size(), 1u);
    EXPECT_EQ(after("execute-file             M-^S", 2).size(), 2u);
    EXPECT_EQ(after("source                   M-^S", 2),
              (std::vector<std::string>{"source                   M-^S", std::string(25, ' ') + "M-^\\"}));
    // Then the procedure buffers, the first after an empty line.
    const std::vector<std::string> tail(list.end() - 4, list.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "[Buffers]", "[Screens]", "[Undos]"}));
    // Every key appears once, under each name of its command.
    std::size_t keylines = 0;
    // A line reaches past column 25 only when it shows a key. The 163 bindings appear once each,
    // "run" repeats the one key of its command and "source" the two of its own, which makes 166.
    for (const std::string &l : list)
        if (l.size() > 25)
            ++keylines;
    // "run" and "source" list the keys of "execute-procedure" and
    // "execute-file" once more.
    EXPECT_EQ(keylines, 163u + 3u);
}

TEST_F(BindTest, ListShowsMovedAndProcedureBindings) {
    // The move also changes the listing: from slot 10, ^? now comes before ^H in slot 16, so it is
    // the key shown beside the command's name.
    ASSERT_EQ(run(unbindkey, "\x02"), TRUE);   // ^B: ^? moves from slot 162 to 10
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    ASSERT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), TRUE);
    ASSERT_EQ(run(macrotokey, "mac\r", {KFUNC | 'r'}), TRUE);
    run(desbind, "");
    const std::vector<std::string> list = binding_list();
    auto find = [&](const std::string &l) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == l)
                return static_cast<long>(i);
        return -1L;
    };
    // The name is exactly 25 characters long and fills the column, so no space separates it from
    // the key.
    const long dp = find("delete-previous-character^?");
    ASSERT_GE(dp, 0);
    EXPECT_EQ(list[static_cast<std::size_t>(dp + 1)], std::string(25, ' ') + "^H");
    EXPECT_GE(find("backward-character       FNB"), 0);
    // Procedure buffers list their keys as commands do, with the first beside the name and the
    // next below it in the key column.
    const std::vector<std::string> tail(list.end() - 6, list.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "[Buffers]", "[Screens]", "[Undos]",
                                              "[mac]                    FNq",
                                              std::string(25, ' ') + "FNr"}));
}

TEST_F(BindTest, Apropos) {
    Buffer *mac = bfind("[mac]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(mac, nullptr);
    ASSERT_EQ(run(macrotokey, "mac\r", {KFUNC | 'q'}), TRUE);
    struct Case {
        const char *reply;
        std::vector<std::string> list;
    };
    const std::string pad(25, ' ');
    // The reply may match anywhere in a name, so "mac" finds "begin-macro" as well as the buffer
    // "[mac]". The row "zzz" matches nothing and must clear what the row before it listed.
    const Case cases[] = {
        {"mark\r", {"exchange-point-and-mark  ^X^X", "goto-mark                M-^G",
                    "remove-mark              ^X ", "set-mark                 M- ", pad + "M-.",
                    "unmark-buffer            M-~"}},
        {"Buf\r", {"", "[Buffers]"}},              // case-sensitive; buffers too
        {"mac\r", {"begin-macro              ^X(", "end-macro                ^X)",
                   "execute-macro            ^XE", "macro-to-key             ^X^K",
                   "[mac]                    FNq", ""}},   // the gap follows the keys
        {"zzz\r", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        run(apro, c.reply);
        EXPECT_EQ(binding_list(), c.list);
    }
    // No reply: nothing is listed.
    bool exists = bfind("Binding list", FALSE, 0) != nullptr;
    // Needed because binding_list returns nothing for a missing buffer as well; this shows that
    // the last row left a list that is there but empty.
    EXPECT_TRUE(exists);
    EXPECT_EQ(run(apro, "\r"), FALSE);
    EXPECT_EQ(run(apro, "\x07"), ABORT);
    EXPECT_EQ(binding_list(), std::vector<std::string>{});
}

TEST_F(BindTest, ListBufferThatCannotBeMade) {
    // Makes the very next allocation fail, which is the one for the list buffer, as no earlier
    // command in this test has made it.
    alloc_fail_countdown = 1;
    EXPECT_EQ(run(desbind, ""), FALSE);
    // Zero turns the failures off again before the checks, so that nothing after this point is
    // refused memory.
    alloc_fail_countdown = 0;
    EXPECT_EQ(msg(), "Can not display binding list");
    EXPECT_EQ(bfind("Binding list", FALSE, 0), nullptr);
}

TEST_F(BindTest, ListStopsAtTheFirstLineThatCannotBeAdded) {
    // The first listing creates the buffer and gives the full number of lines. Without it, the
    // allocations counted below would include those for the buffer itself.
    run(desbind, "");
    const std::size_t full = binding_list().size();
    // The list buffer exists: each allocation is one line of the list.
    for (long fail : {1L, 2L, 50L, static_cast<long>(full)}) {
        SCOPED_TRACE(fail);
        // The line whose allocation fails is not added and the ones before it stay: a countdown of
        // 50 leaves 49 lines, and a countdown of full loses only the last.
        alloc_fail_countdown = fail;
        const int s = run(desbind, "");
        alloc_fail_countdown = 0;
        EXPECT_EQ(s, FALSE);
        EXPECT_EQ(msg(), "%Out of memory");   // not overwritten by a pop-up
        EXPECT_EQ(binding_list().size(), static_cast<std::size_t>(fail - 1));
    }
    // A listing that was cut short must leave the buffer usable, so the next one clears it and is
    // complete again.
    run(desbind, "");
    EXPECT_EQ(binding_list().size(), full);
}

}  // namespace
