// Text that would command the terminal: a file named with an escape
// sequence that sets the window title, files holding C1 control bytes
// (0x9B is CSI to an 8-bit terminal), in the C locale and in UTF-8 mode.
// Completion, its list, the mode line, messages and the report of an
// emergency save show them in their visible forms; the emulator's title
// never changes and no such byte is ever written.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "pty.h"

namespace {

using vpty::Terminal;

const std::string hostile = "q\x1b]2;PWNED\a.txt";   // sets the title when echoed raw
const std::string hostile_shown = "q^[]2;PWNED^G.txt";
const std::string buffer_shown = "q^[]2";   // a buffer name ends at ";"

// Every C1 byte, and a line of them as UTF-8 code points U+0080-U+009F.
std::string c1_bytes() {
    std::string s;
    for (int b = 0x80; b < 0xA0; ++b)
        s += static_cast<char>(b);
    return s;
}
std::string c1_points() {
    std::string s;
    for (int b = 0x80; b < 0xA0; ++b) {
        s += '\xC2';
        s += static_cast<char>(b);
    }
    return s;
}

// The offset of the first byte of out that commands the terminal when it
// was not the editor's own: the start of a title sequence or its end, a C1
// byte (C locale), or in UTF-8 mode any byte that is not part of a valid
// sequence and a C1 code point. npos when there is none.
std::size_t hostile_byte(const std::string &out, bool utf8) {
    if (const std::size_t at = out.find("\x1b]"); at != std::string::npos)
        return at;
    if (const std::size_t at = out.find("PWNED\a"); at != std::string::npos)
        return at;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80)
            continue;
        if (!utf8) {
            if (b < 0xA0)
                return i;
            continue;
        }
        const std::size_t need = b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
                                 : b >= 0xF0 && b < 0xF5                ? 3
                                                                        : 0;
        if (need == 0 || i + need >= out.size())
            return i;
        for (std::size_t k = 1; k <= need; ++k)
            if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80)
                return i;
        if (b == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0)
            return i;   // a C1 code point
        i += need;
    }
    return std::string::npos;
}

class HostileTextTest : public ::testing::TestWithParam<bool> {
protected:
    void start(vpty::Options o) {
        if (GetParam())
            o.env.push_back("LANG=C.UTF-8");
        t = std::make_unique<Terminal>(o);
        ASSERT_TRUE(t->settle());
    }
    void keys(const std::string &k) {
        t->send(k);
        ASSERT_TRUE(t->settle());
    }
    void expect_clean(const char *where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(t->title(), "");
        const std::size_t at = hostile_byte(t->output(), GetParam());
        EXPECT_EQ(at, std::string::npos)
            << "raw bytes at " << at << ": "
            << ::testing::PrintToString(t->output().substr(at == std::string::npos ? 0 : at, 16));
    }
    bool onscreen(const std::string &s) const { return t->screen().find(s) != std::string::npos; }
    void TearDown() override {
        if (t)
            vpty::quit(*t);
    }
    std::unique_ptr<Terminal> t;
};

TEST_P(HostileTextTest, FileNameInCompletionListModeLineAndBufferNames) {
    vpty::Options o;
    o.files = {{hostile, "text\n"}, {"other.txt", "other\n"}};
    start(o);
    keys("\x18\x06q?");   // find-file, q, the list of what matches
    EXPECT_TRUE(onscreen(hostile_shown)) << t->screen();
    expect_clean("completion list");
    keys("\x07");
    keys("\x18\x06q\t");   // q TAB: the whole name, and the file is read
    const int mode = t->rows() - 2;
    EXPECT_NE(t->row(mode).find("== " + buffer_shown + " == File: " + hostile_shown + " "),
              std::string::npos)
        << t->screen();
    EXPECT_TRUE(t->reverse(mode, static_cast<int>(t->row(mode).find("^["))));
    expect_clean("completion echo and mode line");
    // Buffer-name completion, and the name as the default of the prompt.
    keys("\x18" "bmain\r");
    keys("\x18" "b");
    EXPECT_NE(t->row(t->rows() - 1).find("[" + buffer_shown + "]"), std::string::npos) << t->screen();
    keys("q\t");
    EXPECT_NE(t->row(mode).find("== " + buffer_shown + " =="), std::string::npos) << t->screen();
    expect_clean("buffer name completion");
    keys("\x18\x02");   // the buffer list
    EXPECT_TRUE(onscreen(hostile_shown)) << t->screen();
    expect_clean("buffer list");
}

TEST_P(HostileTextTest, ControlBytesOfAFileShowAsHexDigits) {
    vpty::Options o;
    o.files = {{"c1.txt", c1_bytes() + "\n" + c1_points() + "\n\xa0\xe9\n"}};
    o.args = {"c1.txt"};
    start(o);
    // Both lines show every byte as two hex digits in reverse video: the
    // first in both modes, the second (C1 code points) in UTF-8 mode as
    // the hex of each of its bytes.
    std::string digits;
    for (int b = 0x80; b < 0xA0; ++b) {
        static const char hex[] = "0123456789ABCDEF";
        digits += hex[b >> 4];
        digits += hex[b & 0xF];
    }
    EXPECT_EQ(t->row(0).substr(0, t->cols() - 1), digits.substr(0, t->cols() - 1)) << t->screen();
    EXPECT_TRUE(t->reverse(0, 0));
    EXPECT_TRUE(t->reverse(0, 1));
    if (GetParam()) {
        EXPECT_EQ(t->row(1).substr(0, 4), "C280") << t->screen();
    } else {
        // The byte C2 is a letter here, the byte after it a control; to
        // this UTF-8 emulator the lone C2 is no character, and it draws it
        // where it likes.
        const std::size_t at = t->row(1).find("80");
        ASSERT_NE(at, std::string::npos) << t->screen();
        EXPECT_TRUE(t->reverse(1, static_cast<int>(at)));
    }
    expect_clean("text rows");
    // The column of the point counts the same two columns per byte.
    keys("\x15" "3\x06");
    EXPECT_EQ(t->cursor_col(), 6);
    // A message holding such bytes: the search prompt echoes the pattern.
    keys(std::string("\x13") + "\x11\x9b" + "\x11\x85");
    expect_clean("search prompt");
    keys("\x07\x07");
}

// The report of an emergency save names the buffer and the file written.
TEST_P(HostileTextTest, EmergencySaveReportShowsTheNameVisibly) {
    vpty::Options o;
    o.files = {{hostile, "text\n"}};
    o.args = {hostile};
    start(o);
    keys("more");
    t->signal(SIGTERM);
    ASSERT_TRUE(t->wait_exit());
    EXPECT_NE(t->output().find("saved as"), std::string::npos) << t->output();
    EXPECT_NE(t->output().find(hostile_shown + ".save"), std::string::npos) << t->output();
    expect_clean("emergency save");
}

INSTANTIATE_TEST_SUITE_P(Locales, HostileTextTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Utf8" : "CLocale");
                         });

}  // namespace
