// UTF-8 text on a UTF-8 terminal (LANG=C.UTF-8): a file of Latin, Greek,
// CJK, combining marks, an emoji and bytes of no character is drawn cell
// for cell as the terminal decodes it, the cursor is where the terminal
// draws the point after every motion, edits round-trip byte for byte, long
// lines of wide characters scroll sideways without splitting one, and the
// message and mode lines count columns. The same file in the C locale
// works byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pty.h"

namespace {

using vpty::Terminal;

// c a f é, α β γ, 中 文, e + combining acute, an emoji, the byte FF, "!".
const std::string mixed =
    "caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x98\x80 \xff!\n"
    "second\n";

vpty::Options utf8_options(std::vector<std::pair<std::string, std::string>> files,
                           std::vector<std::string> args) {
    vpty::Options o;
    o.env = {"LANG=C.UTF-8"};
    o.files = std::move(files);
    o.args = std::move(args);
    return o;
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class Utf8ScreenTest : public ::testing::Test {
protected:
    void start(const vpty::Options &o) {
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
    std::unique_ptr<Terminal> t;
};

TEST_F(Utf8ScreenTest, EveryCharacterInItsCellsAndTheCursorOnIt) {
    start(utf8_options({{"mixed.txt", mixed}}, {"mixed.txt"}));
    EXPECT_EQ(t->text(0), "caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 "
                          "\xf0\x9f\x98\x80 FF!");
    EXPECT_EQ(t->text(1), "second");
    // Cells: the wide characters take two, the mark sits on its e, the
    // byte FF is two hex digits in reverse video and nothing else is.
    EXPECT_EQ(t->cell(0, 3), "\xc3\xa9");
    EXPECT_EQ(t->width(0, 9), 2);
    EXPECT_EQ(t->width(0, 10), 0);
    EXPECT_EQ(t->cell(0, 14), "e\xcc\x81");
    EXPECT_EQ(t->width(0, 16), 2);
    for (int c = 0; c < 22; ++c)
        EXPECT_EQ(t->reverse(0, c), c == 19 || c == 20) << c;
    // Column of the point after each forward-character, then back again.
    const int cols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15, 16, 18, 19, 21, 22};
    for (int i = 1; i < static_cast<int>(std::size(cols)); ++i) {
        keys("\x06");
        EXPECT_EQ(t->cursor_row(), 0);
        EXPECT_EQ(t->cursor_col(), cols[i]) << "step " << i;
    }
    for (int i = static_cast<int>(std::size(cols)) - 2; i >= 0; --i) {
        keys("\x02");
        EXPECT_EQ(t->cursor_col(), cols[i]) << "step back " << i;
    }
    // Down and up keep the goal column in columns: from after 中 (column
    // 11) to "second", which is shorter, and back.
    keys("\x15" "10\x06");
    EXPECT_EQ(t->cursor_col(), 11);
    keys("\x0e");
    EXPECT_EQ(t->cursor_row(), 1);
    EXPECT_EQ(t->cursor_col(), 6);
    keys("\x10");
    EXPECT_EQ(t->cursor_row(), 0);
    EXPECT_EQ(t->cursor_col(), 11);
}

TEST_F(Utf8ScreenTest, EditsRoundTripByteForByte) {
    start(utf8_options({{"mixed.txt", mixed}, {"other.txt", mixed}}, {"mixed.txt"}));
    // Type over several reads, delete whole characters, transpose, save.
    keys("\xc3");
    keys("\xb1\xe4\xb8");
    keys("\xad");
    EXPECT_EQ(t->text(0).substr(0, 8), "\xc3\xb1\xe4\xb8\xad" "caf");
    EXPECT_EQ(t->cursor_col(), 3);
    keys("\x15" "10\x06");  // over "café αβγ 中" onto 文
    EXPECT_EQ(t->cursor_col(), 14);
    keys("\x04\x7f");       // 文 and 中 go
    keys("\x06\x14");       // a space and e+mark change places
    EXPECT_EQ(t->text(0), "\xc3\xb1\xe4\xb8\xad" "caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 e\xcc\x81  "
                          "\xf0\x9f\x98\x80 FF!");
    EXPECT_EQ(t->cursor_col(), 13);   // between the two, after e+mark
    keys("\x18\x13");
    EXPECT_EQ(read_file(t->home() + "/mixed.txt"),
              "\xc3\xb1\xe4\xb8\xad" "caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 e\xcc\x81  \xf0\x9f\x98\x80 \xff!\n"
              "second\n");
    // A file changed and changed back is written as it was read, the byte
    // of no character included.
    keys("\x18\x06other.txt\r");
    keys("X\x7f\x18\x13");
    EXPECT_EQ(read_file(t->home() + "/other.txt"), mixed);
}

TEST_F(Utf8ScreenTest, WideCharactersScrollSidewaysWhole) {
    const std::string zh = "\xe4\xb8\xad";
    start(utf8_options({{"wide.txt", repeat(zh, 60) + "\n" + "a" + repeat(zh, 60) + "\n"}},
                       {"wide.txt"}));
    // 60 wide characters are 120 columns: 39 fit before the "$" column,
    // the 40th would be cut by it and is not drawn.
    EXPECT_EQ(t->text(0), repeat(zh, 39) + " $");
    EXPECT_EQ(t->text(1), "a" + repeat(zh, 39) + "$");
    for (int c = 0; c < 78; c += 2)
        EXPECT_EQ(t->width(0, c), 2) << c;
    // At the end of the line the window is shifted until the cursor is
    // left of the last column.
    keys("\x05");
    EXPECT_EQ(t->cursor_row(), 0);
    EXPECT_EQ(t->cursor_col(), 78);
    EXPECT_EQ(t->text(0), repeat(zh, 39));
    EXPECT_NE(t->row(t->rows() - 2).find("[<42]"), std::string::npos);
    // The second line, shifted by the same 42 columns, starts in the
    // middle of a wide character: that half is blank.
    EXPECT_EQ(t->text(1), " " + repeat(zh, 39));
    keys("\x02");
    EXPECT_EQ(t->cursor_col(), 76);
    keys("\x01");
    EXPECT_EQ(t->cursor_col(), 0);
    EXPECT_EQ(t->text(0), repeat(zh, 39) + " $");
    // The point on the 40th, which would be cut by the last column: the
    // window shifts by one column so that it is drawn whole under the
    // cursor, and the first one, cut by the left edge, goes blank.
    keys("\x15" "39\x06");
    EXPECT_EQ(t->cursor_col(), 77);
    EXPECT_EQ(t->cell(0, 77), zh);
    EXPECT_EQ(t->width(0, 77), 2);
    EXPECT_EQ(t->text(0), " " + repeat(zh, 39) + "$");
}

TEST_F(Utf8ScreenTest, MessageAndModeLinesCountColumns) {
    const std::string name = "\xc3\xb1" "and\xc3\xba\xe4\xb8\xad.txt";   // ñandú中.txt
    start(utf8_options({{name, "x\n"}}, {name}));
    const int mode = t->rows() - 2;
    EXPECT_NE(t->text(mode).find("File: " + name + " =="), std::string::npos);
    int total = 0;
    for (int c = 0; c < t->cols(); ++c)
        total += t->width(mode, c);
    EXPECT_EQ(total, t->cols());
    EXPECT_EQ(t->cell(mode, t->cols() - 1), "=");
    // A reply typed with wide and accented characters, one rubbed out.
    keys("\x18\x06");
    const int start_col = t->cursor_col();
    keys("\xc3\xb1\xe4\xb8\xad\xce\xb1");
    EXPECT_EQ(t->cursor_col(), start_col + 4);
    keys("\x7f");
    EXPECT_EQ(t->cursor_col(), start_col + 3);
    keys("\x7f");
    EXPECT_EQ(t->cursor_col(), start_col + 1);
    EXPECT_EQ(t->text(t->rows() - 1).substr(t->text(t->rows() - 1).size() - 2), "\xc3\xb1");
    keys("\x07");
}

// The C locale: every byte is one character, one column wide but for the
// bytes 0x80-0x9F (C1 controls), which show as two hex digits.
TEST_F(Utf8ScreenTest, TheCLocaleCountsBytes) {
    vpty::Options o;
    o.files = {{"mixed.txt", mixed}};
    o.args = {"mixed.txt"};
    start(o);
    keys("\x15" "4\x06");   // c a f and the first byte of é
    EXPECT_EQ(t->cursor_col(), 4);
    keys("\x05");
    int width = 0;
    for (const char ch : mixed.substr(0, mixed.find('\n'))) {
        const auto b = static_cast<unsigned char>(ch);
        width += b >= 0x80 && b < 0xA0 ? 2 : 1;
    }
    EXPECT_EQ(t->cursor_col(), width);
}

}  // namespace
