// Mode lines and the message line.
#include "fixture.h"

#include <climits>
#include <functional>

#include "edit/random.h"

using namespace display_test;
using headless::set_text;

namespace {

class ModeLineTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        set_text("alpha alpha alpha\nbeta\tgamma\ndelta\n");
        show();
    }
    static std::string filled(std::string s, char fill) {
        s.resize(80, fill);
        return s;
    }
};

TEST_F(ModeLineTest, Layout) {
    struct Case {
        const char *what;
        uint8_t flags;
        uint32_t modes;
        const char *name;
        const char *file;
        int32_t firstcol;
        std::string want;
    };
    const Case cases[] = {
        {"plain", 0, 0, "main", "", 0, filled("==== Velmora 1.0 () == main ==", '=')},
        {"the example", BUF_CHANGED, MODE_WRAP, "main", "x.c", 0,
         filled("=*== Velmora 1.0 (WRAP) == main == File: x.c ", '=')},
        {"every flag", BUF_TRUNCATED | BUF_CHANGED | BUF_NARROWED, 0, "main", "", 0,
         filled("#*<> Velmora 1.0 () == main ==", '=')},
        {"narrowed only", BUF_NARROWED, 0, "main", "", 0, filled("==<> Velmora 1.0 () == main ==", '=')},
        {"modes in bit order", 0, MODE_ABBREV | MODE_WRAP | MODE_EXACT, "main", "", 0,
         filled("==== Velmora 1.0 (WRAP EXACT ABBREV) == main ==", '=')},
        {"scrolled by 8", 0, MODE_VIEW, "main", "", 8, filled("==== Velmora 1.0 [<8](VIEW) == main ==", '=')},
        {"long file name", 0, 0, "main", "/a/very/long/path/name/that/goes/on/and/on/and/on.txt", 0,
         std::string("==== Velmora 1.0 () == main == File: /a/very/long/path/name/that/goes/on/and/on/and/on.txt ")
                 .substr(0, 79) + "$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        curbp->flags = c.flags;
        curbp->modes = c.modes;
        setfield(curbp->name, c.name);
        setfield(curbp->filename, c.file);
        curwp->firstcol = c.firstcol;
        curwp->dotpos = 10;   // visible whether scrolled or not
        curwp->flags |= WIN_MODE | WIN_HARD;
        show();
        EXPECT_EQ(scr.cells[22], c.want);
        EXPECT_EQ(scr.revmask(22), std::string(80, 'R'));
    }
}

// Other windows use "-" (a space on a terminal with reverse video); the
// position and the undo count show only on the current window, the clock only
// on the bottom window.
TEST_F(ModeLineTest, TwoWindows) {
    Window *lower = headless::add_window();
    ASSERT_EQ(curwp->rows, 11);
    ASSERT_EQ(lower->toprow, 12);
    curwp->dotline = nth(curbp, 2);
    curwp->dotpos = 5;   // after the tab: column 8
    curbp->undocount = 7;
    posflag = TRUE;
    dispundo = TRUE;
    timeflag = TRUE;
    upwind();
    show();
    EXPECT_EQ(row(0), "alpha alpha alpha");
    EXPECT_EQ(row(12), "alpha alpha alpha");
    EXPECT_EQ(scr.cells[11], filled("==== Velmora 1.0 {7} L:2 C:8 () == main ==", '='));
    const std::string bottom = scr.cells[22];
    ASSERT_EQ(bottom.substr(0, 18), "---- Velmora 1.0 [");
    ASSERT_EQ(bottom.substr(23, 2), "] ");
    const std::string clock = bottom.substr(18, 5);
    EXPECT_EQ(clock.substr(2, 1), ":");
    EXPECT_STREQ(lasttime.data(), clock.c_str());
    EXPECT_EQ(bottom.substr(25), filled("() -- main --", '-').substr(0, 55));
    setfield(lasttime, "99:99");
    EXPECT_TRUE(timechanged());

    revexist = TRUE;
    timeflag = posflag = dispundo = FALSE;
    upwind();
    show();
    EXPECT_EQ(scr.cells[22], filled("     Velmora 1.0 ()    main   ", ' '));
    // Blanks in reverse video are written, never erased, when the mode line
    // gets shorter.
    setfield(curbp->filename, "some/file.txt");
    upwind();
    show();
    EXPECT_EQ(scr.cells[22], filled("     Velmora 1.0 ()    main    File: some/file.txt ", ' '));
    curbp->filename[0] = '\0';
    upwind();
    show();
    EXPECT_EQ(scr.cells[22], filled("     Velmora 1.0 ()    main   ", ' '));
    EXPECT_EQ(scr.revmask(22), std::string(80, 'R'));
    EXPECT_EQ(scr.cells[11], filled("==== Velmora 1.0 () == main ==", '='));
}

// Without mode lines, the row of the mode line shows one more text line.
TEST_F(ModeLineTest, NoModeLines) {
    set_text(numbered(30));
    modeflag = FALSE;
    upwind();
    show();
    EXPECT_EQ(row(22), "line 23");
    EXPECT_EQ(scr.revmask(22), std::string(80, '.'));
    // The reframe counts 23 rows too: line 23 is still visible.
    curwp->dotline = nth(curbp, 23);
    curwp->flags |= WIN_MOVE;
    show();
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(scr.row, 22);
}

class MessageTest : public DisplayTest {};

TEST_F(MessageTest, Directives) {
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *want;
    };
    const Case cases[] = {
        {"percent", [] { mlwrite("%d%%", 50); }, "50%"},
        {"hex", [] { mlwrite("%x", 255); }, "FF"},
        {"negative hex", [] { mlwrite("%x", -1); }, "-1"},
        {"negative", [] { mlwrite("%d", -1); }, "-1"},
        {"most negative", [] { mlwrite("%d", INT_MIN); }, "-2147483648"},
        {"octal", [] { mlwrite("[%o]", 8); }, "[10]"},
        {"long", [] { mlwrite("%D lines", 12345678901L); }, "12345678901 lines"},
        {"scaled", [] { mlwrite("%f", 1234); }, "12.34"},
        {"scaled small", [] { mlwrite("%f", 5); }, "0.05"},
        {"scaled negative", [] { mlwrite("%f", -1234); }, "-12.34"},
        {"string", [] { mlwrite("[%s: %d]", "main", 3); }, "[main: 3]"},
        {"unknown directive", [] { mlwrite("%q%c"); }, "qc"},
        {"leading percent", [] { mlwrite("%%Out of memory"); }, "%Out of memory"},
        {"forced is verbatim", [] { mlforce("100%% %d"); }, "100%% %d"},
        {"abort is verbatim", [] { mlabort("%s"); }, "%s"},
        {"backspace unrecords", [] { mlwrite("abc\bd"); }, "abd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        scr.sync();
        EXPECT_STREQ(lastmesg.data(), c.want);
        // The backspace itself goes to the terminal, which moves back.
        EXPECT_EQ(row(23), c.want);
        EXPECT_TRUE(mpresf);
    }
}

// A message wider than the terminal is cut at C - 1 columns on the screen,
// lastmesg keeps 127 characters of it.
TEST_F(MessageTest, LongMessages) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    mlwrite("%s", text.c_str());
    scr.sync();
    EXPECT_EQ(row(23), text.substr(0, 79));
    EXPECT_EQ(scr.cells[23][79], ' ');
    EXPECT_EQ(std::string(lastmesg.data()), text.substr(0, 127));
    EXPECT_EQ(scr.outside, 0);
    // A shorter message clears what the long one left.
    mlwrite("short");
    scr.sync();
    EXPECT_EQ(row(23), "short");
}

// No message moves the terminal's rows: a line break keeps the text before
// it on the row above the message line until the next update repaints that
// row, and other control characters are shown as "^" and a letter.
TEST_F(MessageTest, LineBreaksAndControlCharactersNeverReachTheTerminal) {
    set_text("alpha alpha alpha\n");
    show();
    const std::string mode = row(22);
    ASSERT_EQ(mode.substr(0, 4), "====");
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *above;   // row 22 before the next update
        const char *message;
    };
    const Case cases[] = {
        {"break inside", [] { mlwrite("first\nsecond"); }, "first", "second"},
        {"break after a message",
         [] {
             mlwrite("[Saving %s]", "notes.txt");
             mlwrite("\n");
         },
         "[Saving notes.txt]", ""},
        {"forced, as the macro error's wait",
         [] {
             mlwrite("%%No such command");
             mlforce("\n--- Press any key to Continue ---");
         },
         "%No such command", "--- Press any key to Continue ---"},
        {"control characters", [] { mlwrite("%s", "a\rb\x1b[2Jc\td\x7f"); }, nullptr,
         "a^Mb^[[2Jc^Id^?"},
        {"in the text of an argument", [] { mlwrite("[Saving %s]", "x\ny"); }, nullptr,
         "[Saving x^Jy]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mlerase();
        scr.sync();
        const std::size_t from = rec().output.size();
        c.write();
        scr.sync();
        const std::string out = rec().output.substr(from);
        for (char ch : out) {
            if (ch != '\x1b') {
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "raw control byte sent";
            }
        }
        EXPECT_EQ(row(23), c.message);
        EXPECT_EQ(row(22), c.above != nullptr ? c.above : mode);
        EXPECT_EQ(scr.outside, 0);
        show();
        EXPECT_EQ(row(22), mode) << "the mode line is repainted";
        EXPECT_EQ(row(23), c.message) << "the message stays";
        EXPECT_EQ(row(0), "alpha alpha alpha");
    }
}

// With messages off, mlwrite and mlerase do nothing; mlforce, mlabort and
// mlferase still do, and discmd is left as it was.
TEST_F(MessageTest, Quiet) {
    mlwrite("before");
    scr.sync();
    discmd = FALSE;
    const std::size_t from = rec().output.size();
    mlwrite("hidden %d", 1);
    EXPECT_EQ(rec().output.size(), from);
    EXPECT_STREQ(lastmesg.data(), "before");
    mlerase();
    scr.sync();
    EXPECT_EQ(row(23), "before");
    EXPECT_TRUE(mpresf);
    mlforce("shown");
    scr.sync();
    EXPECT_EQ(row(23), "shown");
    EXPECT_FALSE(discmd);
    mlferase();
    scr.sync();
    EXPECT_EQ(row(23), "");
    EXPECT_FALSE(mpresf);
    EXPECT_FALSE(discmd);
}

// Without erase to end of line, the line is cleared with spaces first and
// the cursor really goes back to its start.
TEST_F(MessageTest, NoEraseToEndOfLine) {
    mlwrite("a rather long message");
    scr.sync();
    eolexist = FALSE;
    const std::size_t from = rec().output.size();
    mlwrite("hi");
    scr.sync();
    EXPECT_EQ(row(23), "hi");
    const std::string out = rec().output.substr(from);
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
    EXPECT_EQ(out, moveseq(23, 0) + std::string(79, ' ') + moveseq(23, 0) + "hi");
    mlerase();
    scr.sync();
    EXPECT_EQ(row(23), "");
}

// The cursor is moved only when it is not already there.
TEST_F(MessageTest, CursorMotion) {
    movecursor(3, 4);
    movecursor(3, 4);
    EXPECT_EQ(rec().output, moveseq(3, 4));
    movecursor(3, 5);
    EXPECT_EQ(rec().output, moveseq(3, 4) + moveseq(3, 5));
}

// Through the command loop: typed characters appear where they are typed,
// and a message stays until the next key.
TEST_F(MessageTest, TypingInTheLoop) {
    set_text("hello world\n");
    curwp->dotpos = 5;
    headless::feed(",");
    headless::feed(" there");
    headless::run_loop();
    scr.sync();
    EXPECT_EQ(row(0), "hello, there world");
    EXPECT_EQ(scr.row, 0);
    EXPECT_EQ(scr.col, 12);
    EXPECT_EQ(row(22).substr(0, 4), "=*==");
    headless::feed_codes({KFUNC | 'z'});   // an unbound key
    headless::run_loop();
    scr.sync();
    EXPECT_EQ(row(23), "[Key not bound]");
    EXPECT_EQ(scr.row, 0);
    EXPECT_EQ(scr.col, 12);
}

}  // namespace
