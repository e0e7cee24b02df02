// A terminal with a light background keeps it: until the user chooses a
// colour, the editor sends no colour at all, on any row it draws (text,
// mode lines, the message line, a split, a pop-up listing, a scroll).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pty.h"

namespace {

using vpty::Options;
using vpty::Terminal;
using vpty::quit;

// The colour parameters of every SGR sequence in the output (30-49,
// 90-107, and the extended forms 38/48): the first one found, or "".
std::string first_colour(const std::string &out) {
    for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';'))
            ++j;
        if (j >= out.size() || out[j] != 'm')
            continue;
        const std::string params = out.substr(i + 2, j - i - 2);
        std::size_t p = 0;
        while (p <= params.size()) {
            const std::size_t q = params.find(';', p);
            const std::string one = params.substr(p, q == std::string::npos ? std::string::npos : q - p);
            const int v = one.empty() ? 0 : std::atoi(one.c_str());
            if ((v >= 30 && v <= 49) || (v >= 90 && v <= 107))
                return out.substr(i, j - i + 1);
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
    }
    return "";
}

TEST(DefaultColours, NothingChosenSendsNoColour) {
    std::string text;
    for (int i = 1; i <= 80; ++i)
        text += "line " + std::to_string(i) + "\n";
    for (const char *termname : {"xterm", "xterm-256color", "linux", "screen"}) {
        SCOPED_TRACE(termname);
        Options opt;
        opt.termname = termname;
        opt.files = {{"t.txt", text}};
        opt.args = {"t.txt"};
        Terminal t(opt);
        ASSERT_TRUE(t.settle());
        for (const char *keys : {"\x16", "\x16", "\x18" "2", "\x1b<", "\x18\x02", " ", "\x18=", "\x0c"}) {
            t.send(keys);
            ASSERT_TRUE(t.settle());
        }
        EXPECT_EQ(first_colour(t.output()), "");
        for (int r : {0, 5, 11, 22, 23})
            for (int c : {0, 10, 79}) {
                EXPECT_EQ(t.fg(r, c), -1) << r << "," << c;
                EXPECT_EQ(t.bg(r, c), -1) << r << "," << c;
            }
        // A colour the user sets is sent, and only where it was set.
        t.send("\x18" "1");
        ASSERT_TRUE(t.settle());
        t.send("\x18m");
        ASSERT_TRUE(t.settle());
        t.send("Red\r");
        ASSERT_TRUE(t.settle());
        EXPECT_NE(first_colour(t.output()), "");
        EXPECT_EQ(t.fg(0, 0), 1);
        EXPECT_EQ(t.bg(0, 0), -1);
        EXPECT_EQ(t.fg(22, 0), -1);
        quit(t);
    }
}

}  // namespace
