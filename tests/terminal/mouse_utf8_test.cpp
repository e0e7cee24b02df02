// The mouse on text of several bytes and columns, on a real terminal in
// both character modes: a click lands on the character drawn under the
// pointer, a drag copies whole characters, and the file written stays as
// valid as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "files.h"
#include "pty.h"

namespace {

// An SGR report of button b at screen row r, column c (0-based).
std::string report(int b, int r, int c, bool release = false) {
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(c + 1) + ";" +
           std::to_string(r + 1) + (release ? "m" : "M");
}
std::string click(int b, int r, int c) { return report(b, r, c) + report(b, r, c, true); }


void leave(vpty::Terminal &t) {
    t.send("\x18\x03");
    if (t.settle(5000) && !t.exited() && t.row(t.rows() - 1).find("Leave anyway") != std::string::npos)
        t.send("y");
    ASSERT_TRUE(t.wait_exit());
}

// "Mixed: a漢b😀c end", then e with a combining acute after a tab.
const std::string line1 = "Mixed: a\xe6\xbc\xa2" "b\xf0\x9f\x98\x80" "c end";
const std::string line2 = "\te\xcc\x81" "z";

TEST(MouseUtf8, ClicksAndDragsLandOnCharacters) {
    struct Case {
        const char *lang;
        // Columns: the b, the second half of 漢, the z after the tab and é.
        int bcol, hancol, zcol;
        std::string line1after, line2after, killed;
    };
    const Case cases[] = {
        // UTF-8: 漢 over columns 8-9, b at 10; the tab to 8, é at 8, z at 9.
        {"LANG=C.UTF-8", 10, 9, 9, "Mixed: a\xe6\xbc\xa2Xb\xf0\x9f\x98\x80" "c end",
         "\te\xcc\x81Yz", "\xe6\xbc\xa2"},
        // Bytes: 漢 is three columns (8-10), b at 11; é is four (e, cc and
        // the C1 byte 81 drawn as two hex digits), z at 12.
        {"LANG=C", 11, 9, 12, "Mixed: a\xe6\xbc\xa2Xb\xf0\x9f\x98\x80" "c end",
         "\te\xcc\x81Yz", "\xbc\xa2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang);
        vpty::Options o;
        o.env = {c.lang};
        o.files = {{"f.txt", line1 + "\n" + line2 + "\n"}};
        o.args = {"-m", "f.txt"};
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        // Click on b and type X; click on z and type Y.
        t.send(click(0, 0, c.bcol));
        ASSERT_TRUE(t.settle());
        t.send("X");
        t.send(click(0, 1, c.zcol));
        ASSERT_TRUE(t.settle());
        t.send("Y");
        ASSERT_TRUE(t.settle());
        // A right drag from the second half of 漢 to X copies what lies
        // between, pasted at the end of the first line by a click there.
        t.send(report(2, 0, c.hancol) + report(34, 0, c.bcol) + report(2, 0, c.bcol, true));
        ASSERT_TRUE(t.settle());
        t.send("\x05" "\x19");   // end of line, yank
        ASSERT_TRUE(t.settle());
        t.send("\x18\x13");   // save
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(slurp(t.home() + "/f.txt"),
                  c.line1after + c.killed + "\n" + c.line2after + "\n");
        leave(t);
    }
}

}  // namespace
