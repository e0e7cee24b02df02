// The mouse and bracketed paste on a real terminal: reporting turned on only
// when asked for and off again on the way out, clicks and drags through the
// terminal's own reports, and pastes (large, literal, unfinished) arriving
// as text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pty.h"
#include "files.h"

namespace {

constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view mouse_off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";

vpty::Options on_file(const char *text, bool mouse = true) {
    vpty::Options o;
    o.files = {{"f.txt", text}};
    o.args = {"f.txt"};
    if (mouse)
        o.args.insert(o.args.begin(), "-m");
    return o;
}

// An SGR report of button b at screen row r, column c (0-based).
std::string report(int b, int r, int c, bool release = false) {
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(c + 1) + ";" +
           std::to_string(r + 1) + (release ? "m" : "M");
}
std::string click(int b, int r, int c) { return report(b, r, c) + report(b, r, c, true); }

bool mode_line(const vpty::Terminal &t, int r) {
    return t.row(r).find(" Velmora ") == 4 && t.reverse(r, 0);
}

void leave(vpty::Terminal &t) {
    t.send("\x18\x03");
    if (t.row(t.rows() - 1).find("Leave anyway") == std::string::npos)
        t.settle();
    if (t.row(t.rows() - 1).find("Leave anyway") != std::string::npos)
        t.send("y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

TEST(MousePaste, ReportingOnlyWhenAskedAndOffOnTheWayOut) {
    struct Case {
        const char *what;
        bool mouse;
        const char *term;
        bool paste;
    };
    const Case cases[] = {
        {"xterm, mouse off", false, "xterm", true},
        {"xterm, mouse on", true, "xterm", true},
        {"vt100 knows neither", true, "vt100", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vpty::Options o = on_file("x\n", c.mouse);
        o.termname = c.term;
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        const std::string start = t.output();
        EXPECT_EQ(start.find(paste_on) != std::string::npos, c.paste);
        EXPECT_EQ(start.find(mouse_on) != std::string::npos, c.mouse && c.paste);
        leave(t);
        const std::string &out = t.output();
        const std::string rest = out.substr(start.size());
        EXPECT_EQ(rest.find(paste_off) != std::string::npos, c.paste);
        EXPECT_EQ(rest.find(mouse_off) != std::string::npos, c.mouse && c.paste);
        if (c.paste) {
            EXPECT_GT(out.rfind(paste_off), out.rfind(paste_on));
            EXPECT_EQ(rest.find(mouse_on), std::string::npos);
        }
    }
}

// A stop request turns reporting off before the editor would stop, and on
// again when it runs on (here nothing could continue it, its process group
// having no parent in the session, so it runs on at once).
TEST(MousePaste, ReportingOffAroundAStop) {
    vpty::Terminal t(on_file("x\n"));
    ASSERT_TRUE(t.settle());
    const std::size_t before = t.output().size();
    t.signal(SIGTSTP);
    t.send("a");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "ax");
    const std::size_t off = t.output().find(mouse_off, before);
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(t.output().find(mouse_on, off), std::string::npos);
    leave(t);
}

TEST(MousePaste, LeftClickMovesThePoint) {
    vpty::Terminal t(on_file("alpha\nbeta\ngamma\n"));
    ASSERT_TRUE(t.settle());
    t.send(click(0, 1, 2));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 2);
    t.send("X");
    // Below the last line: the end of the buffer; a report beyond the
    // screen or a malformed one changes nothing.
    t.send(click(0, 3, 5) + "\x1b[<0;300;2M\x1b[<0;2;M" + "Y" + click(0, 9, 0) + "Z");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "beXta");
    EXPECT_EQ(t.row(3), "YZ");
    leave(t);
}

TEST(MousePaste, RightDragCopiesClickPastesPressAgainCuts) {
    vpty::Terminal t(on_file("alpha\nbeta\ngamma\n"));
    ASSERT_TRUE(t.settle());
    // Drag over "lph" on the first line, then click at the start of gamma.
    t.send(report(2, 0, 1) + report(34, 0, 3) + report(34, 0, 4) + report(2, 0, 4, true));
    ASSERT_TRUE(t.settle());
    t.send(click(2, 2, 0));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "alpha");
    EXPECT_EQ(t.row(2), "lphgamma");
    // Drag over "et" of beta and press again where the drag ended: cut.
    t.send(report(2, 1, 1) + report(34, 1, 3) + report(2, 1, 3, true) + report(2, 1, 3));
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "ba");
    t.send(report(2, 1, 3, true));
    leave(t);
}

TEST(MousePaste, DraggingAModeLineResizesWindows) {
    vpty::Terminal t(on_file("alpha\nbeta\ngamma\n"));
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2");   // split: mode lines on rows 10 and 22 of 24
    ASSERT_TRUE(t.settle());
    ASSERT_TRUE(mode_line(t, 10));
    t.send(report(0, 10, 20) + report(0, 6, 20, true));   // up by 4
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(mode_line(t, 6));
    EXPECT_FALSE(mode_line(t, 10));
    t.send(report(0, 6, 20) + report(0, 14, 20, true));   // down by 8
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(mode_line(t, 14));
    EXPECT_EQ(t.row(15), "alpha");   // the lower window starts below it
    EXPECT_TRUE(mode_line(t, 22));
    leave(t);
}

TEST(MousePaste, PasteIsLiteralAndOneUndoStep) {
    vpty::Terminal t(on_file("end\n", false));
    ASSERT_TRUE(t.settle());
    // ^X^C inside a paste does not leave; ^F moves nothing; tabs and
    // line breaks go in as they are.
    t.send("x");   // typed just before: not part of the paste's undo step
    t.send("\x1b[200~one\x18\x03\r\ttwo\x06\r\x1b[201~");
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(t.row(0), "xone^X^C");
    EXPECT_EQ(t.row(1), "        two^F");
    EXPECT_EQ(t.row(2), "end");
    t.send("\x1f");   // undo: the whole paste at once, and only the paste
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "xend");
    EXPECT_EQ(t.row(1), "");
    leave(t);
}

TEST(MousePaste, PasteIntoPrompts) {
    vpty::Options o = on_file("one\ntwo\nthree\n", false);
    o.files.push_back({"other file.txt", "other text\n"});
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    // A name read with completion takes the pasted text up to its line break.
    t.send("\x18\x06");
    ASSERT_TRUE(t.settle());
    t.send("\x1b[200~other file.txt\r\x1b[201~");
    ASSERT_TRUE(t.settle());
    EXPECT_NE(t.row(t.rows() - 1).find("other file.txt"), std::string::npos);
    t.send("\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "other text") << t.screen();
    // A reply typed on the message line takes it as it stands.
    t.send("\x18" "b");   // switch back to f.txt, the default
    ASSERT_TRUE(t.settle());
    t.send("\r");
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(t.row(0), "one");
    t.send("\x1bg");   // goto-line
    ASSERT_TRUE(t.settle());
    t.send("\x1b[200~3\x1b[201~\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.cursor_row(), 2);
    leave(t);
}

TEST(MousePaste, MegabytePasteArrivesWhole) {
    vpty::Terminal t(on_file("end\n", false));
    ASSERT_TRUE(t.settle());
    std::string text;
    std::string expect;
    for (int i = 0; text.size() < (1u << 20); ++i) {
        const std::string line = "pasted line " + std::to_string(i) + " { } # x\t y";
        text += line + "\r";
        expect += line + "\n";
    }
    expect += "end\n";
    t.send("\x1b[200~" + text + "\x1b[201~");
    ASSERT_TRUE(t.settle(120000));
    t.send("\x18\x13");   // save
    ASSERT_TRUE(t.settle());
    const std::string got = slurp(t.home() + "/f.txt");
    std::size_t diff = 0;
    while (diff < got.size() && diff < expect.size() && got[diff] == expect[diff])
        ++diff;
    EXPECT_EQ(diff, expect.size()) << "differs at " << diff << ": "
                                   << got.substr(diff > 40 ? diff - 40 : 0, 80);
    EXPECT_EQ(got.size(), expect.size());
    leave(t);
}

TEST(MousePaste, UnfinishedPasteEndsAtTheNextKeyAfterAPause) {
    vpty::Terminal t(on_file("", false));
    ASSERT_TRUE(t.settle());
    t.send("\x1b[200~abc");
    ASSERT_TRUE(t.settle());
    t.wait_for([] { return false; }, 800);   // longer than the paste timeout
    t.send("def");
    ASSERT_TRUE(t.wait_for([&] { return t.row(0) == "abcdef"; }, 5000));
    t.send("\x02X");   // backward-character ends the paste, then a typed key
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "abcdeXf");
    leave(t);
}

}  // namespace
