// Adopting a new terminal size: the largest sizes only grow, and the message
// line (a prompt with its reply so far) is shown again after the redraw.
#include <gtest/gtest.h>

#include "display/display.h"
#include "headless.h"
#include "terminal/term.h"

namespace {

using headless::EditorTest;
using headless::rec;

TEST_F(EditorTest, ResizeGrowsTheLargestSizesOnly) {
    struct Case {
        int lines, cols;
        short maxrows, maxcols;
    };
    const Case cases[] = {
        {30, 100, 29, 100},
        {20, 60, 29, 100},
        {24, 120, 29, 120},
        {40, 50, 39, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + "x" + std::to_string(c.cols));
        ttresize(c.lines, c.cols);
        EXPECT_EQ(term.maxrows, c.maxrows);
        EXPECT_EQ(term.maxcols, c.maxcols);
    }
}

TEST_F(EditorTest, ResizeShowsTheMessageLineAgain) {
    mlwrite("Name: %s", "abc");
    ASSERT_TRUE(mpresf);
    rec.output.clear();
    ttresize(30, 90);
    EXPECT_NE(rec.output.find("Name: abc"), std::string::npos);
    mlerase();
    rec.output.clear();
    ttresize(30, 90);
    EXPECT_EQ(rec.output.find("Name: abc"), std::string::npos);
}

}  // namespace
