// Search commands.
#include "search/search.h"

#include "command/bind.h"

std::array<char, NSTRING> pat{};

void setjtable() {}
int forwhunt(int f, int n) { return notavail(f, n); }
