// Test support for the kill ring, region and window tests: placing the point
// and mark 0 by line number, and reading the kill ring's current slot.
#pragma once
#include <string>
#include <vector>

#include "text/core.h"

namespace windows {

// The n-th line (from 1) of the current buffer; the header past the last.
Line *line_at(int n);
// Puts the current window's point / mark 0 on line n (from 1) at offset pos.
void set_point(int n, int pos);
void set_mark(int n, int pos);
// The current slot's text, a line break shown as '\r' (13).
std::string current_kill();
// The number of characters in each chunk of the current slot, in order.
std::vector<int> chunk_sizes();
// The windows of the current screen, top to bottom.
std::vector<Window *> window_list();

}  // namespace windows
