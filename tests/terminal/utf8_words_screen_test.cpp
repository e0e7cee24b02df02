// Words and search on a UTF-8 terminal (LANG=C.UTF-8): word motion stops
// on the letters of Greek, CJK and accented words with the cursor where the
// terminal draws them, the case commands change whole characters, searches
// fold letters of several bytes, and incremental search echoes and rubs out
// whole characters. In the C locale the same keys work on bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pty.h"

namespace {

using vpty::Terminal;

// c a f é, α β γ, 中 文, e + combining acute then t é, "end".
const std::string words =
    "caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81t\xc3\xa9 end\n"
    "second\n";

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class Utf8WordsScreenTest : public ::testing::Test {
protected:
    void start(bool utf8) {
        vpty::Options o;
        if (utf8)
            o.env = {"LANG=C.UTF-8"};
        o.files = {{"words.txt", words}};
        o.args = {"words.txt"};
        t = std::make_unique<Terminal>(o);
        ASSERT_TRUE(t->settle());
    }
    void TearDown() override {
        if (t)
            vpty::quit(*t);
    }
    void keys(const std::string &k) {
        t->send(k);
        ASSERT_TRUE(t->settle());
    }
    void expect_at(int row, int col, const char *what) {
        EXPECT_EQ(t->cursor_row(), row) << what;
        EXPECT_EQ(t->cursor_col(), col) << what;
    }
    std::unique_ptr<Terminal> t;
};

TEST_F(Utf8WordsScreenTest, WordMotionAndCaseOnWholeCharacters) {
    start(true);
    // Columns: café 0-3, αβγ 5-7, 中文 9-12, e+mark t é 14-16, end 18-20.
    const int starts[] = {5, 9, 14, 18};
    for (int col : starts) {
        keys("\x1b" "f");
        expect_at(0, col, "next-word");
    }
    keys("\x1b" "f");
    expect_at(1, 0, "next-word onto the next line");
    for (int i = 3; i >= 0; --i) {
        keys("\x1b" "b");
        expect_at(0, starts[i], "previous-word");
    }
    keys("\x1b" "b");
    expect_at(0, 0, "previous-word to the first word");
    // Upper case over café and αβγ; CJK has no case; capitalise e+mark té.
    keys("\x15" "2\x1b" "u");
    expect_at(0, 8, "after case-word-upper");
    keys("\x1b" "u\x1b" "c");
    expect_at(0, 17, "after case-word-capitalize");
    EXPECT_EQ(t->text(0), "CAF\xc3\x89 \xce\x91\xce\x92\xce\x93 \xe4\xb8\xad\xe6\x96\x87 "
                          "E\xcc\x81t\xc3\xa9 end");
    EXPECT_EQ(t->cell(0, 3), "\xc3\x89");
    EXPECT_EQ(t->cell(0, 14), "E\xcc\x81");
    EXPECT_EQ(t->width(0, 9), 2);
    // Lower case back from the start of the Greek word, then the whole
    // line's last word deleted and the file saved.
    keys("\x1b" "b\x1b" "b\x1b" "b\x1b" "l");
    expect_at(0, 8, "after case-word-lower");
    keys("\x1b" "f\x1b" "d");
    expect_at(0, 9, "after delete-next-word");
    keys("\x18\x13");
    EXPECT_EQ(read_file(t->home() + "/words.txt"),
              "CAF\xc3\x89 \xce\xb1\xce\xb2\xce\xb3 E\xcc\x81t\xc3\xa9 end\nsecond\n");
}

TEST_F(Utf8WordsScreenTest, SearchFoldsAndIncrementalSearchEchoesWholeCharacters) {
    start(true);
    // Search for the Greek word in capitals: found in small letters.
    // (The key after ESC tells it from the start of an escape sequence.)
    keys("\x13" "\xce\x91\xce\x92\xce\x93\x1b\x07");
    expect_at(0, 8, "after the search");
    // Incremental search: each character echoed whole after the prompt,
    // one rubbed out; the point follows in the text.
    keys("\x01\x18S");
    const int last = t->rows() - 1;
    const std::string prompt = "ISearch: [\xce\x91\xce\x92\xce\x93]<META>: ";
    EXPECT_EQ(t->text(last) + " ", prompt);
    keys("\xe6\x96\x87");
    expect_at(0, 13, "after 文");
    EXPECT_EQ(t->text(last), prompt + "\xe6\x96\x87");
    keys("\xe4\xb8\xad");   // "文中" is not there: the point stays
    expect_at(0, 13, "after 文中");
    EXPECT_EQ(t->text(last), prompt + "\xe6\x96\x87\xe4\xb8\xad");
    keys("\x7f");
    expect_at(0, 13, "after rubbing out 中");
    EXPECT_EQ(t->text(last), prompt + "\xe6\x96\x87");
    keys("\x7f\xce\xb2");
    expect_at(0, 7, "after β");
    keys("\x1b\x07");
    expect_at(0, 7, "after the incremental search");
}

// A combining mark typed first in a reply is drawn on the prompt's last
// cell: rubbing it out gives back no column, and the cell loses it.
TEST_F(Utf8WordsScreenTest, ALoneMarkInAReplyTakesNoColumn) {
    start(true);
    const int last = t->rows() - 1;
    keys("\x13");
    const int end = t->cursor_col();   // after "Search <META>: "
    keys("\xcc\x81" "x");
    EXPECT_EQ(t->cell(last, end - 1), " \xcc\x81");
    EXPECT_EQ(t->cursor_col(), end + 1);
    keys("\x7f\x7f");
    EXPECT_EQ(t->cursor_col(), end);
    EXPECT_EQ(t->cell(last, end - 1), " ");
    keys("q");
    EXPECT_EQ(t->cell(last, end), "q");
    EXPECT_EQ(t->cursor_col(), end + 1);
    // As the default of the next search, the mark sits on the "[".
    keys("\x7f\xcc\x81" "x\x1b\x07\x13");
    EXPECT_EQ(t->text(last), "Search [\xcc\x81x]<META>:");
    EXPECT_EQ(t->cursor_col(), end + 3);
    keys("\x07");
}

// The C locale: word motion over bytes of the 8-bit tables, as always.
TEST_F(Utf8WordsScreenTest, TheCLocaleMovesOverBytes) {
    start(false);
    keys("\x1b" "f");
    // c a f and the byte C3 (a letter of the 8-bit tables) are one word,
    // A9 is not a letter: the next word starts at the byte CE of alpha,
    // the seventh byte, one column each.
    EXPECT_EQ(t->cursor_col(), 6);
}

}  // namespace
