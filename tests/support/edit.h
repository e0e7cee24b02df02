// Texts with the point in them, for the editing tests: "ab|c" is the text
// "ab", the point, "c". Lines are separated by '\n' and each text line ends
// with one; a '|' after the last '\n' is the end of the buffer.
#pragma once
#include <string>
#include <string_view>

#include "headless.h"

namespace edit {

constexpr char POINT = '|';

// Replaces the current buffer's text and puts the point where the '|' is
// (at the start when there is none).
void put(std::string_view text);
// The current buffer's text with a '|' at the current window's point.
std::string shown();
// Plays keys through the real command loop, from a fresh script.
void play(std::string_view keys);
// The last message written.
std::string message();

// A case of the editing tests: the text before (with the point), the keys
// played, the text after.
struct Case {
    const char *before;
    const char *keys;
    const char *after;
};
void run_cases(const Case *begin, const Case *end);

// A command called directly with its argument.
struct CallCase {
    const char *before;
    CmdFn fn;
    int f, n;
    const char *after;
    int status;
};
void run_calls(const CallCase *begin, const CallCase *end);

}  // namespace edit
