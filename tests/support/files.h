// The bytes of a file, for tests that look at what the editor wrote: all of
// it, "" when it cannot be read.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
