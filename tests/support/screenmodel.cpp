/*
 * Replays recorded terminal output on a grid of characters. sync() passes the part of rec.output
 * beyond seen to apply(), which changes cells and attrs in step and hands region scrolls to
 * scroll(). The cursor, the reverse flag and the region carry over from one call to the next.
 */
#include "screenmodel.h"

#include <cstdlib>

#include "headless.h"

namespace headless {

ScreenModel::ScreenModel(int r, int c)
    : rows(r), cols(c),
      cells(static_cast<std::size_t>(r), std::string(static_cast<std::size_t>(c), ' ')),
      attrs(static_cast<std::size_t>(r), std::string(static_cast<std::size_t>(c), '.')) {}

namespace {

// Splits "12;5" into numbers; an empty field counts as missing (0).
std::vector<int> params(std::string_view s) {
    // The last field is pushed after the loop, so the result is never empty and apply() can read
    // p[0] unchecked: "" gives {0} and "12;" gives {12, 0}.
    std::vector<int> out;
    std::string cur;
    for (char ch : s) {
        if (ch == ';') {
            out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
    return out;
}

}  // namespace

void ScreenModel::apply(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        if (ch == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < bytes.size() && (bytes[j] == ';' || (bytes[j] >= '0' && bytes[j] <= '9')))
                ++j;
            // Without a final byte the sequence counts once as unknown, and nothing of it is kept
            // for the next call.
            if (j >= bytes.size()) {
                ++unknown;
                return;
            }
            const std::vector<int> p = params(bytes.substr(i + 2, j - i - 2));
            const char fin = bytes[j];
            // Parameters count from 1, the grid from 0: ESC[5;10H gives row 4, col 9.
            if (fin == 'H' && p.size() == 2) {
                row = p[0] - 1;
                col = p[1] - 1;
            } else if (fin == 'K' && p[0] == 0) {
                if (row >= 0 && row < rows)
                    for (int c = col < 0 ? 0 : col; c < cols; ++c) {
                        cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = ' ';
                        attrs[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = '.';
                    }
            } else if (fin == 'J' && p[0] == 2) {
                for (int r = 0; r < rows; ++r) {
                    cells[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(cols), ' ');
                    attrs[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(cols), '.');
                }
            } else if (fin == 'r') {
                // The scrolling region; no parameters: the whole screen.
                rtop = p.size() == 2 ? p[0] - 1 : 0;
                rbottom = p.size() == 2 ? p[1] - 1 : rows - 1;
                row = col = 0;
            } else if (fin == 'S' || fin == 'T') {
                // A missing or zero count means one row; a negative n scrolls down, so ESC[3T
                // becomes scroll(-3).
                scroll(fin == 'S' ? (p[0] == 0 ? 1 : p[0]) : -(p[0] == 0 ? 1 : p[0]));
            } else if (fin == 'm' && p[0] == 7) {
                reverse = true;
            } else if (fin == 'm' && (p[0] == 27 || p[0] == 0)) {
                reverse = false;
            } else {
                ++unknown;
            }
            i = j;
            continue;
        }
        if (ch == '\r') {
            col = 0;
        } else if (ch == '\n') {
            // Only the row changes; even on the last row nothing scrolls.
            ++row;
        } else if (ch == '\b') {
            if (col > 0)
                --col;
        } else if (ch == 0x07) {
            // the bell shows nothing
        } else {
            // There is no wrapping: col keeps growing past the last column, and each further byte
            // adds to outside until the cursor is moved back.
            if (row >= 0 && row < rows && col >= 0 && col < cols) {
                cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = static_cast<char>(ch);
                attrs[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = reverse ? 'R' : '.';
            } else {
                ++outside;
            }
            ++col;
        }
    }
}

void ScreenModel::scroll(int n) {
    const int top = rtop < 0 ? 0 : rtop;
    const int bottom = rbottom < 0 || rbottom >= rows ? rows - 1 : rbottom;
    const std::string blank(static_cast<std::size_t>(cols), ' ');
    const std::string plain(static_cast<std::size_t>(cols), '.');
    for (int step = 0; step < (n > 0 ? n : -n); ++step) {
        if (n > 0) {
            // Going from top to bottom reads each row before it is overwritten: with top 1 and
            // bottom 4, rows 2 to 4 move to 1 to 3 and row 4 is blanked.
            for (int r = top; r < bottom; ++r) {
                cells[static_cast<std::size_t>(r)] = cells[static_cast<std::size_t>(r + 1)];
                attrs[static_cast<std::size_t>(r)] = attrs[static_cast<std::size_t>(r + 1)];
            }
            cells[static_cast<std::size_t>(bottom)] = blank;
            attrs[static_cast<std::size_t>(bottom)] = plain;
        } else {
            // Scrolling down copies from the bottom up, for the same reason.
            for (int r = bottom; r > top; --r) {
                cells[static_cast<std::size_t>(r)] = cells[static_cast<std::size_t>(r - 1)];
                attrs[static_cast<std::size_t>(r)] = attrs[static_cast<std::size_t>(r - 1)];
            }
            cells[static_cast<std::size_t>(top)] = blank;
            attrs[static_cast<std::size_t>(top)] = plain;
        }
    }
}

std::size_t ScreenModel::sync() {
    // rec.output must not become shorter than seen between calls: the subtraction would wrap and
    // substr would throw.
    const std::size_t n = rec.output.size() - seen;
    apply(std::string_view(rec.output).substr(seen));
    seen = rec.output.size();
    return n;
}

std::string ScreenModel::line(int r) const {
    std::string s = cells[static_cast<std::size_t>(r)];
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

}  // namespace headless
