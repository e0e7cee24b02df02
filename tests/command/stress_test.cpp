// Random keys through the real command loop: whatever is typed, the editor
// must not crash, and every window must stay on its buffer's lines. Runs in
// a temporary directory with a temporary HOME, since random keys may save
// files under random names. The long sessions mix every command into the
// keys and check the editor before every key, and that undoing everything
// gives back the text a round began with (unless the round cleared the log,
// as reading or inserting a file does, or ran a command that changes text
// without records by design).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "command/bind.h"
#include "command/commands.h"
#include "command/main.h"
#include "edit/abbrev.h"
#include "search/tags.h"
#include "command/input.h"
#include "files/file.h"
#include "headless.h"
#include "highlight/highlight.h"
#include "hlstates.h"
#include "text/buffer.h"
#include "text/undo.h"
#include "edit/word.h"

using namespace headless;

namespace {

class StressTest : public EditorTest {
protected:
    std::string dir;
    std::string oldcwd;
    std::string oldhome;
    std::string oldpath;
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-stress-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldcwd = cwd;
        if (const char *h = std::getenv("HOME"))
            oldhome = h;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("HOME", dir.c_str(), 1);
        // Random keys reach the shell commands with random command lines:
        // no program can be found for them.
        if (const char *p = std::getenv("PATH"))
            oldpath = p;
        setenv("PATH", (dir + "/no-programs").c_str(), 1);
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
        setenv("PATH", oldpath.c_str(), 1);
        ASSERT_EQ(chdir(oldcwd.c_str()), 0);
        setenv("HOME", oldhome.c_str(), 1);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// Keys are drawn mostly from what a user types: printable characters, line
// breaks, control keys, meta and C-x prefixes, arguments and the cursor keys
// as function codes.
int randomkey(std::mt19937 &rng) {
    const int kind = static_cast<int>(rng() % 10);
    switch (kind) {
    case 0: case 1: case 2: case 3:
        return ' ' + static_cast<int>(rng() % 95);
    case 4:
        return '\r';
    case 5: case 6:
        return static_cast<int>(rng() % 32);
    case 7:
        return 0x1b;
    case 8:
        return 0x18;
    default:
        return KFUNC | ("ABCDPNFBV<>"[rng() % 11]);
    }
}

TEST_F(StressTest, RandomKeysNeverBreakTheEditor) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        for (int round = 0; round < 20; ++round) {
            std::vector<int> keys;
            for (int i = 0; i < 300; ++i) {
                int c = randomkey(rng);
                // A NUL announces a coded key: give it the codes a typed
                // NUL brings.
                if (c == 0) {
                    keys.insert(keys.end(), {0, 1, ' '});
                    continue;
                }
                keys.push_back(c);
            }
            rec.keys = keys;
            rec.next = 0;
            run_loop();
            ASSERT_NE(curwp, nullptr);
            ASSERT_NE(curbp, nullptr);
            expect_windows_consistent();
            if (HasFatalFailure())
                return;
        }
        reset_editor();
        start_editor();
    }
}

// ---- Long sessions with every command ----

// Every command the editor has, with the keys that answer its prompts. A
// command is run through a key bound to it for that one step. Shell
// commands run in restricted mode (they must refuse, and nothing is run),
// and so do the random keys between the commands.
// A command built later is added here with one line.
struct SessionCommand {
    const char *name;
    const char *replies;
    bool restricted;
};

const SessionCommand session_commands[] = {
    {"abort-command", "", false},
    {"add-abbrev", "ab\rabbreviated\r", false},
    {"add-global-mode", "wrap\r", false},
    {"add-mode", "over\r", false},
    {"append-file", "w.txt\r", false},
    {"apropos", "line\r", false},
    {"back-from-tag-word", "", false},
    {"backward-character", "", false},
    {"begin-macro", "", false},
    {"beginning-of-file", "", false},
    {"beginning-of-line", "", false},
    {"bind-to-key", "nop\r\x1c", false},
    {"buffer-position", "", false},
    {"case-region-lower", "", false},
    {"case-region-upper", "", false},
    {"case-word-capitalize", "", false},
    {"case-word-lower", "", false},
    {"case-word-upper", "", false},
    {"change-file-name", "c.txt\r", false},
    {"change-screen-column", "2\r", false},
    {"change-screen-row", "1\r", false},
    {"change-screen-size", "20\r", false},
    {"change-screen-width", "60\r", false},
    {"clear-and-redraw", "", false},
    {"clear-message-line", "", false},
    {"copy-region", "", false},
    {"count-words", "", false},
    {"ctlx-prefix", "2", false},
    {"cycle-ring", "", false},
    {"cycle-screens", "", false},
    {"define-abbrevs", "", false},
    {"define-language", "c\rmore-keywords\rfoo\r", false},
    {"delete-abbrev", "ab\r", false},
    {"delete-blank-lines", "", false},
    {"delete-buffer", "b.txt\r", false},
    {"delete-global-mode", "wrap\r", false},
    {"delete-kill-ring", "", false},
    {"delete-mode", "over\r", false},
    {"delete-next-character", "", false},
    {"delete-next-word", "", false},
    {"delete-other-windows", "", false},
    {"delete-previous-character", "", false},
    {"delete-previous-word", "", false},
    {"delete-screen", "TWO\r", false},
    {"delete-undos", "", false},
    {"delete-window", "", false},
    {"describe-abbrevs", "", false},
    {"describe-bindings", "", false},
    {"describe-functions", "", false},
    {"describe-key", "\x06", false},
    {"describe-variables", "", false},
    {"detab-region", "", false},
    {"display", "$fillcol\r", false},
    {"end-macro", "", false},
    {"end-of-file", "", false},
    {"end-of-line", "", false},
    {"end-of-word", "", false},
    {"entab-region", "", false},
    {"exchange-point-and-mark", "", false},
    // A macro plays its keys without reading them: restricted, since they
    // may hold a shell command.
    {"execute-buffer", "nosuch\r", false},
    {"execute-command-line", "set %a 1\r", false},
    {"execute-file", "nosuch\r", false},
    {"execute-macro", "", true},
    {"execute-named-command", "forward-character\r", false},
    {"execute-procedure", "nosuch\r", false},
    {"execute-program", "true\r", true},
    {"exit-velmora", "n", false},
    {"fill-paragraph", "", false},
    {"filter-buffer", "cat\r", true},
    {"find-file", "b.txt\r", false},
    {"find-screen", "TWO\r", false},
    {"forward-character", "", false},
    {"global", "%g\r", false},
    {"goto-line", "3\r", false},
    {"goto-mark", "", false},
    {"goto-matching-fence", "", false},
    {"grow-window", "", false},
    {"handle-tab", "", false},
    {"help", "", false},
    {"hunt-backward", "", false},
    {"hunt-forward", "", false},
    {"i-shell", "", true},
    {"incremental-search", "e\x07", false},
    {"indent-region", "", false},
    {"insert-abbrevs", "", false},
    {"insert-file", "b.txt\r", false},
    {"insert-space", "", false},
    {"insert-string", "inserted (text)\r", false},
    {"kill-abbrevs", "", false},
    {"kill-paragraph", "", false},
    {"kill-region", "", false},
    {"kill-to-end-of-line", "", false},
    {"list-buffers", "", false},
    {"list-screens", "", false},
    {"list-undos", "", false},
    {"local", "%l\r", false},
    {"macro-to-key", "m\r\x1c", false},
    {"meta-prefix", "f", false},
    {"mouse-move", "", false},
    {"mouse-move-down", "", false},
    {"mouse-move-up", "", false},
    {"mouse-region-down", "", false},
    {"mouse-region-up", "", false},
    {"mouse-resize-screen", "", false},
    {"move-window-down", "", false},
    {"move-window-up", "", false},
    {"name-buffer", "renamed\r", false},
    {"narrow-to-region", "", false},
    {"newline", "", false},
    {"newline-and-indent", "", false},
    {"next-buffer", "", false},
    {"next-line", "", false},
    {"next-page", "", false},
    {"next-paragraph", "", false},
    {"next-window", "", false},
    {"next-word", "", false},
    {"nop", "", false},
    {"open-line", "", false},
    {"overwrite-string", "over\r", false},
    {"pipe-command", "ls\r", true},
    {"pop-buffer", "b.txt\r", false},
    {"previous-line", "", false},
    {"previous-page", "", false},
    {"previous-paragraph", "", false},
    {"previous-window", "", false},
    {"previous-word", "", false},
    {"print", "printed\r", false},
    {"query-replace-string", "e\x1b" "E\x1b!", false},
    {"quick-exit", "", false},
    {"quote-character", "\x01", false},
    {"re-tag-word", "", false},
    {"read-file", "a.txt\r", false},
    {"redraw-display", "", false},
    {"remove-mark", "", false},
    {"rename-screen", "THREE\r", false},
    {"replace-string", "e\x1b" "E\x1b", false},
    {"resize-window", "", false},
    {"restore-window", "", false},
    {"reverse-incremental-search", "e\x07", false},
    {"run", "nosuch\r", false},
    {"save-file", "y", false},
    {"save-window", "", false},
    {"scroll-next-down", "", false},
    {"scroll-next-up", "", false},
    {"search-forward", "e\x1b", false},
    {"search-reverse", "e\x1b", false},
    {"select-buffer", "a.txt\r", false},
    {"set", "%s\r5\r", false},
    {"set-encryption-key", "key\r", false},
    {"set-mark", "", false},
    {"shell-command", "true\r", true},
    {"show-files", "\r", false},
    {"shrink-window", "", false},
    {"source", "nosuch\r", false},
    {"split-current-window", "", false},
    {"store-procedure", "p\r", false},
    {"tag-word", "", false},
    {"transpose-characters", "", false},
    {"trim-region", "", false},
    {"trust-startup-file", "n", true},
    {"unbind-key", "\x1c", false},
    {"undent-region", "", false},
    {"undo", "", false},
    {"universal-argument", "", false},
    {"unmark-buffer", "", false},
    {"update-screen", "", false},
    {"view-file", "b.txt\r", false},
    {"widen-from-region", "", false},
    {"wrap-word", "", false},
    {"write-file", "w.txt\r", false},
    {"write-message", "written\r", false},
    {"yank", "", false},
    {"yank-pop", "", false},
};

// Commands that change a buffer's text without undo records, by design:
// a round that runs one is not undone at its end.
const char *const unlogged[] = {"insert-abbrevs"};

// The key that runs the step's command: no terminal sends it.
constexpr int STEPKEY = KALT | KSHIFT | KFUNC | '~';

// One key of a session and what goes with it.
struct Step {
    int key;
    CmdFn fn;          // bound to STEPKEY while this key is read
    bool restricted;   // restricted mode while it runs
};

std::vector<Step> sessionkeys(std::mt19937 &rng, int steps) {
    std::vector<Step> out;
    constexpr int ncommands = static_cast<int>(std::size(session_commands));
    for (int i = 0; i < steps; ++i) {
        if (rng() % 4 == 0) {
            const SessionCommand &c = session_commands[rng() % ncommands];
            out.push_back(Step{STEPKEY, fncmatch(c.name), c.restricted});
            for (const char *r = c.replies; *r != '\0'; ++r)
                out.push_back(Step{static_cast<unsigned char>(*r), nullptr, c.restricted});
            continue;
        }
        // Random keys run in restricted mode: they may reach a shell
        // command through its key and type anything as its command line.
        // Numeric arguments stay small (no two control-U or two digits in a
        // row): a keyboard macro played thousands of times, each pass
        // repeating its own counts, would take the run's time without
        // testing more (and a playing macro reads no key to check before).
        int c = randomkey(rng);
        const int last = out.empty() ? 0 : out.back().key;
        if ((last == 0x15 && c == 0x15) || (std::isdigit(last) && std::isdigit(c)))
            c = 'x';
        if (c == 0) {
            for (int k : {0, 1, static_cast<int>(' ')})
                out.push_back(Step{k, nullptr, true});
            continue;
        }
        out.push_back(Step{c, nullptr, true});
    }
    return out;
}

constexpr long MAXSESSIONLINES = 20000;

long totallines() {
    long n = 0;
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        for (const Line *lp = bp->header->next; lp != bp->header && n <= MAXSESSIONLINES; lp = lp->next)
            ++n;
    return n;
}

// The buffer whose log a round watches, and whether it was cleared.
const Buffer *zotwatch = nullptr;
bool zotseen = false;

bool listed(const Buffer *bp) {
    for (const Buffer *b = bheadp; b != nullptr; b = b->next)
        if (b == bp)
            return true;
    return false;
}

class SessionTest : public StressTest {
public:
    // The files of a session, written afresh for each seed (a session may
    // save over them or make others).
    void files() {
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(dir, ec))
            std::filesystem::remove_all(e.path(), ec);
        std::string a, b;
        for (int i = 1; i <= 40; ++i)
            a += "alpha line " + std::to_string(i) + (i % 5 == 0 ? "\n\n" : " (fence) {x}\n");
        for (int i = 1; i <= 8; ++i)
            b += "\tbeta " + std::to_string(i) + "\n";
        std::ofstream(dir + "/a.txt") << a;
        // A C file whose comments and strings open and close across lines,
        // for the sessions that edit a highlighted buffer.
        std::string c;
        for (int i = 1; i <= 40; ++i)
            c += i % 7 == 0 ? "/* alpha " + std::to_string(i) + "\n" :
                 i % 7 == 3 ? "x */ \"s /* t\\\n" :
                 i % 7 == 4 ? "\" int y = " + std::to_string(i) + ";\n" :
                              "int alpha" + std::to_string(i) + " = 'q'; // fence {x}\n";
        std::ofstream(dir + "/a.c") << c;
        std::ofstream(dir + "/b.txt") << b;
        std::ofstream(dir + "/tags") << "alpha\ta.txt\t/^alpha line 1 /\n";
    }
    void TearDown() override {
        restflag = FALSE;
        undo_zot_hook = nullptr;
        StressTest::TearDown();
    }

    // A state the highlighter keeps that a scan of its buffer from the first
    // line does not give; "" when all agree. Buffers with changes still
    // listed (not shown since) are not looked at: their states below those
    // lines are checked only when next shown.
    static std::string highlight_fault() {
        for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
            if (bp->hlang == 0 || bp->hlang == HLANG_NONE || bp->hlndirty != 0)
                continue;
            const std::vector<int> want = hlscanned(bp, langs[static_cast<std::size_t>(bp->hlang - 1)]);
            std::size_t n = 0;
            for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next, ++n) {
                const int k = hlkeptstate(lp);
                if (k >= 0 && k != want[n])
                    return "highlight state " + std::to_string(k) + " kept for line " + std::to_string(n + 1) +
                           " of " + bp->name.data() + ", a scan gives " + std::to_string(want[n]);
            }
        }
        return "";
    }

    // Runs rounds of steps from seed until rounds are done or the clock
    // passes deadline; false when a check failed. With undocheck, each round
    // ends by undoing everything logged in the buffer it began in, which
    // must give back the text it began with.
    long checkedkeys = 0;   // keys read with the editor checked before them

    bool session(unsigned seed, int rounds, int steps,
                 std::chrono::steady_clock::time_point deadline, bool undocheck) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        reset_editor();
        files();
        start_editor();
        // Bindings and abbreviations made by an earlier seed go, so that a
        // seed runs alike on its own and in a long run.
        bindinit();
        ab_clean();
        tags_reset();
        EXPECT_EQ(getfile(seed % 2 == 0 ? "a.c" : "a.txt", TRUE), TRUE);
        if (HasFailure())
            return false;
        // The step key takes the first free slot of the binding table.
        std::size_t slot = 0;
        while (slot + 1 < keytab.size() && keytab[slot].kind != KB_EMPTY)
            ++slot;
        EXPECT_LT(slot + 1, keytab.size()) << "no free slot for the step key";
        if (slot + 1 >= keytab.size())
            return false;
        keytab[slot] = KeyBinding{static_cast<int16_t>(STEPKEY), KB_COMMAND, fncmatch("nop"), nullptr};
        for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (curbp->narrowtop != nullptr || curbp->narrowbottom != nullptr)
                widen(FALSE, 1);
            Buffer *bp = curbp;
            undo_zot(bp);
            const std::string start = text_of(bp);
            bool forgot = false;   // the log was emptied while the text differed
            std::string fault;
            std::string lastcmd;   // the command of the last step that had one
            const std::vector<Step> script = sessionkeys(rng, steps);
            rec.keys.clear();
            for (const Step &s : script)
                rec.keys.push_back(s.key);
            rec.next = 0;
            // A log cleared during the round (reading or inserting a file
            // does that) cannot give the start back; nor can one whose
            // buffer was in VIEW mode, where an undo refused by the buffer
            // still takes its record off the log, by design.
            zotwatch = bp;
            zotseen = false;
            undo_zot_hook = [](const Buffer *zotted) { zotseen = zotseen || zotted == zotwatch; };
            auto seecleared = [&] {
                forgot = forgot || zotseen || (listed(bp) && (bp->modes & MODE_VIEW) != 0);
            };
            rec.onkey = [&] {
                ++checkedkeys;
                if ((checkedkeys & 63) == 0 && std::chrono::steady_clock::now() >= deadline) {
                    rec.next = rec.keys.size();   // time is up
                    return;
                }
                // Yanks and macros repeated by counts can grow a buffer to
                // hundreds of thousands of lines, where every key then costs
                // a walk of them all: such a round ends there.
                if (totallines() > MAXSESSIONLINES) {
                    rec.next = rec.keys.size();
                    return;
                }
                if (fault.empty())
                    fault = highlight_fault();
                if (fault.empty()) {
                    fault = windows_fault();
                    if (!fault.empty()) {
                        char key[NKEYTEXT];
                        fault += " (after " + lastcmd + "; keys";
                        for (std::size_t k = rec.next > 6 ? rec.next - 6 : 0; k < rec.next; ++k)
                            fault += std::string(" ") + cmdstr(rec.keys[k], key);
                        fault += ")";
                    }
                }
                if (!fault.empty()) {
                    rec.next = rec.keys.size();   // end the script
                    return;
                }
                const Step &s = script[rec.next];
                restflag = s.restricted ? TRUE : FALSE;
                if (s.fn != nullptr) {
                    KeyBinding *kp = getbind(STEPKEY);
                    if (kp != nullptr)
                        kp->function = s.fn;
                    for (const char *name : unlogged)
                        forgot = forgot || s.fn == fncmatch(name);
                    for (const SessionCommand &c : session_commands)
                        if (fncmatch(c.name) == s.fn)
                            lastcmd = c.name;
                }
                seecleared();
            };
            while (rec.next < rec.keys.size())
                run_loop();
            rec.onkey = nullptr;
            restflag = FALSE;
            seecleared();
            undo_zot_hook = nullptr;
            EXPECT_EQ(fault, "") << "before key " << rec.next;
            if (!fault.empty())
                return false;
            EXPECT_EQ(curbp, curwp->buffer) << "between commands";
            if (!undocheck || forgot || !listed(bp))
                continue;
            // Undoing everything gives back the text of the round's start.
            if (curbp != bp && swbuffer(bp) != TRUE)
                continue;
            bp->modes &= ~MODE_VIEW;
            if (bp->narrowtop != nullptr || bp->narrowbottom != nullptr)
                widen(FALSE, 1);
            for (int n = 0; bp->undolist != nullptr && n < 1000000; ++n)
                undo_op();
            EXPECT_EQ(text_of(bp), start) << "undoing everything of buffer " << bp->name.data();
            if (text_of(bp) != start)
                return false;
            EXPECT_EQ(windows_fault(), "");
        }
        return true;
    }
};

TEST_F(SessionTest, EveryBuiltCommandIsInTheSessionTable) {
    std::set<std::string> table;
    for (const SessionCommand &c : session_commands) {
        EXPECT_NE(fncmatch(c.name), nullptr) << c.name;
        table.insert(c.name);
    }
    for (int i = 0; namval(i) != nullptr; ++i) {
        const char *name = namval(i);
        EXPECT_TRUE(table.count(name)) << name << " is not in the session table";
    }
}

// The hard limit of a run, kept by a thread of its own: the deadline is
// looked at only between keys, and a seed that never comes back to a key
// (a keyboard macro replaying itself, a loop that does not end) would hang
// the run. A seed that has run longer than its limit, or a run past its
// deadline by that much, ends the process with the seed printed.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    Watchdog(Clock::time_point deadline, std::chrono::seconds perseed)
        : deadline_(deadline), perseed_(perseed), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void seed(unsigned n) {
        std::lock_guard<std::mutex> hold(lock_);
        seed_ = n;
        since_ = Clock::now();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> hold(lock_);
        while (!wake_.wait_for(hold, std::chrono::milliseconds(200), [this] { return done_; })) {
            const auto now = Clock::now();
            if (seed_ == 0 || (now - since_ < perseed_ && now < deadline_ + perseed_))
                continue;
            const long ran = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - since_).count());
            std::fprintf(stderr,
                         "\nsession seed %u has run for %ld s, past its limit of %ld s "
                         "(VELMORA_SOAK_SEED_LIMIT) or the run's deadline: the run fails here. "
                         "VELMORA_SOAK_SEED=%u runs it again.\n",
                         seed_, ran, static_cast<long>(perseed_.count()), seed_);
            std::fflush(stderr);
            std::abort();
        }
    }

    const Clock::time_point deadline_;
    const std::chrono::seconds perseed_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    unsigned seed_ = 0;
    Clock::time_point since_{};
    std::thread thread_;   // last: starts once the rest is set
};

// Seeds 1 to 4 in make test; VELMORA_SOAK_SECONDS makes it a long run
// (make soak): new seeds until the time is up, from a random first seed
// that is printed, so that each run tries seeds not tried before. Each seed
// starts from a fresh editor, so one can be run again on its own:
// VELMORA_SOAK_SEED starts the run at that seed. Each seed has a hard limit
// of VELMORA_SOAK_SEED_LIMIT seconds (60 by default).
void sessions(SessionTest &t, bool undocheck, bool (SessionTest::*run)(unsigned, int, int,
                                                                       std::chrono::steady_clock::time_point,
                                                                       bool)) {
    const char *soak = std::getenv("VELMORA_SOAK_SECONDS");
    const long seconds = soak != nullptr ? std::atol(soak) : 0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(seconds > 0 ? seconds : 3600);
    const char *limit = std::getenv("VELMORA_SOAK_SEED_LIMIT");
    const long perseed = limit != nullptr && std::atol(limit) > 0 ? std::atol(limit) : 60;
    const char *first = std::getenv("VELMORA_SOAK_SEED");
    unsigned from = 1;
    if (first != nullptr && std::atol(first) > 0) {
        from = static_cast<unsigned>(std::atol(first));
    } else if (seconds > 0) {
        std::random_device entropy;
        from = 1 + entropy() % 2000000000u;
        std::fprintf(stderr, "soak: seeds from %u (VELMORA_SOAK_SEED=%u runs them again)\n", from, from);
    }
    const bool soaking = seconds > 0 || first != nullptr;
    const unsigned seeds = soaking ? 1000000u : 4u;
    Watchdog dog(deadline, std::chrono::seconds(perseed));
    for (unsigned seed = from; seed < from + seeds && std::chrono::steady_clock::now() < deadline; ++seed) {
        if (soaking)
            std::fprintf(stderr, "session seed %u\n", seed);
        dog.seed(seed);
        if (!(t.*run)(seed, 12, 250, deadline, undocheck)) {
            std::fprintf(stderr, "session seed %u failed: VELMORA_SOAK_SEED=%u runs it again\n", seed, seed);
            return;
        }
    }
}

TEST_F(SessionTest, LongRandomSessionsKeepTheEditorWhole) {
    sessions(*this, true, &SessionTest::session);
    EXPECT_GT(checkedkeys, 10000);
}

}  // namespace

