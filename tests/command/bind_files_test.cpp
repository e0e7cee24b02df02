// The file search along HOME, the current directory, PATH and the system
// directories, and the startup file rules: ".cmd" added to plain names, a
// default startup file that others could have planted is passed over, and
// one found where the user happens to be runs only once trusted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>

#include "command/bind.h"
#include "command/main.h"
#include "command/trust.h"
#include "display/display.h"
#include "headless.h"
#include "edit/word.h"
#include "files.h"
#include "macro/exec.h"
#include "text/buffer.h"

using namespace headless;
namespace fs = std::filesystem;

namespace {

const char *const UNSAFE = "[Startup file not run: unsafe owner or permissions]";

std::string msg() { return lastmesg.data(); }

std::string found(const char *p) { return p != nullptr ? p : "(none)"; }

// A scratch tree: home/, cwd/ (made the current directory), p1/, p2/.
// HOME, PATH and the current directory are put back afterwards.
class SearchTest : public EditorTest {
protected:
    fs::path root;
    std::optional<std::string> oldhome, oldpath;
    fs::path oldcwd;

    static std::optional<std::string> getvar(const char *name) {
        const char *v = std::getenv(name);
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    static void putvar(const char *name, const std::optional<std::string> &v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }

    void SetUp() override {
        EditorTest::SetUp();
        char tmpl[] = "/tmp/velmora-search-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char *d : {"home", "cwd", "p1", "p2"})
            fs::create_directory(root / d);
        oldhome = getvar("HOME");
        oldpath = getvar("PATH");
        oldcwd = fs::current_path();
        fs::current_path(root / "cwd");
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("PATH", (root / "p1").string().append(":").append((root / "p2").string()).c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(oldcwd);
        putvar("HOME", oldhome);
        putvar("PATH", oldpath);
        fs::remove_all(root);
        EditorTest::TearDown();
    }
    // Creates dir/name with the given mode; returns its path.
    std::string make(const char *dir, const char *name, mode_t mode = 0644,
                     const char *text = "no-such-command\n") {
        const fs::path p = root / dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        chmod(p.c_str(), mode);
        return p.string();
    }
    std::string in(const char *dir, const char *name) { return (root / dir / name).string(); }
    // Puts a file on the trust list as the editor's command would.
    static void trust(const std::string &path) {
        uint64_t h = 0;
        ASSERT_EQ(filehash(path.c_str(), h), TRUE) << path;
        ASSERT_EQ(addtrust(path.c_str(), h), TRUE) << path;
    }
};

TEST_F(SearchTest, SearchOrder) {
    // Each step adds the file in one more place; the search finds the first.
    EXPECT_EQ(found(flook("f", TRUE)), "(none)");
    make("p2", "f");
    EXPECT_EQ(found(flook("f", TRUE)), in("p2", "f"));
    make("p1", "f");
    EXPECT_EQ(found(flook("f", TRUE)), in("p1", "f"));
    make("cwd", "f");
    EXPECT_EQ(found(flook("f", TRUE)), "f");
    make("home", "f");
    EXPECT_EQ(found(flook("f", TRUE)), in("home", "f"));
    EXPECT_EQ(found(flook("f", FALSE)), "f");   // the home directory is skipped
}

TEST_F(SearchTest, PathElements) {
    make("p2", "f");
    struct Case {
        std::string path;
        std::string result;
    };
    const Case cases[] = {
        {(root / "p2/").string(), in("p2", "f")},   // no second "/"
        {(root / "p1").string() + "::" + (root / "p2").string(), in("p2", "f")},
        {":" + (root / "nosuch").string() + ":" + (root / "p2").string(), in("p2", "f")},
        {(root / "p1").string(), "(none)"},
        {"", "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(found(flook("f", TRUE)), c.result);
    }
    unsetenv("PATH");
    unsetenv("HOME");
    EXPECT_EQ(found(flook("f", TRUE)), "(none)");
    make("cwd", "f");
    EXPECT_EQ(found(flook("f", TRUE)), "f");
}

TEST_F(SearchTest, NamesWithASeparatorAreTriedAsTheyStand) {
    make("home", "sub/f");
    make("p1", "sub/f");
    EXPECT_EQ(found(flook("sub/f", TRUE)), "(none)");
    make("cwd", "sub/f");
    EXPECT_EQ(found(flook("sub/f", TRUE)), "sub/f");
    const std::string abs = in("p2", "g");
    EXPECT_EQ(found(flook(abs.c_str(), TRUE)), "(none)");
    make("p2", "g");
    EXPECT_EQ(found(flook(abs.c_str(), TRUE)), abs);
    make("home", "a:b");
    EXPECT_EQ(found(flook("a:b", TRUE)), "(none)");
    make("home", "a\\b");
    EXPECT_EQ(found(flook("a\\b", TRUE)), "(none)");
}

TEST_F(SearchTest, DirectoriesAndOverlongPathsAreNotFiles) {
    fs::create_directory(root / "cwd" / "f");
    make("p2", "f");
    EXPECT_EQ(found(flook("f", TRUE)), in("p2", "f"));
    // A HOME too long to build a path with is skipped, not cut.
    setenv("HOME", std::string(NFILEN + 10, 'h').c_str(), 1);
    EXPECT_EQ(found(flook("f", TRUE)), in("p2", "f"));
}

// ---- Startup files ----

TEST_F(SearchTest, CmdIsAddedToNamesWithoutADot) {
    make("p1", "mine.cmd");
    make("p1", "other");
    make("p1", "v.1");
    EXPECT_EQ(found(startlook("mine")), in("p1", "mine.cmd"));
    EXPECT_EQ(found(startlook("other")), "(none)");
    EXPECT_EQ(found(startlook("v.1")), in("p1", "v.1"));
    // The longest name, 127 characters, still gets its ".cmd".
    const std::string longest(127, 'x');
    make("p1", (longest + ".cmd").c_str());
    EXPECT_EQ(found(startlook(longest.c_str())), in("p1", (longest + ".cmd").c_str()));
    make("p1", std::string(128, 'x').append(".cmd").c_str());
    EXPECT_EQ(found(startlook(std::string(128, 'x').c_str())), "(none)");
    EXPECT_EQ(found(startlook(std::string(1280, 'x').c_str())), "(none)");
    trust(make("cwd", ".velmorarc"));
    EXPECT_EQ(found(startlook("")), ".velmorarc");
}

TEST_F(SearchTest, UnsafeDefaultStartupFileIsPassedOver) {
    struct Case {
        const char *dir;
        mode_t mode;
        bool other_owner;
        bool runs;
    };
    const Case cases[] = {
        {"cwd", 0644, false, true},
        {"cwd", 0600, false, true},
        {"cwd", 0664, false, false},   // group may write
        {"cwd", 0646, false, false},   // others may write
        {"cwd", 0666, false, false},
        {"cwd", 0644, true, false},    // someone else's file
        {"p1", 0644, false, true},
        {"p1", 0620, false, false},
        {"p1", 0644, true, false},
        {"home", 0666, false, true},   // the home directory is the user's own
        {"home", 0644, true, true},
    };
    const bool root_user = geteuid() == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + std::to_string(c.mode) + (c.other_owner ? " other" : ""));
        if (c.other_owner && !root_user)
            continue;   // only root can give a file away
        const std::string path = make(c.dir, ".velmorarc", c.mode);
        if (std::string(c.dir) == "cwd")
            trust(path);   // trusted or not, an unsafe file is not run
        if (c.other_owner) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        lastmesg.fill('\0');
        const std::string expect = std::string(c.dir) == "cwd" ? ".velmorarc" : path;
        EXPECT_EQ(found(startlook("")), c.runs ? expect : "(none)");
        EXPECT_EQ(msg(), c.runs ? "" : UNSAFE);
        // Named explicitly, the same file is found whatever its owner.
        EXPECT_EQ(found(flook(".velmorarc", TRUE)), expect);
        fs::remove(path);
    }
}

TEST_F(SearchTest, SearchGoesOnPastAnUnsafeFile) {
    make("cwd", ".velmorarc", 0666);
    make("p1", ".velmorarc", 0646);
    const std::string safe = make("p2", ".velmorarc", 0644);
    EXPECT_EQ(found(startlook("")), safe);
    EXPECT_EQ(msg(), UNSAFE);
}

TEST_F(SearchTest, StartupRunsOnlyWhatItFinds) {
    // Nothing found: success, nothing run, nothing said.
    lastmesg.fill('\0');
    const int beeps = rec.beeps;
    EXPECT_EQ(startup(""), TRUE);
    EXPECT_EQ(startup("nosuch"), TRUE);
    EXPECT_EQ(rec.beeps, beeps);
    EXPECT_EQ(msg(), "");

    // A found file is run: its first line names no command, so it fails.
    trust(make("cwd", ".velmorarc", 0644));
    EXPECT_EQ(startup(""), FALSE);
    make("cwd", "job.cmd", 0666);
    EXPECT_EQ(startup("job"), FALSE);   // "@" files are run as named

    // An unsafe default file is not run.
    chmod(".velmorarc", 0666);
    lastmesg.fill('\0');
    EXPECT_EQ(startup(""), TRUE);
    EXPECT_EQ(msg(), UNSAFE);

    EXPECT_EQ(startup(std::string(128, 'x').c_str()), FALSE);
    EXPECT_EQ(msg(), "%File name too long");
}

// ---- Trusted startup files ----

const char *const UNTRUSTED = "[Startup file ./.velmorarc not trusted: M-x trust-startup-file to run it]";



TEST_F(SearchTest, TrustHashIsFnv1a) {
    // Known values of the published function.
    EXPECT_EQ(fnv1a(FNV_START, "", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a(FNV_START, "a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnvhex("a"), "af63dc4c8601ec8c");
    const std::string text(10000, 'x');   // more than one read
    const std::string path = make("cwd", "big", 0644, text.c_str());
    uint64_t h = 0;
    ASSERT_EQ(filehash(path.c_str(), h), TRUE);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(hex, fnvhex(text));
    // Nothing but a plain file is read, and a FIFO does not block.
    ASSERT_EQ(mkfifo((root / "cwd" / "fifo").c_str(), 0600), 0);
    h = 7;
    EXPECT_EQ(filehash((root / "cwd" / "fifo").c_str(), h), FALSE);
    EXPECT_EQ(filehash((root / "cwd").c_str(), h), FALSE);
    EXPECT_EQ(filehash((root / "cwd" / "nosuch").c_str(), h), FALSE);
    EXPECT_EQ(h, 7u);
}

TEST_F(SearchTest, UntrustedStartupFileInTheCurrentDirectoryIsPassedOver) {
    const std::string text = "set $fillcol 33\n";
    const std::string path = make("cwd", ".velmorarc", 0644, text.c_str());
    const fs::path list = root / "home" / ".velmora-trusted";
    const std::string full = fs::canonical(path).string();
    struct Case {
        const char *what;
        std::string list;    // the trust list before the search ("-": none)
        mode_t mode;
        bool runs;
    };
    const Case cases[] = {
        {"no list", "-", 0600, false},
        {"empty list", "", 0600, false},
        {"trusted", fnvhex(text) + " " + full + "\n", 0600, true},
        {"among others", "0123456789abcdef /x\n" + fnvhex(text) + " " + full + "\nbad line\n", 0600, true},
        {"changed since", fnvhex(text + "!") + " " + full + "\n", 0600, false},
        {"another path", fnvhex(text) + " " + full + "x\n", 0600, false},
        {"no line end", fnvhex(text) + " " + full, 0600, false},
        {"list others may read", fnvhex(text) + " " + full + "\n", 0644, true},
        {"list others may write", fnvhex(text) + " " + full + "\n", 0666, false},
        {"list its group may write", fnvhex(text) + " " + full + "\n", 0620, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(list);
        if (c.list != "-") {
            std::ofstream(list) << c.list;
            chmod(list.c_str(), c.mode);
        }
        lastmesg.fill('\0');
        startnote = FALSE;
        EXPECT_EQ(found(startlook("")), c.runs ? ".velmorarc" : "(none)");
        EXPECT_EQ(msg(), c.runs ? "" : UNTRUSTED);
        EXPECT_EQ(startnote, c.runs ? FALSE : TRUE);
        // Named, the same file runs as it always did.
        EXPECT_EQ(found(startlook("./.velmorarc")), "./.velmorarc");
    }
    EXPECT_LE(std::strlen(UNTRUSTED), 79u);   // one line of an 80-column terminal
    if (geteuid() == 0) {   // a list that belongs to someone else is not believed
        std::ofstream(list) << fnvhex(text) + " " + full + "\n";
        chmod(list.c_str(), 0600);
        ASSERT_EQ(chown(list.c_str(), 65534, 65534), 0);
        EXPECT_EQ(found(startlook("")), "(none)");
    }
}

TEST_F(SearchTest, TrustIsNeededWhereverTheUserHappensToBe) {
    const std::string text = "set $fillcol 33\n";
    // A relative PATH element is the current directory too; an absolute
    // one is a place of its own and keeps the owner rule alone.
    make("cwd", "sub/.velmorarc", 0644, text.c_str());
    setenv("PATH", "sub", 1);
    lastmesg.fill('\0');
    EXPECT_EQ(found(startlook("")), "(none)");
    EXPECT_EQ(msg(), "[Startup file sub/.velmorarc not trusted: M-x trust-startup-file to run it]");
    setenv("PATH", (root / "cwd" / "sub").c_str(), 1);
    EXPECT_EQ(found(startlook("")), in("cwd", "sub/.velmorarc"));
    // The current directory is the home directory: the file runs.
    make("cwd", ".velmorarc", 0644, text.c_str());
    setenv("HOME", (root / "cwd").c_str(), 1);
    EXPECT_EQ(found(startlook("")), in("cwd", ".velmorarc"));
    // HOME unset: the current directory is the home only if the password
    // database says so; here it is not.
    unsetenv("HOME");
    EXPECT_EQ(found(startlook("")), in("cwd", "sub/.velmorarc"));   // the PATH one, absolute
}

TEST_F(SearchTest, AddingToTheTrustListKeepsItPrivateAndWhole) {
    const std::string a = make("cwd", ".velmorarc", 0644, "one\n");
    const std::string b = make("p1", "other", 0644, "two\n");
    const fs::path list = root / "home" / ".velmora-trusted";
    ASSERT_EQ(addtrust(a.c_str(), 0x1111), TRUE);
    ASSERT_EQ(addtrust(b.c_str(), 0x2222), TRUE);
    ASSERT_EQ(addtrust(a.c_str(), 0xabcdef0123456789ull), TRUE);   // in place of the first
    const std::string fa = fs::canonical(a).string();
    const std::string fb = fs::canonical(b).string();
    EXPECT_EQ(slurp(list), "0000000000002222 " + fb + "\nabcdef0123456789 " + fa + "\n");
    struct stat st {};
    ASSERT_EQ(stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto &e : fs::directory_iterator(root / "home")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A list others could write is not kept: the new one holds ours only.
    chmod(list.c_str(), 0666);
    ASSERT_EQ(addtrust(b.c_str(), 0x3333), TRUE);
    EXPECT_EQ(slurp(list), "0000000000003333 " + fb + "\n");
    ASSERT_EQ(stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A file that is not there, and a home directory that cannot be written.
    lastmesg.fill('\0');
    EXPECT_EQ(addtrust(in("cwd", "nosuch").c_str(), 1), FALSE);
    EXPECT_NE(msg().find("%Cannot find"), std::string::npos) << msg();
    setenv("HOME", in("cwd", "nosuchdir").c_str(), 1);
    lastmesg.fill('\0');
    EXPECT_EQ(addtrust(a.c_str(), 1), FALSE);
    EXPECT_NE(msg().find("%Cannot write the trust list"), std::string::npos) << msg();
}

TEST_F(SearchTest, TrustStartupFileShowsAsksAndRecords) {
    const fs::path list = root / "home" / ".velmora-trusted";
    const std::string text = "set $fillcol 33\n";
    untrusted_seen("");   // none passed over: the one in the current directory
    struct Case {
        const char *what;
        const char *keys;
        bool change;     // the file changes while it is shown
        int status;
        const char *message;
        bool recorded;
    };
    const Case cases[] = {
        {"no", "n", false, FALSE, "[Not trusted]", false},
        {"aborted", "\x07", false, ABORT, "", false},
        {"changed while shown", "y", true, FALSE, "%./.velmorarc changed while it was shown", false},
        {"yes", "y", false, TRUE, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(list);
        fillcol = 72;
        const std::string path = make("cwd", ".velmorarc", 0644, text.c_str());
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        // What the window shows when the answer is read.
        std::string shown;
        rec.onkey = [&] {
            shown = curbp->name.data();
            if (c.change)
                std::ofstream(path, std::ios::app) << "shell-command \"rm -rf ~\"\n";
        };
        lastmesg.fill('\0');
        Buffer *before = curbp;
        EXPECT_EQ(trustrc(FALSE, 1), c.status) << msg();
        rec.onkey = nullptr;
        EXPECT_EQ(shown, ".velmorarc");
        EXPECT_EQ(curbp, before);   // the window shows its buffer again
        if (c.message[0] != '\0') {
            EXPECT_EQ(msg(), c.message);
        }
        EXPECT_EQ(fs::exists(list), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(slurp(list), fnvhex(text) + " " + fs::canonical(path).string() + "\n");
        }
        EXPECT_EQ(fillcol, c.recorded ? 33 : 72);   // run only when trusted
        EXPECT_EQ(bfind(".velmorarc", FALSE, 0), nullptr);   // nothing left behind
    }
    // Nothing to trust, and restricted mode.
    fs::remove(root / "cwd" / ".velmorarc");
    EXPECT_EQ(trustrc(FALSE, 1), FALSE);
    EXPECT_EQ(msg(), "%No startup file ./.velmorarc");
    make("cwd", ".velmorarc", 0644, text.c_str());
    restflag = TRUE;
    EXPECT_EQ(trustrc(FALSE, 1), FALSE);
    restflag = FALSE;
    EXPECT_EQ(msg(), "[That command is RESTRICTED]");
}

}  // namespace
