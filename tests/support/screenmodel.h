// A model of the terminal for tests: applies the bytes the headless driver
// recorded (moves ESC[r;cH, erase to end of line ESC[K, clear ESC[2J, reverse
// video ESC[7m / ESC[27m, the scrolling region ESC[t;br and its scrolls
// ESC[nS / ESC[nT, printable bytes) to a grid of characters, so that a
// test can read back what the screen shows and where the cursor is.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace headless {

struct ScreenModel {
    int rows;
    int cols;
    std::vector<std::string> cells;   // one string of cols bytes per row
    std::vector<std::string> attrs;   // 'R' where reverse video, '.' elsewhere
    int row = 0;
    int col = 0;
    bool reverse = false;
    int outside = 0;       // bytes written where no cell is (past an edge)
    int unknown = 0;       // escape sequences the model does not know
    std::size_t seen = 0;  // bytes of rec.output applied so far

    int rtop = -1;         // the scrolling region (-1: the whole screen)
    int rbottom = -1;

    explicit ScreenModel(int rows = 24, int cols = 80);
    // Scrolls the region up n rows (down when negative).
    void scroll(int n);
    void apply(std::string_view bytes);
    // Applies what the driver recorded since the last sync; returns the
    // number of bytes that were new.
    std::size_t sync();
    // Row r with its trailing blanks removed.
    std::string line(int r) const;
    // The reverse-video mask of row r ('R' and '.').
    std::string revmask(int r) const { return attrs[static_cast<std::size_t>(r)]; }
};

}  // namespace headless
