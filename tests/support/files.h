// Files for tests and fuzz targets: a fixture written, the bytes of a file
// the editor wrote (all of it, "" when it cannot be read), and the hash the
// trust list keeps.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Writes bytes as the whole of the file at path (when new, with the mode
// the umask leaves of 0666, as any program would make it); a fixture that
// cannot be written ends the run.
inline void spit(const std::string &path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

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
