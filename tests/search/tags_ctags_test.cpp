// The tag commands on a tags file written by universal-ctags over a few C
// files: going to a definition in another file and in the same file,
// further definitions of the same name, going back, and names that are not
// there.
#include <cstdlib>
#include <set>
#include <string>

#include "search/search.h"
#include "tags_fixture.h"

using namespace tagtest;

namespace {

constexpr const char *main_c =
    "#include \"util.h\"\n"
    "static int local_helper(int v) { return v * 2; }\n"
    "int main(void)\n"
    "{\n"
    "    int r = helper(3) + local_helper(4);\n"
    "    return twice(r) + foo;\n"
    "}\n";
constexpr const char *util_c =
    "/* a comment that mentions helper */\n"
    "int foo = 1;\n"
    "int helper(int x)\n"
    "{\n"
    "    return x + 1;\n"
    "}\n"
    "static int twice(int y) { return y + y; }\n";
// A second static twice gives the name two entries, so retagword has somewhere to go.
constexpr const char *other_c =
    "static int twice(int z)\n"
    "{\n"
    "    return 2 * z;\n"
    "}\n";

class CtagsTest : public TagsTest {
protected:
    void make_tags(const char *options) {
        write("main.c", main_c);
        write("util.c", util_c);
        write("other.c", other_c);
        // util.h is not in the list given to ctags, so its prototype of helper adds no entry.
        write("util.h", "int helper(int x);\n");
        if (std::system("command -v ctags >/dev/null 2>&1") != 0)
            GTEST_FAIL() << "universal-ctags is not installed (scripts/setup.sh installs it)";
        // Running inside the directory makes ctags record bare names such as util.c, which the
        // editor must then resolve against the place of the tags file.
        const std::string cmd = "cd '" + dir + "' && ctags --sort=yes " + options +
                                " -f tags main.c util.c other.c";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
};

TEST_F(CtagsTest, ToADefinitionInAnotherFileAndBack) {
    // With no option ctags gives a function a search pattern as its address; the second round asks
    // for line numbers, so helper is reached through 3.
    for (const char *options : {"", "--excmd=number"}) {
        SCOPED_TRACE(options);
        tags_reset();
        make_tags(options);
        open("main.c");
        // The call starts at column 12 and the point stands at 14, so a word read only from the
        // point onward would be lper.
        point_at("helper(3)", 2);   // inside the word
        Line *from = curwp->dotline;
        setfield(pat, "kept");
        EXPECT_EQ(run(tagword), TRUE);
        EXPECT_EQ(file_of_buffer(), "util.c");
        EXPECT_EQ(at_point(), "helper(int x)");
        EXPECT_STREQ(pat.data(), "kept");   // the search pattern is the user's
        EXPECT_EQ(curbp->modes & (MODE_EXACT | MODE_MAGIC), 0u);
        EXPECT_EQ(run(backtagword), TRUE);
        EXPECT_EQ(file_of_buffer(), "main.c");
        EXPECT_EQ(curwp->dotline, from);
        // Nothing further to go back to.
        EXPECT_EQ(run(backtagword), TRUE);
        EXPECT_EQ(file_of_buffer(), "main.c");
    }
}

TEST_F(CtagsTest, InTheSameFileMarkZeroLeadsBack) {
    make_tags("");
    open("main.c");
    // The (4) picks the call, since the definition reads local_helper(int v). The call starts at
    // column 24 and the point stands at 27; going back must restore 27, not the start of the word.
    point_at("local_helper(4)", 3);
    Line *from = curwp->dotline;
    const int32_t frompos = curwp->dotpos;
    EXPECT_EQ(run(tagword), TRUE);
    EXPECT_EQ(file_of_buffer(), "main.c");
    EXPECT_EQ(at_point(), "local_helper(int v) { return v * 2; }");
    EXPECT_EQ(run(backtagword), TRUE);
    EXPECT_EQ(curwp->dotline, from);
    EXPECT_EQ(curwp->dotpos, frompos);
}

TEST_F(CtagsTest, ReTagWalksTheOtherDefinitions) {
    make_tags("");
    open("main.c");
    EXPECT_EQ(run(retagword), FALSE);   // no tag-word yet
    point_at("twice(r)");
    EXPECT_EQ(run(tagword), TRUE);
    const std::string first = file_of_buffer();
    EXPECT_EQ(run(retagword), TRUE);
    const std::string second = file_of_buffer();
    // A set ignores which file came first, yet still proves two different ones: the same file
    // twice would give a set of one.
    EXPECT_EQ(std::set<std::string>({first, second}), std::set<std::string>({"other.c", "util.c"}));
    EXPECT_EQ(at_point().substr(0, 6), "twice(");
    EXPECT_EQ(run(retagword), FALSE);
    EXPECT_EQ(message(), "[No additional tag entry for 'twice' found]");
}

TEST_F(CtagsTest, WordsWithoutAnEntry) {
    make_tags("");
    open("main.c");
    curwp->dotline = curbp->header;   // not on a word: the word is asked for
    curwp->dotpos = 0;
    struct Case {
        const char *keys;
        int status;
        const char *message;
    };
    // A name has to match in full and in case: fo is only the beginning of foo, and fooo runs past
    // it. A null message means the text is not checked.
    const Case cases[] = {
        {"zzz\r", FALSE, "[No tag entry for 'zzz' found]"},     // after every tag
        {"fo\r", FALSE, "[No tag entry for 'fo' found]"},       // foo is there
        {"fooo\r", FALSE, "[No tag entry for 'fooo' found]"},
        {"Helper\r", FALSE, "[No tag entry for 'Helper' found]"},
        {"9lives\r", FALSE, "[No tag entry for '9lives' found]"},   // no slot
        {"foo\r", TRUE, nullptr},
        {"\x07", FALSE, "[Aborted]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // The foo round ends in util.c, so each round returns to main.c and puts the point back on
        // the header line.
        open("main.c");
        curwp->dotline = curbp->header;
        EXPECT_EQ(run(tagword, c.keys), c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(message(), c.message);
        }
    }
}

TEST_F(CtagsTest, NoTagsFileAndRestrictedMode) {
    write("lone.c", "int x;\n");
    open("lone.c");
    EXPECT_EQ(run(tagword), FALSE);
    EXPECT_EQ(message(), "[Sorry, can't find any 'tags']");
    // There is still no tags file here, yet the message changes, so the restriction is checked
    // before the search for one.
    restflag = TRUE;
    for (CmdFn fn : {tagword, retagword, backtagword}) {
        EXPECT_EQ(run(fn), FALSE);
        EXPECT_EQ(message(), "[That command is RESTRICTED]");
    }
}

}  // namespace
