// Random keys through the real command loop: whatever is typed, the editor
// must not crash, and every window must stay on its buffer's lines. Runs in
// a temporary directory with a temporary HOME, since random keys may save
// files under random names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "command/main.h"
#include "headless.h"
#include "text/buffer.h"

using namespace headless;

namespace {

class StressTest : public EditorTest {
protected:
    std::string dir;
    std::string oldcwd;
    std::string oldhome;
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
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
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

}  // namespace
