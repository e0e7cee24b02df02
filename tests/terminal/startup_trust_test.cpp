// A startup file in the directory the editor starts in, as a cloned tree
// may carry one: its shell command must not run until the user has trusted
// the file with "trust-startup-file", which shows it first; then it runs at
// every start, until it changes. In the home directory it always runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "files.h"
#include "pty.h"

namespace fs = std::filesystem;

namespace {

const std::string rc = "shell-command \"touch ran\"\n";
const char *const untrusted = "[Startup file ./.velmorarc not trusted: M-x trust-startup-file to run it]";



// A home directory and a project directory of the test's own, removed
// afterwards; the editor runs in the project with HOME set to the home.
class StartupTrust : public ::testing::Test {
protected:
    fs::path home, project;
    std::unique_ptr<vpty::Terminal> t;

    static fs::path scratch() {
        char templ[] = "/tmp/velmora-trust-XXXXXX";
        const char *d = mkdtemp(templ);
        return d != nullptr ? fs::path(d) : fs::path();
    }
    void SetUp() override {
        home = scratch();
        project = scratch();
        ASSERT_FALSE(home.empty());
        ASSERT_FALSE(project.empty());
        std::ofstream(project / ".velmorarc") << rc;
        chmod((project / ".velmorarc").c_str(), 0644);
    }
    void TearDown() override {
        leave();
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::remove_all(project, ec);
    }
    // Starts the editor in dir with HOME at home.
    void start(const fs::path &dir) {
        vpty::Options o;
        o.env = {"HOME=" + home.string()};
        o.cwd = dir.string();
        t = std::make_unique<vpty::Terminal>(o);
        ASSERT_TRUE(t->settle());
    }
    void leave() {
        if (t)
            vpty::quit(*t);
        t.reset();
    }
    bool ran(const fs::path &dir) const { return fs::exists(dir / "ran"); }
    std::string message() const { return t->row(t->rows() - 1); }
};

TEST_F(StartupTrust, UntrustedIsSkippedTrustedRunsChangedIsSkippedAgain) {
    start(project);
    EXPECT_EQ(message(), untrusted) << t->screen();
    EXPECT_FALSE(ran(project));
    leave();

    // The command shows the file and asks; "n" leaves everything as it was.
    start(project);
    t->send("\x1bxtrust-startup-file\r");
    ASSERT_TRUE(t->settle());
    EXPECT_NE(t->screen().find("shell-command \"touch ran\""), std::string::npos) << t->screen();
    const std::string full = fs::canonical(project / ".velmorarc").string();
    EXPECT_EQ(message(), "Run " + full + " at every start [y/n]?") << t->screen();
    t->send("n");
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(message(), "[Not trusted]");
    EXPECT_FALSE(ran(project));
    EXPECT_FALSE(fs::exists(home / ".velmora-trusted"));
    EXPECT_EQ(t->screen().find("shell-command"), std::string::npos) << t->screen();

    // "y": noted with its path and hash, and run at once.
    t->send("\x1bxtrust-startup-file\ry");
    ASSERT_TRUE(t->settle());
    EXPECT_TRUE(ran(project));
    EXPECT_EQ(slurp(home / ".velmora-trusted"), fnvhex(rc) + " " + full + "\n");
    struct stat st {};
    ASSERT_EQ(stat((home / ".velmora-trusted").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    leave();

    // Trusted: it runs at the next start, and nothing is said.
    fs::remove(project / "ran");
    start(project);
    EXPECT_TRUE(ran(project));
    EXPECT_EQ(message().find("not trusted"), std::string::npos) << t->screen();
    leave();

    // Changed after it was trusted: passed over again.
    fs::remove(project / "ran");
    std::ofstream(project / ".velmorarc", std::ios::app) << "set $fillcol 40\n";
    start(project);
    EXPECT_EQ(message(), untrusted) << t->screen();
    EXPECT_FALSE(ran(project));
}

TEST_F(StartupTrust, TheMessageStaysWhenAFileIsNamed) {
    std::ofstream(project / "notes.txt") << "a\nb\n";
    vpty::Options o;
    o.env = {"HOME=" + home.string()};
    o.cwd = project.string();
    o.args = {"notes.txt"};
    t = std::make_unique<vpty::Terminal>(o);
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(message(), untrusted) << t->screen();
    EXPECT_FALSE(ran(project));
}

TEST_F(StartupTrust, InTheHomeDirectoryItRuns) {
    std::ofstream(home / ".velmorarc") << rc;
    chmod((home / ".velmorarc").c_str(), 0644);
    start(home);
    EXPECT_TRUE(ran(home));
    EXPECT_EQ(message().find("not trusted"), std::string::npos) << t->screen();
}

}  // namespace
