// The highlighting states a buffer's lines start in, worked out the plain
// way: one scan from its first line, for tests and fuzz targets to hold the
// kept and incremental states against.
#pragma once
#include <vector>

#include "highlight/highlight.h"

// The state at the start of each line of bp in language lg.
std::vector<int> hlscanned(const Buffer *bp, const Language &lg);
