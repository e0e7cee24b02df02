// Every place where text reaches the terminal outside the text rows shows a
// control character as "^" and a letter and a C1 byte (0x80-0x9F) as hex
// digits, in the C locale and in UTF-8 mode: messages, forced messages, a
// prompt's default, a typed reply, completion echo and its list, the mode
// line; and the reports on standard error in batch mode. Nothing the
// driver records outside its own sequences is a control byte.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "command/bind.h"
#include "command/input.h"
#include "display/display.h"
#include "display/mouse.h"
#include "edit/random.h"
#include "headless.h"
#include "pty.h"
#include "screenmodel.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/utf8.h"

using namespace headless;

namespace {

// The recorded output without the driver's own sequences (moves, erases,
// reverse video), which are all the escapes it may hold.
std::string shown_text(const std::string &out) {
    static const std::regex own("\x1b\\[[0-9;]*[HKJm]");
    return std::regex_replace(out, own, "");
}

// The first byte of text that a terminal would obey: a control character,
// or a C1 control (a byte 0x80-0x9F outside UTF-8 mode; in it a C1 code
// point or a byte of no character). npos when there is none.
std::size_t obeyed(const std::string &text, bool utf8) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F)
            return i;
        if (b < 0x80)
            continue;
        if (!utf8) {
            if (b < 0xA0)
                return i;
            continue;
        }
        int32_t cp;
        const int n = u8decode(text.data() + i, static_cast<int>(text.size() - i), &cp);
        if (cp < 0xA0)
            return i;
        i += static_cast<std::size_t>(n) - 1;
    }
    return std::string::npos;
}

constexpr int CTL_M = KCONTROL | 'M';
const char *const rev9B = "\x1b[7m9B\x1b[27m";   // 0x9B as the message line shows it

struct Case {
    const char *where;
    void (*act)();
    const char *keys;        // the script the action reads
    const char *expect;      // in the recorded output
};

Buffer *named(const char *name) {
    Buffer *bp = bfind(name, TRUE, 0);
    EXPECT_NE(bp, nullptr);
    return bp;
}

const Case cases[] = {
    {"message", [] { mlwrite("[%s]", "a\x1b]2;X\a\x9b" "b"); }, "",
     "[a^[]2;X^G\x1b[7m9B\x1b[27mb]"},
    {"message format", [] { mlwrite("x\x1b\x9by"); }, "", "x^[\x1b[7m9B\x1b[27my"},
    {"forced message", [] { mlforce("f\x1b[31m\x9b"); }, "", "f^[[31m\x1b[7m9B\x1b[27m"},
    {"prompt default",
     [] { mlprompt("Search ", "d\x1b]0;\x9b", CTL_M); }, "", "Search [d^[]0;\x1b[7m9B\x1b[27m]<NL>: "},
    {"typed reply",
     [] {
         char buf[32];
         (void)mlreply("R: ", buf, sizeof buf);
     },
     "\x11\x1b" "z\x11\x9b\r", "R: ^[z\x1b[7m9B\x1b[27m"},
    {"buffer name completion",
     [] {
         named("zz\x1b[31m");
         (void)complete("Use buffer", nullptr, CMP_BUFFER, NBUFN);
     },
     "zz\t", "zz^[[31m"},
    {"completion list",
     [] {
         named("zy\x1b" "A");
         named("zy\x9b" "B");
         (void)complete("Use buffer", nullptr, CMP_BUFFER, NBUFN);
     },
     "zy?\x07\x07", "zy^[A"},
    {"completion list C1",
     [] {
         named("zy\x1b" "A");
         named("zy\x9b" "B");
         (void)complete("Use buffer", nullptr, CMP_BUFFER, NBUFN);
     },
     "zy?\x07\x07", "zy9BB"},
    {"line break in a forced message", [] { mlforce("k\x1b\x9b\nz"); }, "", "k^[\x1b[7m9B\x1b[27m"},
    {"a C1 code point", [] { mlwrite("[%s]", "\xc2\x9b\xc2\x85"); }, "", ""},
    {"mode line",
     [] {
         Buffer *bp = named("m\x1b]2;T\a\x9b");
         swbuffer(bp);
         update(TRUE);
     },
     "", "== m^[]2;T^G9B =="},
};

class VisibleForms : public EditorTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        utf8mode = GetParam() ? TRUE : FALSE;
    }
    void TearDown() override {
        utf8mode = FALSE;
        EditorTest::TearDown();
    }
};

TEST_P(VisibleForms, EveryPlaceShowsControlsVisibly) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        reset_editor();
        start_editor();
        utf8mode = GetParam() ? TRUE : FALSE;
        rec.keys.clear();
        rec.next = 0;
        feed(c.keys);
        movecursor(term.rows, 0);
        rec.output.clear();
        c.act();
        const std::string text = shown_text(rec.output);
        EXPECT_NE(text.find(shown_text(c.expect)), std::string::npos)
            << ::testing::PrintToString(text);
        const std::size_t at = obeyed(text, GetParam());
        EXPECT_EQ(at, std::string::npos)
            << ::testing::PrintToString(text.substr(at == std::string::npos ? 0 : at, 12));
        if (std::string(c.expect).find(rev9B) != std::string::npos) {   // hex in reverse video
            EXPECT_NE(rec.output.find(rev9B), std::string::npos) << ::testing::PrintToString(rec.output);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, VisibleForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Utf8" : "CLocale");
                         });

// Rubbing out what a reply shows in a form takes the whole form back, on
// the screen and in the recorded message.
TEST_P(VisibleForms, RuboutTakesBackTheWholeForm) {
    ScreenModel scr(24, 80);
    feed("\x11\x1b" "\x11\x9b" "\x11\x01" "z\x7f\x7f\x7f\x7f" "k\r");
    movecursor(term.rows, 0);
    rec.output.clear();
    char buf[32];
    ASSERT_EQ(mlreply("R: ", buf, sizeof buf), TRUE);
    EXPECT_STREQ(buf, "k");
    EXPECT_STREQ(lastmesg.data(), "R: k");
    // The screen before the reply was taken: the prompt and "k" alone.
    const std::string out = rec.output;
    scr.apply("\x1b[24;1H" + out.substr(0, out.rfind("\x1b[24;1H")));
    EXPECT_EQ(scr.line(23), "R: k");
}

// The columns of C1 bytes in the C locale: two each, for the point's
// column and for the mouse alike, as they are drawn.
class ColumnForms : public EditorTest {};

TEST_F(ColumnForms, C1BytesTakeTwoColumnsEverywhere) {
    set_text("\x85\x9b" "a\xe9" "b\n");
    struct Case {
        int pos;
        int col;
    };
    const Case cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 5}, {4, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pos);
        curwp->dotpos = c.pos;
        EXPECT_EQ(getccol(FALSE), c.col);
        EXPECT_EQ(mouseoffset(curwp, curwp->dotline, c.col), c.pos);
        EXPECT_EQ(mouseoffset(curwp, curwp->dotline, c.col + (c.pos < 2 ? 1 : 0)), c.pos);
    }
    curwp->dotpos = 5;
    EXPECT_EQ(getccol(FALSE), 7);
    EXPECT_EQ(setccol(4), TRUE);
    EXPECT_EQ(curwp->dotpos, 2);
}

// The safe text form for standard error, the same rule written out.
TEST(TextForm, ControlsAndC1AreWrittenOut) {
    struct Form {
        const char *in;
        bool utf8;
        const char *out;
    };
    const Form forms[] = {
        {"plain", false, "plain"},
        {"q\x1b]2;X\a.txt", false, "q^[]2;X^G.txt"},
        {"a\x7f\n", false, "a^?^J"},
        {"\x80\x9b\x9f\xa0\xe9", false, "\\x80\\x9B\\x9F\xa0\xe9"},
        {"\xc2\x9b\xc3\xa9", true, "\\xC2\\x9B\xc3\xa9"},   // U+009B, é
        {"\xff\xe4\xb8\xad", true, "\\xFF\xe4\xb8\xad"},    // no character, 中
        {"\xe4\xb8", true, "\\xE4\\xB8"},                   // a character cut short
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.in);
        utf8mode = f.utf8 ? TRUE : FALSE;
        char out[64];
        const std::size_t n = textform(f.in, std::strlen(f.in), out, sizeof out);
        EXPECT_STREQ(out, f.out);
        EXPECT_EQ(n, std::strlen(f.out));
    }
    utf8mode = FALSE;
    // A form that does not fit whole ends the text; out always ends.
    char small[5];
    EXPECT_EQ(textform("ab\x1b" "cd", 5, small, sizeof small), 4u);
    EXPECT_STREQ(small, "ab^[");
    EXPECT_EQ(textform("ab\x9b", 3, small, sizeof small), 2u);
    EXPECT_STREQ(small, "ab");
    char one[1];
    EXPECT_EQ(textform("x", 1, one, sizeof one), 0u);
    EXPECT_STREQ(one, "");
}

// Batch mode: what a script shows goes to standard error in the safe form.
TEST(VisibleFormsBatch, MessagesOnStandardErrorShowControls) {
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "C");
        vpty::Options o;
        if (utf8)
            o.env = {"LANG=C.UTF-8"};
        o.files = {{"s.cmd", "write-message \"w\x1b]2;X\a\x9b" "e\"\n"}, {"f.txt", "x\n"}};
        o.args = {"-b", "s.cmd", "f.txt"};
        const vpty::Plain r = vpty::run_plain(o);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("w^[]2;X^G\\x9Be"), std::string::npos) << ::testing::PrintToString(r.out);
        std::string body = r.out;
        for (char &ch : body)
            if (ch == '\n')
                ch = ' ';
        const std::size_t at = obeyed(body, utf8);
        EXPECT_EQ(at, std::string::npos) << ::testing::PrintToString(r.out);
    }
}

}  // namespace
