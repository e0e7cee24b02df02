// The command line users expect from the built program: --help and
// --version answered on standard output before any terminal is opened,
// unknown long options refused, and a manual page that names every option
// of the usage and that the install puts in share/man/man1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pty.h"
#include "files.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();

vpty::Plain run(std::vector<std::string> args, bool unset_term = false) {
    vpty::Options o;
    o.args = std::move(args);
    o.unset_term = unset_term;
    return vpty::run_plain(o);
}

// The options of the usage: the first column of each line after the first,
// "+n, -gn" giving two.
std::vector<std::string> usage_options(const std::string &usage) {
    std::vector<std::string> opts;
    std::istringstream in(usage);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::size_t end = line.find("  ", 2);
        std::string col = line.substr(2, end - 2);
        for (std::size_t comma; (comma = col.find(", ")) != std::string::npos; col.erase(0, comma + 2))
            opts.push_back(col.substr(0, comma));
        opts.push_back(col);
    }
    return opts;
}

// The manual page as it reads: font changes dropped, "\-" a minus.
std::string man_text() {
    std::string s = std::regex_replace(slurp(source / "velmora.1"), std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(s, std::regex(R"(\\-)"), "-");
}

TEST(CommandLine, HelpVersionAndUnknownLongOptions) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        bool unset_term;
        int status;
        std::string out;   // the whole output, or its first line for --help
    };
    const Case cases[] = {
        {"version", {"--version"}, false, 0, "Velmora 1.0\n"},
        {"version, no terminal type", {"--version"}, true, 0, "Velmora 1.0\n"},
        {"help after a file name", {"notes.txt", "--help"}, false, 0, "usage: velmora [option ...] [file ...]"},
        {"help, no terminal type", {"--help"}, true, 0, "usage: velmora [option ...] [file ...]"},
        {"unknown long option", {"--colour"}, false, 2,
         "velmora: unknown option --colour (velmora --help lists the options)\n"},
        {"an unknown option that sets the title", {"--\x1b]2;x\a\x9b"}, false, 2,
         "velmora: unknown option --^[]2;x^G\\x9B (velmora --help lists the options)\n"},
        {"a variable's value is no option", {"-i%x", "--help", "--version"}, true, 0, "Velmora 1.0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const vpty::Plain p = run(c.args, c.unset_term);
        EXPECT_EQ(p.status, c.status);
        const bool help = c.args.back() == "--help";
        EXPECT_EQ(help ? p.out.substr(0, p.out.find('\n')) : p.out, c.out);
        EXPECT_EQ(p.out.find('\x1b'), std::string::npos);
    }
    // One line per option, each with its meaning.
    const vpty::Plain p = run({"--help"});
    const std::vector<std::string> opts = usage_options(p.out);
    for (const char *o : {"+n", "-gn", "-pn", "-spattern", "-v", "-c", "-kkey", "-iname value", "-r",
                          "-e", "@file", "--help", "--version"})
        EXPECT_NE(std::find(opts.begin(), opts.end(), o), opts.end()) << o;
    std::istringstream lines(p.out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_GT(line.size(), 18u) << line;
}

// On a real terminal the answer comes without the terminal ever being set
// up: nothing but the text is written.
TEST(CommandLine, VersionOnATerminalWritesOnlyTheVersion) {
    vpty::Options o;
    o.args = {"--version"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(t.output(), "Velmora 1.0\r\n");
    EXPECT_TRUE(t.modes().c_lflag & ICANON);
}

TEST(CommandLine, TheManualPageNamesEveryOptionOfTheUsage) {
    const std::string man = man_text();
    ASSERT_FALSE(man.empty());
    const std::size_t options = man.find(".SH OPTIONS");
    const std::size_t next = man.find(".SH", options + 1);
    ASSERT_NE(options, std::string::npos);
    const std::string section = man.substr(options, next - options);
    const std::vector<std::string> opts = usage_options(run({"--help"}).out);
    ASSERT_GE(opts.size(), 13u);
    for (const std::string &o : opts)
        EXPECT_NE(section.find(o), std::string::npos) << o << " is not in the manual page";
    for (const char *part : {".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH EMERGENCY SAVE", ".SS Safety rule",
                             ".velmorarc", "TMPDIR"})
        EXPECT_NE(man.find(part), std::string::npos) << part;
}

// The install step puts the page in PREFIX/share/man/man1.
TEST(CommandLine, InstallPutsTheManualPageInShareMan) {
    const fs::path build = fs::path(VELMORA_BINARY).parent_path();
    char tmpl[] = "/tmp/velmora-install-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string prefix = tmpl;
    const std::string cmd = "cmake --install '" + build.string() + "' --prefix '" + prefix + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 127) {
        fs::remove_all(prefix);
        GTEST_SKIP() << "cmake is not on the PATH";
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(slurp(fs::path(prefix) / "share/man/man1/velmora.1"), slurp(source / "velmora.1"));
    EXPECT_TRUE(fs::exists(fs::path(prefix) / "bin/velmora"));
    fs::remove_all(prefix);
}

}  // namespace
