// The line primitives: capacities, window adjustment in every window, and
// refusals that leave everything as it was.
#include <gtest/gtest.h>

#include "headless.h"
#include "text/line.h"

using namespace headless;

class LineTest : public EditorTest {};

TEST_F(LineTest, InsertIntoEmptyBufferMakesFirstLine) {
    ASSERT_EQ(linsert(5, 'x'), TRUE);
    EXPECT_EQ(text_of(curbp), "xxxxx\n");
    EXPECT_EQ(curwp->dotline->capacity, 16);
    EXPECT_EQ(curwp->dotpos, 5);
}
