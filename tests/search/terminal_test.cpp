// Searching on a real terminal: the built editor in a pseudo-terminal, its
// screen read back. A search moves the cursor to the match and shows the
// pattern as the next prompt's default; query-replace shows its question on
// the message line and answers single keys; incremental search echoes what
// is typed; "-s" on the command line finds the text in the first file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty.h"

namespace {

constexpr const char *notes = "alpha\nbeta gamma\nbeta\n";

vpty::Options on_notes(std::vector<std::string> args = {"notes.txt"}) {
    vpty::Options o;
    o.files = {{"notes.txt", notes}};
    o.args = std::move(args);
    return o;
}

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

// Leaves the editor; a changed buffer is left without saving.
void leave(vpty::Terminal &t, bool changed) {
    t.send("\x18\x03");
    if (changed) {
        ASSERT_TRUE(t.settle());
        t.send("y");
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(SearchTerminal, SearchThenQueryReplace) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    // A key right after the ESC that ends the pattern lets the ESC go at
    // once instead of after the escape-sequence timeout.
    t.send("\x13gamma\x1b\x07");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 10);
    t.send("\x13");   // the next prompt offers the same pattern
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "Search [gamma]<META>:");
    t.send("\x07");
    ASSERT_TRUE(t.settle());

    t.send("\x1b<\x1b\x12" "beta\x1b" "BETA\x1b");
    ASSERT_TRUE(t.wait_for([&] { return message(t) == "Replace 'beta' with 'BETA'?"; }, 5000))
        << message(t);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 0);
    t.send("y");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "BETA gamma");
    EXPECT_EQ(t.cursor_row(), 2);   // asking about the next one
    t.send("n");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "1 substitutions");
    EXPECT_EQ(t.row(2), "beta");
    leave(t, true);
}

// A replace is one undo step, whatever the number of matches, and the undo
// list shows it as one line.
TEST(SearchTerminal, AReplaceIsUndoneInOneStepAndListedAsOne) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    // The forward-character after the last ESC lets the ESC go at once.
    t.send("\x1bR" "beta\x1b" "BETA\x1b\x06");
    ASSERT_TRUE(t.wait_for([&] { return t.row(1) == "BETA gamma" && t.row(2) == "BETA"; }, 5000))
        << t.row(1) << "|" << t.row(2) << "|" << message(t);
    t.send("\x1f");
    ASSERT_TRUE(t.wait_for([&] { return t.row(1) == "beta gamma" && t.row(2) == "beta"; }, 5000))
        << t.row(1) << "|" << t.row(2);
    EXPECT_EQ(t.row(0), "alpha");
    // Again, and listed.
    t.send("\x1b<\x1bR" "a\x1b" "A\x1b\x06");
    ASSERT_TRUE(t.wait_for([&] { return t.row(0) == "AlphA"; }, 5000)) << t.row(0);
    t.send("\x18U");
    bool listed = false;
    ASSERT_TRUE(t.wait_for([&] {
        for (int r = 0; r < t.rows() && !listed; ++r)
            listed = t.row(r).find("6   REPL  \"a\"") != std::string::npos;
        return listed;
    }, 5000));
    leave(t, true);
}

TEST(SearchTerminal, IncrementalSearchEchoesAndFollows) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("\x18Sbe");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "ISearch: <META>: be");
    EXPECT_EQ(t.cursor_row(), 1);   // the point follows, shown on the text
    EXPECT_EQ(t.cursor_col(), 2);
    t.send("ta g");
    ASSERT_TRUE(t.settle());
    t.send("\x1b\x06");   // the search ends, then forward-character runs
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 7);
    leave(t, false);
}

TEST(SearchTerminal, StartupOptionFindsTheText) {
    vpty::Terminal t(on_notes({"-sgamma", "notes.txt"}));
    ASSERT_TRUE(t.settle()) << t.screen();
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 10);
    leave(t, false);
}

}  // namespace
