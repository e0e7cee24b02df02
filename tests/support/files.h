// Files for tests that look at what the editor wrote: the bytes of a file
// (all of it, "" when it cannot be read), and the hash the trust list keeps.
#pragma once
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The published 64-bit FNV-1a of s, written out here as the reference, in
// 16 hex digits (the form of the startup-file trust list).
inline std::string fnvhex(const std::string &s) {
    unsigned long long h = 0xcbf29ce484222325ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", h);
    return out;
}
