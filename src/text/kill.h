// The kill ring: 16 slots of chunked text.
#pragma once
#include "text/core.h"

constexpr int KILL_APPEND = 1;
constexpr int KILL_PREPEND = 2;
void kinit();
// Adds c to the current kill. FALSE: out of memory.
[[nodiscard]] int kinsert(int direction, int c);
