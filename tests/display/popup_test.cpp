// Pop-up listings: a buffer shown over the windows a page at a time.
#include "fixture.h"

using namespace display_test;
using headless::set_text;
using headless::text_of;

namespace {

class PopupTest : public DisplayTest {
protected:
    Buffer *list = nullptr;
    void SetUp() override {
        DisplayTest::SetUp();
        set_text(numbered(40));
        show();
        list = bfind("[List]", TRUE, BUF_INVISIBLE);
        ASSERT_NE(list, nullptr);
    }
    void fill(int n) {
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(addline(list, "entry " + std::to_string(i)), TRUE);
    }
    std::size_t keys_read() const { return rec().next; }
};

// 30 entries and the closing rule make two pages of 22 rows; space turns the
// page, the key after the last page is kept for the command loop.
TEST_F(PopupTest, Pages) {
    fill(30);
    headless::feed(" q");
    EXPECT_EQ(pop(list), TRUE);
    scr.sync();
    EXPECT_EQ(keys_read(), 2u);
    EXPECT_TRUE(cpending);
    EXPECT_EQ(charpending, 'q');
    // The second page covers the top rows; below it the first page remains.
    EXPECT_EQ(row(0), "entry 23");
    EXPECT_EQ(row(7), "entry 30");
    EXPECT_EQ(row(8), std::string(42, '-'));
    EXPECT_EQ(row(9), "entry 10");
    EXPECT_EQ(row(21), "entry 22");
    EXPECT_EQ(row(23), "--- more ---");
    // The rule was shown, but the buffer holds just its own lines again.
    EXPECT_EQ(text_of(list).substr(text_of(list).size() - 9), "entry 30\n");
    // The next update puts the windows back.
    show();
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(21), "line 22");
    EXPECT_EQ(row(22).substr(0, 4), "====");

    // Without mode lines a page has 23 rows.
    cpending = FALSE;   // the command loop would have run the kept key
    modeflag = FALSE;
    ASSERT_EQ(bclear(list), TRUE);
    fill(30);
    headless::feed(" q");
    EXPECT_EQ(pop(list), TRUE);
    scr.sync();
    EXPECT_EQ(row(0), "entry 24");
    EXPECT_EQ(row(8), "entry 9");
    EXPECT_EQ(row(22), "entry 23");
}

// "pop-buffer" shows a file's buffer this way: its text must not change.
TEST_F(PopupTest, BufferShownIsLeftAsItWas) {
    ASSERT_EQ(addline(list, "only line"), TRUE);
    list->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    headless::feed("x");
    EXPECT_EQ(pop(list), TRUE);
    EXPECT_EQ(text_of(list), "only line\n");
    EXPECT_EQ(list->flags & BUF_CHANGED, 0);
    scr.sync();
    EXPECT_EQ(row(1), std::string(42, '-'));
}

TEST_F(PopupTest, EndingEarly) {
    struct Case {
        const char *what;
        int entries;
        const char *keys;
        std::size_t read;
        int pending;   // 0: nothing kept
        const char *top;
    };
    const Case cases[] = {
        {"a key at the first more", 60, "x", 1, 'x', "entry 1"},
        {"space at the first more, key at the second", 60, " y", 2, 'y', "entry 23"},
        {"short listing, space", 3, " ", 1, 0, "entry 1"},
        {"short listing, other key", 3, "\x0e", 1, 0x0e, "entry 1"},
        // 21 entries and the rule fill the page exactly: the space at the
        // "--- more ---" ends it with no further wait.
        {"exactly one page", 21, " ", 1, 0, "entry 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(bclear(list), TRUE);
        fill(c.entries);
        rec().keys.clear();
        rec().next = 0;
        cpending = FALSE;
        charpending = 0;
        headless::feed(c.keys);
        EXPECT_EQ(pop(list), TRUE);
        scr.sync();
        EXPECT_EQ(keys_read(), c.read);
        EXPECT_EQ(cpending, c.pending != 0);
        if (c.pending != 0) {
            EXPECT_EQ(charpending, c.pending);
        }
        EXPECT_EQ(row(0), c.top);
        if (c.entries < 20) {
            EXPECT_EQ(row(c.entries), std::string(42, '-'));
            EXPECT_EQ(row(c.entries + 1), "line " + std::to_string(c.entries + 2));
        }
        show();
    }
}

}  // namespace
