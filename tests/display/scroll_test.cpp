// Terminals that can scroll a part of themselves: rows a window already
// shows are moved there instead of being sent again, and what the terminal
// shows is always what the windows hold.
#include <random>

#include "fixture.h"

using namespace display_test;
using headless::set_text;

namespace {

// Lines long enough, and different enough from each other, that sending one
// costs more than a scroll request.
std::string long_lines(int n) {
    static const char *const words[] = {"alpha", "bravo", "delta", "echo", "golf", "hotel",
                                        "kilo", "lima", "oscar", "papa", "romeo", "zulu"};
    std::mt19937 rng(3);
    std::string s;
    for (int i = 1; i <= n; ++i) {
        std::string line = "line " + std::to_string(i);
        while (line.size() < 60)
            line += std::string(" ") + words[rng() % std::size(words)];
        s += line + "\n";
    }
    return s;
}

bool scrolled(const std::string &out) {
    return out.find("S\x1b[r") != std::string::npos || out.find("T\x1b[r") != std::string::npos;
}

class ScrollTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        headless::enable_scroll();
    }
    // The model's rows equal the virtual screen's text rows and mode lines.
    void expect_screen_matches() {
        for (int r = 0; r < term.rows; ++r) {
            std::string want(vscreen[r]->text(), static_cast<std::size_t>(term.cols));
            while (!want.empty() && want.back() == ' ')
                want.pop_back();
            ASSERT_EQ(scr.line(r), want) << "row " << r;
        }
    }
    // Plays keys through the command loop, one at a time, checking the
    // terminal after each.
    void play_checked(const std::vector<int> &keys) {
        for (int c : keys) {
            SCOPED_TRACE(c);
            rec().keys.assign(1, c);
            rec().next = 0;
            headless::run_loop();
            scr.sync();
            expect_screen_matches();
            if (HasFatalFailure())
                return;
        }
    }
    std::size_t page_bytes(int key) {
        rec().keys.assign(1, key);
        rec().next = 0;
        const std::size_t from = rec().output.size();
        headless::run_loop();
        scr.sync();
        return rec().output.size() - from;
    }
};

TEST_F(ScrollTest, PagesMoveTheRowsTheyKeep) {
    set_text(long_lines(200));
    show(TRUE);
    rec().output.clear();
    scr.seen = 0;
    const std::size_t down = page_bytes(KCONTROL | 'V');
    expect_screen_matches();
    EXPECT_EQ(row(0).substr(0, 8), "line 21 ");   // 22 rows, 2 kept
    EXPECT_EQ(row(1).substr(0, 8), "line 22 ");
    EXPECT_NE(rec().output.find("\x1b[1;22r\x1b[20S\x1b[r"), std::string::npos);
    rec().output.clear();
    scr.seen = 0;
    const std::size_t up = page_bytes(KCONTROL | 'Z');
    expect_screen_matches();
    EXPECT_EQ(row(0).substr(0, 7), "line 1 ");
    EXPECT_NE(rec().output.find("\x1b[1;22r\x1b[20T\x1b[r"), std::string::npos);

    // The same pages without scrolling send more: the kept rows again.
    term.scroll = nullptr;
    const std::size_t down_plain = page_bytes(KCONTROL | 'V');
    expect_screen_matches();
    EXPECT_LT(down, down_plain);
    EXPECT_GT(up, 0u);
}

// Once colours were sent, a scroll is used only where the rows it uncovers
// take the window's own background.
TEST_F(ScrollTest, ColoursSentScrollOnlyOnTheWindowsBackground) {
    struct Case {
        int bce;
        int sentbg;
        int windowbg;
        bool scrolls;
    };
    const Case cases[] = {
        {FALSE, -1, 0, true}, {TRUE, 0, 0, true}, {TRUE, 0, 4, false}, {FALSE, 0, 0, false},
    };
    const int savedbce = bcexist;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bce) + " " + std::to_string(c.sentbg) + " " +
                     std::to_string(c.windowbg));
        headless::start_editor();
        headless::enable_scroll();
        scr = headless::ScreenModel{24, 80};
        set_text(long_lines(200));
        curwp->bcolor = static_cast<int8_t>(c.windowbg);
        show(TRUE);
        bcexist = c.bce;
        cfcolor = c.sentbg < 0 ? -1 : 7;
        cbcolor = c.sentbg;
        rec().output.clear();
        scr.seen = 0;
        page_bytes(KCONTROL | 'V');
        expect_screen_matches();
        EXPECT_EQ(scrolled(rec().output), c.scrolls);
    }
    bcexist = savedbce;
    cfcolor = cbcolor = -1;
}

TEST_F(ScrollTest, OneRowChangedSendsNoScroll) {
    set_text(long_lines(50));
    show(TRUE);
    rec().output.clear();
    scr.seen = 0;
    play_checked({'x', KCONTROL | 'N', KCONTROL | 'N'});
    EXPECT_FALSE(scrolled(rec().output));
    EXPECT_EQ(row(0).substr(0, 7), "xline 1");
}

// The windows coming back after a pop-up: the rows the listing covered are
// rewritten, each ending in one erase to the end of the line. A shift of the
// rows must not be chosen when that costs more, so a terminal that can
// scroll never gets more bytes than one that cannot, and shows the same.
TEST_F(ScrollTest, AfterAPopUpScrollingNeverSendsMoreThanRewriting) {
    struct Case {
        const char *name;
        std::string text;
        int buffers;   // more buffers: a listing of two pages, a space for each
    };
    const Case cases[] = {
        {"short lines", numbered(30), 0},
        {"long lines", long_lines(30), 0},
        {"long, then short lines", long_lines(5) + numbered(25), 0},
        {"a listing of two pages", numbered(30), 30},
    };
    const auto saved_scroll = term.scroll;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.buffers; ++i) {
            Buffer *bp = bfind(("notes" + std::to_string(i)).c_str(), TRUE, 0);
            ASSERT_NE(bp, nullptr);
            setfield(bp->filename, "/home/user/projects/notes" + std::to_string(i) + ".txt");
        }
        std::size_t sent[2] = {0, 0};
        for (int scrolls = 0; scrolls < 2; ++scrolls) {
            term.scroll = scrolls != 0 ? saved_scroll : nullptr;
            set_text(c.text);
            // A file name widens the listing's rows.
            setfield(curbp->filename, "/home/user/projects/notes.txt");
            sgarbf = TRUE;   // both runs start from a cleared terminal
            curwp->flags |= WIN_HARD;
            show(TRUE);
            rec().output.clear();
            scr.seen = 0;
            // List the buffers in a pop-up; the space that ends it is read
            // by the pop-up in the same run of the loop.
            rec().keys = {0x18, KCONTROL | 'B', ' '};
            if (c.buffers > 0)
                rec().keys.push_back(' ');
            rec().next = 0;
            headless::run_loop();
            scr.sync();
            expect_screen_matches();
            EXPECT_EQ(row(0), c.text.substr(0, c.text.find('\n')));
            sent[scrolls] = rec().output.size();
        }
        EXPECT_LE(sent[1], sent[0]);
    }
    term.scroll = saved_scroll;
}

// Random motions, typing, deletions and windows: after every key the
// terminal shows exactly the virtual screen.
TEST_F(ScrollTest, RandomSessionsKeepTheTerminalRight) {
    set_text(long_lines(300));
    show(TRUE);
    rec().output.clear();
    scr.seen = 0;
    const int keys[] = {KCONTROL | 'V', KCONTROL | 'Z', KCONTROL | 'N', KCONTROL | 'P',
                        KCONTROL | 'N', KCONTROL | 'N', KFUNC | 'N', KFUNC | 'P',
                        'a', '\r', KCONTROL | 'D', KCONTROL | 'K', KCONTROL | 'Y',
                        KCONTROL | 'X', KCONTROL | 'O', KCONTROL | 'L'};
    std::mt19937 rng(7);
    std::vector<int> script;
    for (int i = 0; i < 600; ++i) {
        const int c = keys[rng() % std::size(keys)];
        if (c == (KCONTROL | 'X')) {
            // C-x 2 splits, C-x o moves between windows, C-x 1 joins again.
            const char second = "21oo"[rng() % 4];
            script.push_back(0x18);
            script.push_back(second);
            continue;
        }
        script.push_back(c);
    }
    play_checked(script);
    EXPECT_TRUE(scrolled(rec().output));   // the session did scroll
}

}  // namespace
