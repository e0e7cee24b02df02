// The termcap driver's output: cursor motion, colours sent only when they
// change, reverse video, palette commands, and the 256-byte buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <termcap.h>
#include <unistd.h>

#include <cstdio>

#include "command/bind.h"
#include "display/display.h"
#include "headless.h"
#include "terminfo.h"
#include "terminal/term.h"
#include "text/undo.h"

namespace {

// Index of a capability in capbind.
int capindex(const char *name) {
    for (int i = 0; i < NCAPS; ++i)
        if (std::string(capbind[i].name) == name)
            return i;
    // Callers use the result directly as an index, so they must pass names that the table has.
    return -1;
}

class TcapTest : public ::testing::Test {
protected:
    void SetUp() override {
        static char area[2048];
        ASSERT_EQ(tgetent(area, "xterm"), 1);
        tcapfetch();
        outbuft = 0;
    }
    void TearDown() override {
        outbuft = 0;
        gfcolor = gbcolor = COLOR_DEFAULT;
        alloc_fail_countdown = 0;
        tcapfetch();
        keyreset();
    }
    // What the driver put in the output buffer since the last call.
    static std::string sent() {
        std::string s(reinterpret_cast<const char *>(outbuf.data()), static_cast<std::size_t>(outbuft));
        outbuft = 0;
        return s;
    }
    // Gives the terminal colour strings "<cN>" and "<dN>".
    static void fake_colours(bool with_c0) {
        static std::string names[16];
        for (int i = 0; i < 8; ++i) {
            names[i] = "<c" + std::to_string(i) + ">";
            names[8 + i] = "<d" + std::to_string(i) + ">";
            capbind[capindex("c0") + i].value = names[i].c_str();
            capbind[capindex("d0") + i].value = names[8 + i].c_str();
        }
        if (!with_c0)
            capbind[capindex("c0")].value = nullptr;
        cfcolor = cbcolor = -1;
    }
};

TEST_F(TcapTest, XtermCapabilities) {
    EXPECT_TRUE(revexist);
    EXPECT_TRUE(eolexist);
    scmove(0, 0);
    EXPECT_EQ(sent(), "\x1b[1;1H");
    scmove(22, 79);
    EXPECT_EQ(sent(), "\x1b[23;80H");
    sceeol();
    EXPECT_EQ(sent(), "\x1b[K");
    screv(1);
    EXPECT_EQ(sent(), "\x1b[7m");
    screv(0);
    EXPECT_EQ(sent(), "\x1b[27m");   // no colour sent yet: none to restore
    // No colour set: the terminal's own colours, and no colour string.
    sceeop();
    EXPECT_EQ(sent(), "\x1b[H\x1b[2J");
    // xterm has no "c0": its colour strings come from "AF" and "AB".
    gfcolor = 7;
    gbcolor = 0;
    sceeop();
    EXPECT_EQ(sent(), "\x1b[37m\x1b[40m\x1b[H\x1b[2J");
    scbeep();
    EXPECT_EQ(sent(), "\a");
}

// The start of the next row costs a line feed (the terminal line adds the
// carriage return) or a carriage return and a line feed, but only from a
// row and column the display knows, not on the last row, and not after the
// last column on a terminal that has already wrapped there.
TEST_F(TcapTest, MovingToTheNextRowSendsALineFeed) {
    const tcflag_t oflag = curterm.c_oflag;
    const int lines = ttlines;
    const short cols = term.cols;
    // The size is fixed at 24 by 80 so that the last row and last column named in the table don't
    // depend on where the tests run.
    ttlines = 24;
    term.cols = 80;
    struct Case {
        const char *what;
        const char *entry;
        bool onlcr;
        int fromrow, fromcol, row, col;
        const char *out;
    };
    // Row 5, column 0 is "\x1b[6;1H" when addressed, six bytes against one or two. A fromcol of 80
    // means the row was filled: the xterm entry holds the wrap back until the next character, so a
    // line feed is still right, while on "ansi" the cursor has already moved down and needs an
    // address.
    const Case cases[] = {
        {"line adds the CR", "xterm", true, 4, 30, 5, 0, "\n"},
        {"raw line", "xterm", false, 4, 30, 5, 0, "\r\n"},
        {"after the last column, wrap pending", "xterm", true, 4, 80, 5, 0, "\n"},
        {"after the last column, wrapped already", "ansi", true, 4, 80, 5, 0, "\x1b[6;1H"},
        {"before the last column, no wrap", "ansi", true, 4, 79, 5, 0, "\n"},
        {"onto the last row", "xterm", true, 22, 0, 23, 0, "\n"},
        {"not to column 0", "xterm", true, 4, 30, 5, 1, "\x1b[6;2H"},
        {"two rows down", "xterm", true, 4, 30, 6, 0, "\x1b[7;1H"},
        {"up a row", "xterm", true, 4, 30, 3, 0, "\x1b[4;1H"},
        {"row unknown", "xterm", true, 999, 30, 1000, 0, "\x1b[1001;1H"},
        {"column unknown", "xterm", true, 4, 1000, 5, 0, "\x1b[6;1H"},
        {"column just reset", "xterm", true, 4, -1, 5, 0, "\x1b[6;1H"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        static char area[2048];
        ASSERT_EQ(tgetent(area, c.entry), 1);
        tcapfetch();
        // ONLCR has an effect only together with OPOST, so both are set for a line that adds the
        // carriage return.
        curterm.c_oflag = c.onlcr ? OPOST | ONLCR : 0;
        // The starting position is planted directly, since scmove decides by comparing its target
        // with ttrow and ttcol.
        ttrow = c.fromrow;
        ttcol = c.fromcol;
        outbuft = 0;
        scmove(c.row, c.col);
        EXPECT_EQ(sent(), c.out);
    }
    curterm.c_oflag = oflag;
    ttlines = lines;
    term.cols = cols;
    // 1000 lies outside the screen, so the position counts as unknown and the next move is sent as
    // a full address.
    ttrow = ttcol = 1000;
}

// A counted scroll needs no cursor address; the region is given back.
TEST_F(TcapTest, ScrollingARegion) {
    const int lines = ttlines;
    ttlines = 24;
    // Both rows belong to the region and count from 0, so 0 to 21 becomes "1;22". A positive count
    // moves the text up with "S", a negative one moves it down with "T".
    scscroll(0, 21, 20);
    EXPECT_EQ(sent(), "\x1b[1;22r\x1b[20S\x1b[1;24r");
    scscroll(2, 10, -1);
    EXPECT_EQ(sent(), "\x1b[3;11r\x1b[1T\x1b[1;24r");
    ttlines = lines;
}

TEST_F(TcapTest, ColoursAreSentOnlyWhenTheyChange) {
    fake_colours(true);
    struct Case {
        const char *what;
        int (*op)(int);
        int colour;
        const char *out;
    };
    // The rows build on each other and must stay in this order. Colour 9 sends string 9 - 8 = 1,
    // but it is remembered as 9, so asking for 1 next sends "<c1>" again. Background 12 sends
    // "<d4>" in the same way.
    const Case cases[] = {
        {"first foreground", scfcol, 3, "<c3>"},
        {"same again", scfcol, 3, ""},
        {"bright colours use the low eight", scfcol, 9, "<c1>"},
        {"9 and 1 are different colours", scfcol, 1, "<c1>"},
        {"background", scbcol, 12, "<d4>"},
        {"background again", scbcol, 12, ""},
        {"reverse off sends the colours again", screv, 0, "\x1b[27m<c1><d4>"},
        {"reverse on", screv, 1, "\x1b[7m"},
        {"and they are remembered", scfcol, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.op(c.colour);
        EXPECT_EQ(sent(), c.out);
    }
    // The clear uses the global colours and not the 1 and 12 left in force by the table.
    gfcolor = 2;
    gbcolor = 5;
    sceeop();
    EXPECT_EQ(sent(), "<c2><d5>\x1b[H\x1b[2J");
}

// The terminal's own colours are never sent as a colour: while nothing else
// was sent they are in force; after a colour, "op" (or, where the entry has
// none, "me") gives them back, and the other side's colour is sent again.
TEST_F(TcapTest, TheTerminalsOwnColours) {
    struct Step {
        int (*op)(int);
        int colour;
        const char *out;
    };
    struct Case {
        const char *what;
        const char *entry;
        std::vector<Step> steps;
    };
    const char *const xop2 = "\x1b[37;40m";
    const vpty::TermEntries entries("xterm-op|xterm with an op that sets colours,\n"
                                    "\top=\\E[37;40m, use=xterm,\n");
    if (!entries.ok())
        GTEST_SKIP() << "no terminfo compiler";
    const std::vector<Case> cases = {
        {"nothing sent yet", "xterm",
         {{scfcol, COLOR_DEFAULT, ""}, {scbcol, COLOR_DEFAULT, ""}, {screv, 0, "\x1b[27m"}}},
        // xterm's "op" is SGR 39;49: one side goes back with 39 or 49 alone,
        // or with SGR 0 when the other side is the default too and standout
        // is off.
        {"foreground back to the default", "xterm",
         {{scfcol, 3, "<c3>"}, {scfcol, COLOR_DEFAULT, "\x1b[m"}, {scfcol, COLOR_DEFAULT, ""},
          {scbcol, COLOR_DEFAULT, ""}}},
        {"the other side is kept", "xterm",
         {{scbcol, 12, "<d4>"}, {scfcol, 1, "<c1>"}, {scfcol, COLOR_DEFAULT, "\x1b[39m"},
          {scbcol, COLOR_DEFAULT, "\x1b[m"}, {scfcol, COLOR_DEFAULT, ""}}},
        {"standout is not ended by a colour reset", "xterm",
         {{screv, 1, "\x1b[7m"}, {scfcol, 3, "<c3>"}, {scfcol, COLOR_DEFAULT, "\x1b[39m"},
          {screv, 0, "\x1b[27m"}, {scfcol, 4, "<c4>"}, {scfcol, COLOR_DEFAULT, "\x1b[m"}}},
        // An "op" of another form resets both sides: the other is sent again.
        {"another op", "xterm-op",
         {{scbcol, 12, "<d4>"}, {scfcol, 1, "<c1>"}, {scfcol, COLOR_DEFAULT, "\x1b[37;40m<d4>"},
          {scbcol, COLOR_DEFAULT, xop2}, {scfcol, COLOR_DEFAULT, ""}}},
        {"reverse off keeps a default side default", "xterm",
         {{scfcol, 2, "<c2>"}, {scbcol, COLOR_DEFAULT, ""}, {screv, 0, "\x1b[27m<c2>"}}},
        {"no op: me", "vt100",
         {{scbcol, 5, "<d5>"}, {scfcol, 6, "<c6>"}, {scbcol, COLOR_DEFAULT, "\x1b[0m<c6>"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        static char area[2048];
        const bool made = std::string(c.entry) == "xterm-op";
        if (made)
            setenv("TERMINFO", entries.dir().c_str(), 1);
        const int found = tgetent(area, c.entry);
        if (made)
            unsetenv("TERMINFO");
        ASSERT_EQ(found, 1);
        tcapfetch();
        fake_colours(true);
        for (const Step &st : c.steps) {
            st.op(st.colour);
            EXPECT_EQ(sent(), st.out);
        }
    }
}

TEST_F(TcapTest, NoColoursWithoutC0) {
    fake_colours(false);
    scfcol(3);
    scbcol(3);
    screv(0);
    EXPECT_EQ(sent(), "\x1b[27m");
    // A request that could not be sent must not be remembered, or it would look like a colour
    // already in force.
    EXPECT_EQ(cfcolor, -1);
    EXPECT_EQ(cbcolor, -1);
}

TEST_F(TcapTest, PaletteCommands) {
    struct Case {
        const char *command;
        int status;
        const char *cap;      // the colour string changed, or nullptr
        const char *value;
    };
    // Numbers 0 to 7 change the "c" strings and 8 to 15 the "d" strings, so 12 is "d4". A number
    // out of range, one with other characters in it or a missing string gives 1; a bare "CLRMAP"
    // or an unknown word gives 0 and changes nothing.
    const Case cases[] = {
        {"CLRMAP 3 <three>", 0, "c3", "<three>"},
        {"CLRMAP 12 <bg four>", 0, "d4", "<bg four>"},
        {"CLRMAP 3 <again>", 0, "c3", "<again>"},
        {"CLRMAP 16 x", 1, nullptr, nullptr},
        {"CLRMAP -1 x", 1, nullptr, nullptr},
        {"CLRMAP 2x y", 1, nullptr, nullptr},
        {"CLRMAP 3", 1, nullptr, nullptr},
        {"CLRMAP 3 ", 1, nullptr, nullptr},
        {"CLRMAP", 0, nullptr, nullptr},
        {"COLOUR 3 x", 0, nullptr, nullptr},
        {"KEYMAP FN1 ", 1, nullptr, nullptr},
        {"KEYMAP FN1", 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Taken afresh for each command, because earlier rows have already replaced strings.
        // Entries that should not change are compared by pointer, which also catches a needless
        // copy.
        std::array<const char *, NCAPS> before{};
        for (int i = 0; i < NCAPS; ++i)
            before[i] = capbind[i].value;
        const int nodes = nxtkey;
        EXPECT_EQ(spal(c.command), c.status);
        // Neither a colour command nor an incomplete KEYMAP may add a node to the key map.
        EXPECT_EQ(nxtkey, nodes);
        for (int i = 0; i < NCAPS; ++i) {
            if (c.cap != nullptr && std::string(capbind[i].name) == c.cap)
                EXPECT_STREQ(capbind[i].value, c.value);
            else
                EXPECT_EQ(capbind[i].value, before[i]) << capbind[i].name;
        }
    }
    // A colour given by the palette makes colours usable.
    EXPECT_EQ(spal("CLRMAP 0 <zero>"), 0);
    // Forget the current colour so that the request is sent. Colour 8 uses string 8 - 8 = 0, the
    // one just given.
    cfcolor = -1;
    scfcol(8);
    EXPECT_EQ(sent(), "<zero>");
}

TEST_F(TcapTest, ClrmapOutOfMemoryLeavesTheColourMissing) {
    ASSERT_EQ(spal("CLRMAP 5 <five>"), 0);
    // 1 makes the very next allocation fail, which is the one for the new string.
    alloc_fail_countdown = 1;
    EXPECT_EQ(spal("CLRMAP 5 <new five>"), 0);
    alloc_fail_countdown = 0;
    // The status is still 0, so the null entry is the one sign of the failure; the old "<five>" is
    // not kept.
    EXPECT_EQ(capbind[capindex("c5")].value, nullptr);
    EXPECT_EQ(spal("CLRMAP 5 <five>"), 0);
    EXPECT_STREQ(capbind[capindex("c5")].value, "<five>");
}

TEST_F(TcapTest, KeymapStoresASequence) {
    // stock takes a pointer to writable characters, so a literal won't do.
    char name[] = "FN1";
    const int code = stock(name);
    const int nodes = nxtkey;
    EXPECT_EQ(spal("KEYMAP FN1 \x1b[99~"), 0);
    // The sequence has five bytes: ESC, [, 9, 9 and ~. With the first two shared, three nodes are
    // new.
    EXPECT_EQ(nxtkey, nodes + 3);   // ESC and [ are shared with the xterm keys
    // Nodes are added in the order of the bytes, so the newest one is for the last byte. It ends
    // the sequence, so it has the key code and no child.
    const KeyNode *np = &keymap[nxtkey - 1];
    EXPECT_EQ(np->byte, '~');
    EXPECT_EQ(np->child, nullptr);
    EXPECT_EQ(np->code, code);
}

TEST_F(TcapTest, TheBufferHolds256BytesAndFlushesWhenFull) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text that stdio still holds for the real output would otherwise be written into the pipe
    // later and mix with the driver's bytes.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fds[1], 1);
    auto drained = [&]() {
        std::string s;
        char buf[1024];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    };
    // The write end stays open during the test, so a blocking read of the empty pipe would wait
    // forever; now it fails and ends the loop in drained.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (int i = 0; i < NOBUF; ++i)
        ttputc('a' + i % 26);
    const std::string none = drained();
    // The buffer is exactly full and nothing has been sent. This byte pushes the full load out and
    // stays behind alone, so outbuft is then 1.
    ttputc('!');
    const std::string first = drained();
    const int left = outbuft;
    ttflush();
    const std::string second = drained();
    // Output is put back before the checks, so that their failure messages are seen and don't go
    // into the pipe.
    dup2(saved, 1);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(none, "");
    ASSERT_EQ(first.size(), static_cast<std::size_t>(NOBUF));
    EXPECT_EQ(first[0], 'a');
    // For 256 bytes the last index is 255, and 255 % 26 is 21, the letter "v".
    EXPECT_EQ(first[NOBUF - 1], 'a' + (NOBUF - 1) % 26);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(second, "!");
    EXPECT_EQ(outbuft, 0);
}

}  // namespace

namespace {

// Terminal descriptions without "c0" get eight colour strings each way from
// "AF" and "AB"; one without those stays without colour.
TEST(TcapColours, MadeFromTheStandardCapabilities) {
    struct Case {
        const char *term;
        bool colours;
    };
    const Case cases[] = {
        {"xterm", true}, {"xterm-256color", true}, {"tmux", true},
        {"screen", true}, {"linux", true}, {"vt100", false}, {"dumb", false},
    };
    static char area[4096];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        if (tgetent(area, c.term) != 1) {
            ADD_FAILURE() << "no terminal description";
            // One missing description is reported as a failure, but the other terminals are still
            // tried.
            continue;
        }
        tcapfetch();
        for (int n = 0; n < 8; ++n) {
            const char *fg = capbind[capindex("c0") + n].value;
            const char *bg = capbind[capindex("d0") + n].value;
            if (!c.colours) {
                EXPECT_EQ(fg, nullptr);
                EXPECT_EQ(bg, nullptr);
                continue;
            }
            // Building a std::string from a null pointer is undefined, so the test has to stop
            // here if a string is missing.
            ASSERT_NE(fg, nullptr);
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(std::string(fg), "\x1b[3" + std::to_string(n) + "m");
            EXPECT_EQ(std::string(bg), "\x1b[4" + std::to_string(n) + "m");
        }
        outbuft = 0;
        // The previous terminal left 9 and 4 as the colours in force; without this the same
        // requests would send nothing.
        cfcolor = cbcolor = -1;
        scfcol(9);
        scbcol(4);
        const std::string out(reinterpret_cast<const char *>(outbuf.data()), static_cast<std::size_t>(outbuft));
        // Foreground 9 uses string 1, hence 31, and background 4 gives 44. Without colour strings
        // both calls are silent.
        EXPECT_EQ(out, c.colours ? "\x1b[31m\x1b[44m" : "");
        outbuft = 0;
    }
    // This test has no fixture to restore the tables, so it loads xterm again for the tests that
    // follow.
    ASSERT_EQ(tgetent(area, "xterm"), 1);
    tcapfetch();
    cfcolor = cbcolor = -1;
}

}  // namespace
