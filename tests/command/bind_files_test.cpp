// The file search along HOME, the current directory, PATH and the system
// directories, and the startup file rules: ".cmd" added to plain names, and
// a default startup file that others could have planted is passed over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "command/bind.h"
#include "display/display.h"
#include "headless.h"
#include "macro/exec.h"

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
    make("cwd", ".velmorarc");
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
    make("cwd", ".velmorarc", 0644);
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

}  // namespace
