// Tags files that cannot be trusted: missing fields, line numbers past any
// file, enormous lines, binary bytes, files that are gone. Each gives a
// message and leaves the point where it was.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <functional>
#include <string>

#include "tags_fixture.h"
#include "text/undo.h"
#include "text/utf8.h"

using namespace tagtest;

namespace {

// Runs the tag command over tags files that the tests write into the fixture's directory, then
// checks its status, its message and where the point ended up. The table cases share one editor,
// so each round first drops what was loaded with tags_reset, then puts its own tags file in place
// and opens main.c again before the command runs. Further tests check how first characters map to
// index slots, that a failed allocation leaves nothing loaded, and that a tag name may hold UTF-8
// letters.
TEST_F(TagsTest, BadEntriesAreReportedAndNothingMoves) {
    write("main.c", "int main(void) { return helper(1); }\n");
    write("util.c", "int helper(int x)\n{\n    return x;\n}\n");
    const std::string huge(100000, 'y');
    struct Case {
        const char *what;
        std::string tags;
        int status;
        std::string message;   // "" when the tag is reached
    };
    const std::string gone = dir + "/gone.c";
    // The messages quote the line number as the file spells it, so the twenty-digit one must come
    // back digit for digit, not wrapped or cut to a limit. Lines count from 1, which puts 0 out of
    // range just like 99999 in the four-line util.c. The NUL byte is added through std::string(1,
    // '\0') because a plain literal would end there when converted.
    const Case cases[] = {
        {"no tab at all", "helper\n", FALSE, "[Bad tags entry for 'helper']"},
        {"no address", "helper\tutil.c\n", FALSE, "[Bad tags entry for 'helper']"},
        {"no file name", "helper\t\t/^int helper/\n", FALSE, "[Bad tags entry for 'helper']"},
        {"address that is neither", "helper\tutil.c\tfind it\n", FALSE,
         "[Bad tags entry for 'helper']"},
        {"empty pattern", "helper\tutil.c\t/^/\n", FALSE, "[Bad tags entry for 'helper']"},
        {"line past the end", "helper\tutil.c\t99999\n", FALSE,
         "[No line 99999 in " + dir + "/util.c for 'helper']"},
        {"line number 0", "helper\tutil.c\t0;\"\tf\n", FALSE,
         "[No line 0 in " + dir + "/util.c for 'helper']"},
        {"line number too big for any count", "helper\tutil.c\t99999999999999999999\n", FALSE,
         "[No line 99999999999999999999 in " + dir + "/util.c for 'helper']"},
        {"a good line number", "helper\tutil.c\t1\n", TRUE, ""},
        {"a huge line before the entry",
         "a" + huge + "\tx.c\t/^x/\nhelper\tutil.c\t/^int helper(int x)$/;\"\tf\n", TRUE, ""},
        {"a huge pattern", "helper\tutil.c\t/^int helper(int x)" + huge + "$/\n", FALSE,
         "[Failed to tag 'helper']"},
        {"a huge file name", "helper\t" + huge + ".c\t/^int helper/\n", FALSE,
         "[Bad tags entry for 'helper']"},
        {"binary bytes", std::string("\x80\xfe\x01\n", 4) + "helper\tutil.c\t/^\x01\xff" +
                             std::string(1, '\0') + "int/\n",
         FALSE, "[Failed to tag 'helper']"},
        {"binary bytes in the tag", std::string("hel\xffper\tutil.c\t3\n"), FALSE,
         "[No tag entry for 'helper' found]"},
        {"a file that is gone", "helper\tgone.c\t/^int helper/\n", FALSE,
         "[Can not read " + gone + " for 'helper']"},
        {"an empty tags file", "", FALSE, "[No tag entry for 'helper' found]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tags file has the same path in each round, so the entries of the round before must
        // be dropped or they could answer for this one.
        tags_reset();
        write("tags", c.tags);
        open("main.c");
        point_at("helper(1)");
        // Keeping the Line pointer, not just the text, shows later that the point is on the very
        // same line of the same buffer.
        Line *from = curwp->dotline;
        const int32_t frompos = curwp->dotpos;
        EXPECT_EQ(run(tagword), c.status);
        // Both ways of reaching a tag must end on the name itself: for address 1 as for the
        // pattern, the point is at offset 4 of "int helper(int x)", not at the start of the line.
        if (c.status == TRUE) {
            EXPECT_EQ(file_of_buffer(), "util.c");
            EXPECT_EQ(at_point(), "helper(int x)");
            continue;
        }
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(file_of_buffer(), "main.c");
        EXPECT_EQ(curwp->dotline, from);
        EXPECT_EQ(curwp->dotpos, frompos);
        headless::expect_windows_consistent();
    }
}

// A tags file that is a pipe or a device has no end to index: it is
// refused at once (the open of a pipe without a writer does not wait).
TEST_F(TagsTest, ATagsFileThatIsNoRegularFileIsRefused) {
    write("main.c", "int main(void) { return helper(1); }\n");
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    // An ASSERT inside a lambda returns from the lambda only; the test goes on, and the checks on
    // the message below fail as well.
    const Case cases[] = {
        {"a link to /dev/zero", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a pipe", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tags_reset();
        const std::string tags = dir + "/tags";
        // symlink and mkfifo both fail when the name exists, so the link of the first case has to
        // go before the pipe is made. unlink removes the link itself and leaves /dev/zero alone.
        unlink(tags.c_str());
        c.make(tags);
        open("main.c");
        point_at("helper(1)");
        Line *from = curwp->dotline;
        EXPECT_EQ(run(tagword), FALSE);
        EXPECT_EQ(message(), "%The tags file is not a regular file: " + tags);
        EXPECT_EQ(file_of_buffer(), "main.c");
        EXPECT_EQ(curwp->dotline, from);
    }
    unlink((dir + "/tags").c_str());
}

// The slots run without a gap from 0 to 52: underscore, then 26 capitals, then 26 small letters.
// So 'Z' is 1 + 25 = 26 and 'a' follows at 27.
TEST_F(TagsTest, IndexSlotsCoverTheLettersAndUnderscore) {
    EXPECT_EQ(tagslot('_'), 0);
    EXPECT_EQ(tagslot('A'), 1);
    EXPECT_EQ(tagslot('Z'), 26);
    EXPECT_EQ(tagslot('a'), 27);
    EXPECT_EQ(tagslot('z'), 52);
    // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges, where a bound that
    // is off by one would show.
    for (int c : {int{'0'}, int{'!'}, int{'@'}, int{'['}, int{'`'}, int{'{'}, 0xE9, 0})
        EXPECT_EQ(tagslot(c), -1) << c;
}

TEST_F(TagsTest, OutOfMemoryForTheRecord) {
    write("tags", "helper\tutil.c\t1\n");
    write("main.c", "helper\n");
    write("util.c", "int helper;\n");
    open("main.c");
    // Arms the allocation failure for the next command only; 0 turns it off again. The point needs
    // no placing, since main.c begins with the word.
    alloc_fail_countdown = 1;
    EXPECT_EQ(run(tagword), FALSE);
    alloc_fail_countdown = 0;
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    // A null list head means the failed load left no partial record, so the second run reads the
    // file afresh.
    EXPECT_EQ(theadp, nullptr);
    EXPECT_EQ(run(tagword), TRUE);   // memory back: the tag is found
    EXPECT_EQ(at_point(), "helper;");
}

}  // namespace

namespace {

// In UTF-8 mode a letter of several bytes belongs to the word at the point.
TEST_F(TagsTest, WordsOfSeveralByteLettersAreTaggedWhole) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const int saved = getutf8();
    setutf8(1);
    // The literal is split after \xa9 because a hex escape takes every hex digit that follows, and
    // the 'b' and 'a' of "bar" are hex digits.
    write("main.c", "int main(void) { return caf\xc3\xa9" "bar(1); }\n");
    write("util.c", "int caf\xc3\xa9" "bar(int x)\n{\n    return x;\n}\n");
    write("tags", "caf\xc3\xa9" "bar\tutil.c\t1\n");
    open("main.c");
    point_at("caf");
    EXPECT_EQ(run(tagword), TRUE) << message();
    EXPECT_EQ(file_of_buffer(), "util.c");
    EXPECT_EQ(std::string(curwp->dotline->text(), static_cast<std::size_t>(curwp->dotline->length)),
              "int caf\xc3\xa9" "bar(int x)");
    // The locale belongs to the whole process, so both it and the mode are put back for the tests
    // that run after this one.
    setutf8(saved);
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
