// When the terminal goes away or the editor is told to end, changed text is
// saved before the editor leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "pty.h"
#include "files.h"

namespace {

TEST(Gone, ChangedTextIsSavedOnTheWayOut) {
    struct Case {
        const char *what;
        int sig;   // 0: the terminal is closed
    };
    const Case cases[] = {
        {"termination", SIGTERM},
        {"hang-up signal", SIGHUP},
        {"terminal closed", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vpty::Terminal t;
        ASSERT_TRUE(t.settle());
        t.send("kept text");
        ASSERT_TRUE(t.settle());
        if (c.sig != 0)
            t.signal(c.sig);
        else
            t.hangup();
        ASSERT_TRUE(t.wait_exit());
        EXPECT_NE(t.exit_status(), 0);
        EXPECT_EQ(slurp(t.home() + "/velmora.save"), "kept text\n");
    }
}

TEST(Gone, ReadErrorSavesAndSaysSo) {
    vpty::Options o;
    const vpty::Plain r = vpty::run_lost_input(o, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("velmora.save"), std::string::npos);
    EXPECT_NE(r.out.find("** Horrible read error occured **\n"), std::string::npos);
}

}  // namespace
