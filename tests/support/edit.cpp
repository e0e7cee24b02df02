/*
 * Turns marked text into a buffer with its point and back again, so an editing test becomes a
 * comparison of two strings. put() loads the text and places the point, play() or a direct call
 * runs the command, and shown() writes the result in the same notation. They work on the current
 * buffer and window.
 */
#include "edit.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "display/display.h"

namespace edit {

void put(std::string_view text) {
    const std::size_t at = text.find(POINT);
    std::string plain(text);
    if (at != std::string_view::npos)
        plain.erase(at, 1);
    headless::set_text(plain);
    if (at == std::string_view::npos)
        return;
    // Walk to the line and offset of the marker.
    Line *lp = curbp->header->next;
    std::size_t start = 0;
    // Offsets count in the text without the marker. For "ab\nc|d\n" at is 4: the newline at 2
    // moves to the second line with start 3, which leaves dotpos 1.
    for (std::size_t nl = plain.find('\n'); nl != std::string::npos && nl < at;
         nl = plain.find('\n', start)) {
        lp = lp->next;
        start = nl + 1;
    }
    curwp->dotline = lp;
    curwp->dotpos = static_cast<int32_t>(at - start);
    // The header line has no text, so the only offset allowed on it is 0, the end of the buffer.
    if (lp == curbp->header && curwp->dotpos != 0)
        std::abort();
}

std::string shown() {
    std::string s;
    const Line *hp = curbp->header;
    for (const Line *lp = hp->next; lp != hp; lp = lp->next) {
        std::string line(lp->text(), static_cast<std::size_t>(lp->length));
        if (lp == curwp->dotline)
            line.insert(static_cast<std::size_t>(curwp->dotpos), 1, POINT);
        s += line;
        s.push_back('\n');
    }
    if (curwp->dotline == hp)
        s.push_back(POINT);
    return s;
}

void play(std::string_view keys) {
    headless::rec.keys.clear();
    headless::rec.next = 0;
    headless::feed(keys);
    headless::run_loop();
}

std::string message() { return lastmesg.data(); }

void run_cases(const Case *begin, const Case *end) {
    for (const Case *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->before) + " keys " + c->keys);
        put(c->before);
        play(c->keys);
        EXPECT_EQ(shown(), c->after);
    }
}

void run_calls(const CallCase *begin, const CallCase *end) {
    for (const CallCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->before) + " n " + std::to_string(c->n));
        put(c->before);
        EXPECT_EQ(c->fn(c->f, c->n), c->status);
        EXPECT_EQ(shown(), c->after);
    }
}

}  // namespace edit
