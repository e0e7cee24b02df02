// Search commands and the fast literal scan.
#pragma once
#include <array>
#include "text/core.h"

extern std::array<char, NSTRING> pat;   // the search pattern
void setjtable();
