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
