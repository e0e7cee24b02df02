/*
 * Runs the editor without a terminal: a driver of plain functions appends all output to one global
 * record and takes its keys from a script in the same record. start_editor clears what an earlier
 * run left, installs the driver and sets the editor up; a test then feeds keys and calls run_loop,
 * which ends because reading past the script asks for an exit. Other helpers load and read buffer
 * text or split a window. Two checks walk the screens, windows and lines to find points and marks
 * that are off their buffer, one through gtest assertions, the other by returning the first fault
 * as text.
 */
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "edit/basic.h"
#include "edit/random.h"
#include "edit/word.h"
#include "files/lock.h"
#include "highlight/highlight.h"
#include "terminal/dirs.h"
#include "display/window.h"
#include "edit/region.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/char.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"

namespace headless {

// The driver's functions have no context argument, so what they share has to be global. install
// replaces it whole, which also drops keys fed earlier: feed after install.
Record rec;

namespace {

int h_nothing() { return 0; }
int h_nothing1(int) { return 0; }
int h_writechar(int c) {
    rec.output.push_back(static_cast<char>(c));
    return 0;
}
// Rows and columns count from 0 here and from 1 in the escape sequence: row 0, column 4 becomes
// ESC[1;5H.
int h_move(int row, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    rec.output += buf;
    return 0;
}
int h_eraseeol() {
    rec.output += "\x1b[K";
    return 0;
}
int h_eraseeop() {
    rec.output += "\x1b[2J";
    return 0;
}
// Reverse video as the usual escape sequences: on ESC[7m, off ESC[27m.
int h_reverse(int state) {
    rec.output += state ? "\x1b[7m" : "\x1b[27m";
    return 0;
}
int h_beep() {
    ++rec.beeps;
    return 0;
}
// Limits scrolling to the rows top to bottom, scrolls, then lifts the limit. The sign of n picks
// the direction: top 1, bottom 9, n -3 gives ESC[2;10r, ESC[3T, ESC[r.
int h_scroll(int top, int bottom, int n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dr\x1b[%d%c\x1b[r", top + 1, bottom + 1, n > 0 ? n : -n,
                  n > 0 ? 'S' : 'T');
    rec.output += buf;
    return 0;
}
// The hook runs before a key is handed out, so it sees the editor as the keys before it left it.
// It does not run once the script is used up.
int h_readchar() {
    if (rec.next < rec.keys.size() && rec.onkey)
        rec.onkey();
    // Tested a second time because the hook may have changed the script or the position in it.
    if (rec.next < rec.keys.size())
        return rec.keys[rec.next++];
    // Without the exit request, a loop that finds no more keys would read forever.
    reqexit(0);
    return 0x07;   // the abort key, so that a waiting prompt gives up
}

}  // namespace

void install(int rows, int cols) {
    rec = Record{};
    rec.rows = rows;
    rec.cols = cols;
    TermDriver d{};
    // The driver gets the number of the last row, not the count: 24 rows are stored as 23, while
    // columns are stored as they are.
    d.maxrows = d.rows = static_cast<short>(rows - 1);
    d.maxcols = d.cols = static_cast<short>(cols);
    d.margin = 8;
    d.scrollsize = 64;
    d.pause = 10;
    d.open = d.close = d.kbdopen = d.kbdclose = d.flush = h_nothing;
    d.readchar = h_readchar;
    d.writechar = h_writechar;
    d.move = h_move;
    d.eraseeol = h_eraseeol;
    d.eraseeop = d.cleardesk = h_eraseeop;
    d.beep = h_beep;
    d.reverse = h_reverse;
    d.resolution = d.setfg = d.setbg = h_nothing1;
    term = d;
}

// Call it after install, which overwrites the whole of term and does not set the scroll function.
void enable_scroll() { term.scroll = h_scroll; }

// Going through unsigned char keeps bytes above 0x7f positive: \xc3 is stored as 195, not -61.
void feed(std::string_view bytes) {
    for (unsigned char c : bytes)
        rec.keys.push_back(c);
}

void feed_codes(const std::vector<int> &codes) {
    rec.keys.insert(rec.keys.end(), codes.begin(), codes.end());
}

void reset_editor() {
    while (first_screen != nullptr) {
        Screen *sp = first_screen;
        first_screen = sp->next;
        free_screen(sp);
    }
    while (bheadp != nullptr) {
        Buffer *bp = bheadp;
        // A test may leave the buffer shown, executing or changed; these traces are cleared so
        // that they do not stand in the way of zotbuf. The loop relies on each successful call
        // taking the head off the list, so a refusal aborts instead of looping forever.
        bp->windows = 0;
        bp->execs = 0;
        bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
        unnarrow(bp);
        if (zotbuf(bp) != TRUE)
            std::abort();
    }
    lockforget();
    curbp = nullptr;
    // The screens and buffers are freed by now, so pointers to them must not survive into the next
    // run.
    curwp = wheadp = nullptr;
    blistp = slistp = ulistp = nullptr;
    eexitflag = FALSE;
    eexitval = 0;
    esctime = 500;
    gflags = 1;
    gmode = 0;
    restflag = FALSE;
    lastflag = thisflag = prefix = 0;
    predef = TRUE;
    prenum = 0;
    exec_error = FALSE;
    kbdmode = 0;
    kbdptr = kbdend = kbdrep = 0;
    fillcol = 72;
    wlflag = 0;
    wordlist.fill(0);
    clexec = FALSE;
    lastkey = 0;
    cpending = FALSE;
    charpending = 0;
    xpos = ypos = 0;
    dispundo = FALSE;
    dirclose();
    undoflag = TRUE;
    undoing = FALSE;
    alloc_fail_countdown = 0;
    alloc_fail_until_freed = 0;
    access_time = 0;
    tabsize = 8;
    stabsize = 0;
    curgoal = 0;
    overlap = 2;
    setfield(paralead, " \t");
    setfield(fmtlead, "");
    discmd = disinp = TRUE;
    mpresf = FALSE;
    lastmesg.fill('\0');
    vtreset();
    kinit();
    yankflag = FALSE;
    swindow = nullptr;
    popflag = TRUE;
    hlinit();
}

// The order matters: the old state is freed first, and the driver and the character tables are in
// place before edinit runs.
void start_editor(int rows, int cols) {
    reset_editor();
    install(rows, cols);
    initchars();
    edinit(mainbuf);
}

// Clears the exit flag and bit 0x4 once the loop has returned, so that the next run does not start
// with them set.
int run_loop() {
    const int v = editloop();
    eexitflag = FALSE;
    gflags &= ~0x4;
    return v;
}

// The lines form a ring closed by the header, which holds no text itself. Each line gets a
// newline, so text set as "a\nb" reads back as "a\nb\n".
std::string text_of(const Buffer *bp) {
    std::string s;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        s.append(lp->text(), static_cast<std::size_t>(lp->length));
        s.push_back('\n');
    }
    return s;
}

// A newline ends a line and does not start another: "a\n" makes one line, "a\n\nb" makes three,
// and empty text adds none.
void set_text(std::string_view s) {
    Buffer *bp = curbp;
    bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    if (bclear(bp) != TRUE)
        std::abort();
    while (!s.empty()) {
        const std::size_t nl = s.find('\n');
        const std::string_view line = s.substr(0, nl);
        if (addline(bp, line) != TRUE)
            std::abort();
        s = nl == std::string_view::npos ? std::string_view{} : s.substr(nl + 1);
    }
    // The old lines are gone, so every window in this list that shows the buffer is moved to the
    // new first line and loses its marks. With no lines, header->next is the header itself, still
    // a valid place.
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->buffer == bp) {
            wp->dotline = wp->topline = bp->header->next;
            wp->dotpos = 0;
            wp->marklines.fill(nullptr);
        }
    undo_zot(bp);
    bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
}

// Counts from 1. A point on the header, after the last line, gives the line count plus one; a
// point that is not in the buffer gives -1.
int point_line(const Window *wp) {
    int n = 1;
    for (const Line *lp = wp->buffer->header->next; lp != wp->dotline; lp = lp->next) {
        if (lp == wp->buffer->header)
            return -1;
        ++n;
    }
    return n;
}

// Splits the last window, leaving one row between the halves: 10 rows from row 0 become rows 0 to
// 4 and rows 6 to 9. The struct copy gives the new window the same buffer, point and marks, so the
// buffer's window count must go up too.
Window *add_window() {
    Window *last = wheadp;
    while (last->next != nullptr)
        last = last->next;
    auto *wp = static_cast<Window *>(std::calloc(1, sizeof(Window)));
    *wp = *last;
    wp->next = nullptr;
    const int half = last->rows / 2;
    wp->rows = static_cast<int16_t>(last->rows - half - 1);
    last->rows = static_cast<int16_t>(half);
    wp->toprow = static_cast<int16_t>(last->toprow + half + 1);
    last->next = wp;
    ++wp->buffer->windows;
    return wp;
}

namespace {

// Starts at the header, so the header counts as a line of the buffer: it is where a point at the
// very end stands.
bool online(const Buffer *bp, const Line *target) {
    const Line *lp = bp->header;
    do {
        if (lp == target)
            return true;
        lp = lp->next;
    } while (lp != bp->header);
    return false;
}

}  // namespace

void expect_windows_consistent() {
    for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
        for (Window *wp = sp->windows; wp != nullptr; wp = wp->next) {
            const Buffer *bp = wp->buffer;
            ASSERT_NE(bp, nullptr);
            // These are ASSERTs because they return at once, before the length of a line that is
            // not in the buffer would be read.
            ASSERT_TRUE(online(bp, wp->dotline));
            ASSERT_TRUE(online(bp, wp->topline));
            EXPECT_GE(wp->dotpos, 0);
            EXPECT_LE(wp->dotpos, wp->dotline->length);
            for (int i = 0; i < MARKCOUNT; ++i)
                if (wp->marklines[i] != nullptr) {
                    ASSERT_TRUE(online(bp, wp->marklines[i]));
                    EXPECT_LE(wp->markpos[i], wp->marklines[i]->length);
                }
        }
}

namespace {

// The lines of each buffer, gathered once per check: points and marks are
// looked up in them, so that a check costs one walk of every buffer.
std::unordered_map<const Buffer *, std::unordered_set<const Line *>> linesof;

// The first question about a buffer walks its ring and stores every line, header included; later
// ones are set lookups. The stored pointers hold only while no line is added or freed.
bool inbuffer(const Buffer *bp, const Line *target) {
    auto it = linesof.find(bp);
    if (it == linesof.end()) {
        std::unordered_set<const Line *> &lines = linesof[bp];
        const Line *lp = bp->header;
        do {
            lines.insert(lp);
            lp = lp->next;
        } while (lp != bp->header);
        it = linesof.find(bp);
    }
    return it->second.count(target) != 0;
}

// What is wrong with a point or mark lp, pos of bp, or "".
std::string placefault(const Buffer *bp, const Line *lp, int32_t pos, const char *what) {
    // Membership is tested first, by address alone, so lp->length is read only from a line known
    // to be in the buffer. A position equal to the length is allowed: it is the end of the line.
    if (lp == nullptr || !inbuffer(bp, lp))
        return std::string(what) + " off the lines of " + bp->name.data();
    if (pos < 0 || pos > lp->length)
        return std::string(what) + " past its line in " + bp->name.data();
    return "";
}

}  // namespace

// Returns the first fault found, or "" when there is none, so it can be called where no gtest
// assertion is wanted.
std::string windows_fault() {
    // Lines may have been freed since the last check, and their addresses used again, so nothing
    // gathered then may be kept.
    linesof.clear();
    // curbp may differ from curwp's buffer for a while (quick-exit saving
    // each changed buffer asks its questions so), so that is not checked.
    if (curwp == nullptr || curbp == nullptr)
        return "no current window or buffer";
    if (first_screen == nullptr)
        return "no screen";
    // The screen in use keeps its windows and current window in wheadp and
    // curwp; the others in their own fields.
    auto windows = [](const Screen *sp) { return sp == first_screen ? wheadp : sp->windows; };
    auto current = [](const Screen *sp) { return sp == first_screen ? curwp : sp->curwin; };
    std::string fault;
    // The buffer's count must equal its windows over all screens: shown twice on one screen and
    // once on another, it has to be 3.
    for (const Buffer *bp = bheadp; bp != nullptr && fault.empty(); bp = bp->next) {
        int showing = 0;
        for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
            for (Window *wp = windows(sp); wp != nullptr; wp = wp->next)
                showing += wp->buffer == bp;
        if (showing != bp->windows)
            return std::string("window count wrong for ") + bp->name.data();
        // The buffer's own point and marks are checked only while no window shows it; otherwise
        // those of its windows are checked below.
        if (showing == 0) {
            fault = placefault(bp, bp->dotline, bp->dotpos, "buffer point");
            for (int i = 0; i < MARKCOUNT && fault.empty(); ++i)
                if (bp->marklines[i] != nullptr)
                    fault = placefault(bp, bp->marklines[i], bp->markpos[i], "buffer mark");
        }
    }
    for (Screen *sp = first_screen; sp != nullptr && fault.empty(); sp = sp->next) {
        bool hascur = false;
        for (Window *wp = windows(sp); wp != nullptr && fault.empty(); wp = wp->next) {
            hascur = hascur || wp == current(sp);
            const Buffer *bp = wp->buffer;
            bool listed = false;
            for (const Buffer *b = bheadp; b != nullptr; b = b->next)
                listed = listed || b == bp;
            // Returns before placefault would walk the ring of a buffer that is no longer in the
            // list.
            if (!listed)
                return "a window shows a buffer that is gone";
            fault = placefault(bp, wp->dotline, wp->dotpos, "point");
            if (fault.empty())
                fault = placefault(bp, wp->topline, 0, "top line");
            for (int i = 0; i < MARKCOUNT && fault.empty(); ++i)
                if (wp->marklines[i] != nullptr)
                    fault = placefault(bp, wp->marklines[i], wp->markpos[i], "mark");
            if (fault.empty() && (wp->rows < 1 || wp->toprow < 0))
                fault = "a window without rows";
        }
        // An earlier fault stops the window loop, perhaps before the current window was reached,
        // so hascur means something only when no fault was found.
        if (fault.empty() && !hascur)
            fault = "a screen's current window is not among its windows";
    }
    return fault;
}

}  // namespace headless
