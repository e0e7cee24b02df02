// File cases on a real terminal where the screen matters: names refused on
// the command line stay in view after the first screen, and a quick exit
// whose save fails leaves every row of the screen where it belongs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pty.h"

namespace {

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

TEST(FileCases, CommandLineRefusalsAreShownAfterTheFirstScreen) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        const char *message;
        const char *top;   // the first row of the first screen
    };
    const std::string huge(5000, 'n');
    const Case cases[] = {
        {"name too long, alone", {huge}, "%File name too long", ""},
        {"name too long after a file", {"notes.txt", huge}, "%File name too long", "alpha"},
        {"a directory", {"."}, "%Cannot edit a directory: .", ""},
        {"a name ending in a slash", {"notes.txt", "sub/"}, "%Cannot edit a directory: sub/",
         "alpha"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vpty::Options o;
        o.files = {{"notes.txt", "alpha\nbeta\n"}};
        o.args = c.args;
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t), c.message);
        EXPECT_EQ(t.row(0), c.top);
        EXPECT_EQ(t.row(t.rows() - 2).substr(0, 12), "==== Velmora");
        t.send("\x18\x03");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_status(), 0);
    }
}

// quick-exit keeps its "[Saving ...]" report in view above the message line
// while the save runs; when the save fails the editor stays, and every row
// is right again without a redraw being asked for. The file is named into a
// missing directory only after reading: reading it there would fail to lock
// it and show it in VIEW mode.
TEST(FileCases, FailedQuickExitLeavesTheScreenIntact) {
    vpty::Options o;
    o.args = {"draft.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[New file]");
    t.send("\x18nmissing/dir/draft.txt\r");   // change-file-name
    t.send("first line\rsecond line");
    ASSERT_TRUE(t.settle());
    const std::string mode = t.row(t.rows() - 2);
    ASSERT_EQ(mode.substr(0, 12), "=*== Velmora");
    t.send("\x1bz");   // quick-exit
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(t.row(0), "first line");
    EXPECT_EQ(t.row(1), "second line");
    for (int r = 2; r < t.rows() - 2; ++r)
        EXPECT_EQ(t.row(r), "") << "row " << r;
    EXPECT_EQ(t.row(t.rows() - 2), mode);
    EXPECT_EQ(message(t), "Cannot open file for writing");
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 11);
    // The report was shown above the message line, never scrolled.
    EXPECT_NE(t.output().find("[Saving missing/dir/draft.txt]"), std::string::npos);
    EXPECT_EQ(t.output().find("]\n"), std::string::npos);
    // Typing goes on where it was.
    t.send("!");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "second line!");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
}

// Another program rewrites the file while it is edited: quick-exit's save
// asks, with its "[Saving ...]" report still in view on the row above the
// question; declining keeps the editor, the other program's text and a
// screen whose every row is back in place.
TEST(FileCases, QuickExitAsksAboutAFileChangedOnDisk) {
    vpty::Options o;
    o.files = {{"notes.txt", "alpha\nbeta\n"}};
    o.args = {"notes.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("X");
    ASSERT_TRUE(t.settle());
    const std::string mode = t.row(t.rows() - 2);
    const std::string file = t.home() + "/notes.txt";
    std::ofstream(file, std::ios::trunc) << "written by another program\n";
    t.send("\x1bz");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.rows() - 2), "[Saving notes.txt]");
    EXPECT_EQ(message(t), "File changed on disk since it was read..write anyway [y/n]?");
    EXPECT_EQ(t.row(0), "Xalpha");
    t.send("n");
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(message(t), "[Aborted]");
    EXPECT_EQ(t.row(t.rows() - 2), mode);
    EXPECT_EQ(t.row(0), "Xalpha");
    EXPECT_EQ(t.row(1), "beta");
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "written by another program");
    // Asked again and told yes, the save goes through and the editor ends.
    t.send("\x1bzy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    std::ifstream again(file);
    std::getline(again, first);
    EXPECT_EQ(first, "Xalpha");
}

}  // namespace
