// Search commands.
#include "search/search.h"

#include "command/bind.h"

std::array<char, NSTRING> pat{};

void setjtable() {}
