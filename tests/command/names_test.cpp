// The command-name table: byte order, lookup, one real command behind every
// name, and every command run once on a fresh editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "command/bind.h"
#include "command/main.h"
#include "display/display.h"
#include "headless.h"

using namespace headless;
namespace fs = std::filesystem;

namespace {

// The names that are another name of the same command.
const std::map<std::string, std::string> aliases = {
    {"print", "write-message"},
    {"run", "execute-procedure"},
    {"source", "execute-file"},
};

class NamesTest : public EditorTest {};

TEST_F(NamesTest, EveryNameIsFoundAndRunsItsOwnCommand) {
    int count = 0;
    std::map<CmdFn, std::string> owner;
    for (int i = 0; namval(i) != nullptr; ++i) {
        const std::string name = namval(i);
        SCOPED_TRACE(name);
        if (i > 0) {
            EXPECT_LT(std::string(namval(i - 1)), name);
        }
        const CmdFn fn = fncmatch(name);
        ASSERT_NE(fn, nullptr);
        const auto alias = aliases.find(name);
        if (alias != aliases.end()) {
            EXPECT_EQ(fn, fncmatch(alias->second));
        } else {
            const auto [it, fresh] = owner.emplace(fn, name);
            EXPECT_TRUE(fresh) << "shares its function with " << it->second;
        }
        ++count;
    }
    EXPECT_EQ(count, 173);   // the designed 171, "trust-startup-file" and "define-language"
    EXPECT_EQ(fncmatch("forward-characte"), nullptr);
    EXPECT_EQ(fncmatch("Forward-character"), nullptr);
    EXPECT_EQ(fncmatch(""), nullptr);
}

// Every command, run once with no argument on a fresh editor in a scratch
// directory (restricted, so that no shell runs), answers any prompt with the
// abort key: it returns a status, leaves every window valid and does not
// crash.
TEST(NamesRunTest, EveryCommandRunsOnAFreshEditor) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-names-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    for (int i = 0; namval(i) != nullptr; ++i) {
        const std::string name = namval(i);
        SCOPED_TRACE(name);
        start_editor();
        restflag = TRUE;
        set_text("one two\nthree four\n");
        const int status = fncmatch(name)(FALSE, 1);
        EXPECT_TRUE(status == TRUE || status == FALSE || status == ABORT) << status;
        expect_windows_consistent();
        restflag = FALSE;
        reset_editor();
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

}  // namespace
