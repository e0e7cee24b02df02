// The headless terminal: a TermDriver that plays a script of keys and records
// what the editor sends, so that tests run the real command loop with no
// terminal. When the script runs out, the driver requests an exit and hands
// out the abort key, so that a prompt still waiting gives up and the loop
// returns.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/core.h"

namespace headless {

// Everything the driver saw.
struct Record {
    std::string output;          // bytes written, moves as "\x1b[r;cH"
    int beeps = 0;
    std::vector<int> keys;       // script still to play
    std::size_t next = 0;
    int rows = 24;               // terminal lines
    int cols = 80;
    // Called before each key of the script is handed out (rec.next is its
    // index), so that long runs can check the editor between keys.
    std::function<void()> onkey;
};
extern Record rec;

// Installs the driver as `term` with the given size and an empty script.
void install(int rows = 24, int cols = 80);
// Gives the driver a scrolling region: it records a scroll of rows top to
// bottom by n as ESC[t;br ESC[nS (up) or ESC[nT (down) ESC[r.
void enable_scroll();
// Appends raw terminal bytes to the script.
void feed(std::string_view bytes);
// Appends key codes as the terminal driver would return them.
void feed_codes(const std::vector<int> &codes);

// Frees every screen, window and buffer and puts the editor's globals back
// to their start-up values (so that each test starts from scratch).
void reset_editor();
// Builds the start-up state on the headless terminal: reset, edinit("main"),
// the character tables.
void start_editor(int rows = 24, int cols = 80);
// Runs the real command loop until the script is exhausted or an exit is
// requested; returns the loop's value.
int run_loop();

// The text of a buffer, lines joined by '\n' (each line followed by one).
std::string text_of(const Buffer *bp);
// Replaces the current buffer's text with s (lines split at '\n'), point at
// the start; no undo records, flags cleared.
void set_text(std::string_view s);
// Line number (from 1) and offset of a window's point.
int point_line(const Window *wp);
// Adds a window showing the current buffer below the last one, taking rows
// from it, as the window commands will; returns it.
Window *add_window();

// Every window of every screen points into its own buffer: point, top line
// and marks on its lines, offsets within them (fails the test otherwise).
void expect_windows_consistent();
// The same and more as a value, for fuzz targets and long runs: "" when
// every screen, window, point and mark is valid and every buffer's window
// count right, else what is wrong. (The current buffer may differ from the
// current window's for a while, as in quick-exit: not checked.)
std::string windows_fault();

// A test fixture with a started editor; frees everything afterwards.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { start_editor(); }
    void TearDown() override { reset_editor(); }
};

}  // namespace headless
