// The help file velmora.hlp at the top of the source tree: its list of
// commands and keys is what "describe-bindings" shows with the default
// bindings, and every key named in its guide runs the command named beside
// it. The "help" command's own search for the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/commands.h"
#include "display/display.h"
#include "headless.h"
#include "text/buffer.h"
#include "text/line.h"

using namespace headless;
namespace fs = std::filesystem;

namespace {

const fs::path helpfile = fs::path(__FILE__).parent_path().parent_path().parent_path() / "velmora.hlp";

// The heading above the generated list; a blank line follows it, and the
// list ends at the next blank line.
const std::string LISTHEAD = "ALL COMMANDS AND THEIR KEYS";

std::vector<std::string> file_lines() {
    std::ifstream in(helpfile);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::vector<std::string> words(const std::string &l) {
    std::istringstream in(l);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

class HelpFileTest : public EditorTest {
protected:
    // The command part of the binding list with the default bindings.
    std::vector<std::string> generated() {
        desbind(FALSE, 1);
        std::vector<std::string> out;
        const Buffer *bp = bfind("Binding list", FALSE, 0);
        if (bp == nullptr)
            return out;
        for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
            std::string l(lp->text(), static_cast<std::size_t>(lp->length));
            if (l.empty())
                break;   // the procedure buffers follow
            out.push_back(l);
        }
        return out;
    }
};

TEST_F(HelpFileTest, CommandListMatchesTheBindingTable) {
    const std::vector<std::string> lines = file_lines();
    ASSERT_FALSE(lines.empty()) << helpfile;
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != LISTHEAD)
        ++i;
    ASSERT_LT(i + 2, lines.size()) << "no \"" << LISTHEAD << "\" section";
    EXPECT_EQ(lines[i + 1], "");
    std::vector<std::string> list;
    for (i += 2; i < lines.size() && !lines[i].empty(); ++i)
        list.push_back(lines[i]);
    const std::vector<std::string> want = generated();
    ASSERT_GE(want.size(), 171u);
    if (list != want) {
        std::string text;
        for (const std::string &l : want)
            text += l + "\n";
        ADD_FAILURE() << "the list in velmora.hlp is stale; it should read:\n" << text;
    }
    // So every command name and every default key is in the file.
    for (int n = 0; namval(n) != nullptr; ++n) {
        const std::string name = namval(n);
        bool seen = false;
        for (const std::string &l : list)
            seen = seen || l.rfind(name, 0) == 0;
        EXPECT_TRUE(seen) << name;
    }
}

TEST_F(HelpFileTest, GuideKeysRunTheCommandsNamedBesideThem) {
    // A guide entry: two spaces, a key text, a command name, a description.
    // "M-X" stands for typing the name after execute-named-command.
    int entries = 0;
    std::vector<std::string> lines = file_lines();
    for (const std::string &l : lines) {
        if (l == LISTHEAD)
            break;
        if (l.size() < 3 || l[0] != ' ' || l[1] != ' ' || l[2] == ' ')
            continue;
        const std::vector<std::string> w = words(l);
        if (w.size() < 3 || fncmatch(w[1]) == nullptr)
            continue;
        SCOPED_TRACE(l);
        ++entries;
        if (w[0] == "M-X")
            continue;
        const KeyBinding *kp = getbind(stock(w[0].c_str()));
        ASSERT_NE(kp, nullptr);
        EXPECT_EQ(kp->kind, KB_COMMAND);
        EXPECT_EQ(kp->function, fncmatch(w[1]));
    }
    EXPECT_GT(entries, 100);
}

// HOME, PATH and the current directory point into a scratch tree meanwhile.
class HelpTest : public EditorTest {
protected:
    fs::path root, oldcwd;
    std::optional<std::string> oldhome, oldpath;
    void SetUp() override {
        EditorTest::SetUp();
        char tmpl[] = "/tmp/velmora-help-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directory(root / "home");
        fs::create_directory(root / "cwd");
        const char *h = std::getenv("HOME");
        const char *p = std::getenv("PATH");
        oldhome = h ? std::optional<std::string>(h) : std::nullopt;
        oldpath = p ? std::optional<std::string>(p) : std::nullopt;
        oldcwd = fs::current_path();
        fs::current_path(root / "cwd");
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("PATH", (root / "cwd").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(oldcwd);
        oldhome ? setenv("HOME", oldhome->c_str(), 1) : unsetenv("HOME");
        oldpath ? setenv("PATH", oldpath->c_str(), 1) : unsetenv("PATH");
        fs::remove_all(root);
        EditorTest::TearDown();
    }
};

TEST_F(HelpTest, HelpFileNotOnline) {
    // A help file in the home directory is not looked at.
    std::ofstream(root / "home" / "velmora.hlp") << "help\n";
    if (flook("velmora.hlp", FALSE) != nullptr)
        GTEST_SKIP() << "a help file is installed on this system";
    const Buffer *before = curbp;
    EXPECT_EQ(help(FALSE, 1), FALSE);
    EXPECT_STREQ(lastmesg.data(), "[Help file is not online]");
    EXPECT_EQ(curbp, before);
    EXPECT_EQ(bfind("velmora.hlp", FALSE, 0), nullptr);
}

TEST_F(HelpTest, HelpShowsTheFileInAViewBuffer) {
    fs::copy_file(helpfile, root / "cwd" / "velmora.hlp");
    Buffer *const before = curbp;
    ASSERT_EQ(help(FALSE, 1), TRUE);
    EXPECT_STREQ(curbp->name.data(), "velmora.hlp");
    EXPECT_TRUE(curbp->modes & MODE_VIEW);
    EXPECT_TRUE(curbp->flags & BUF_INVISIBLE);
    // The file was read, into a second window; the other still shows the
    // buffer that was current.
    EXPECT_NE(text_of(curbp).find("describe-bindings"), std::string::npos);
    ASSERT_NE(wheadp->next, nullptr);
    EXPECT_EQ((wheadp == curwp ? wheadp->next : wheadp)->buffer, before);
    // Asking again uses the buffer already there.
    ASSERT_EQ(help(FALSE, 1), TRUE);
    int count = 0;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        count += std::string(bp->name.data()).rfind("velmora.hlp", 0) == 0;
    EXPECT_EQ(count, 1);
}

}  // namespace
