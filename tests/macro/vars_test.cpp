// Environment and user variables: reading, the range checks and side
// effects of setting, scoping through the chain of blocks, and the
// variable commands.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/window.h"
#include "edit/basic.h"
#include "macro.h"
#include "search/search.h"
#include "text/buffer.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"
#include "display/display.h"

using namespace macrotest;

namespace {

class VarTest : public MacroTest {};

// Display and behaviour settings as a fresh editor has them.
TEST_F(VarTest, SettingsStartAtTheirInitialValues) {
    const struct { const char *var; const char *want; } cases[] = {
        {"$flicker", "TRUE"}, {"$hardtab", "8"},      {"$hjump", "1"},
        {"$hscroll", "TRUE"}, {"$fillcol", "72"},     {"$hilight", "10"},
        {"$disphigh", "FALSE"}, {"$deskcolor", "BLACK"}, {"$modeflag", "TRUE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.var);
        EXPECT_EQ(value(c.var), c.want);
    }
}

TEST_F(VarTest, SettingsAreCheckedAndReadBack) {
    EXPECT_EQ(value("$esctime"), "500");
    const struct { const char *line; const char *var; const char *want; } cases[] = {
        {"set $esctime 10", "$esctime", "10"},
        {"set $esctime -1", "$esctime", "10"},      // out of range: ignored
        {"set $esctime 10001", "$esctime", "10"},
        {"set $esctime 0", "$esctime", "0"},
        {"set $esctime 10000", "$esctime", "10000"},
        {"set $hilight 20", "$hilight", "255"},
        {"set $hilight 7", "$hilight", "7"},
        {"set $hjump 0", "$hjump", "1"},
        {"set $hjump 500", "$hjump", "79"},
        {"set $searchpnt 7", "$searchpnt", "0"},
        {"set $searchpnt 2", "$searchpnt", "2"},
        {"set $seed -5", "$seed", "5"},
        {"set $hardtab -3", "$hardtab", "8"},
        {"set $hardtab 4", "$hardtab", "4"},
        {"set $hardtab 1000", "$hardtab", "1000"},
        {"set $hardtab 1001", "$hardtab", "1000"},   // a tab wider than any use would stall every redraw
        {"set $hardtab 2000000000", "$hardtab", "1000"},
        {"set $hardtab 4", "$hardtab", "4"},
        {"set $mmove 9", "$mmove", "2"},
        {"set $fcol -4", "$fcol", "0"},
        {"set $fillcol 60", "$fillcol", "60"},
        {"set $version 9", "$version", "1.0"},
        {"set $progname x", "$progname", "Velmora"},
        {"set $language x", "$language", "english"},
        {"set $deskcolor lred", "$deskcolor", "LRED"},
        {"set $deskcolor nosuch", "$deskcolor", "LRED"},
        {"set $wchars abc_", "$wchars", "_abc"},
        {"set $wchars \"\"", "$wchars", ""},
        {"set $search needle", "$search", "needle"},
        {"set $replace pin", "$replace", "pin"},
        {"set $debug FALSE", "$debug", "FALSE"},
        {"set $isterm ^X", "$isterm", "^X"},
        {"set $sterm M-a", "$sterm", "M-A"},
        {"set $palette \"CLRMAP 1 x\"", "$palette", "CLRMAP 1 x"},
        {"set $dispundo TRUE", "$dispundo", "TRUE"},
        {"set $bufhook forward-character", "$bufhook", "forward-character"},
        {"set $cmdhook nosuch-command", "$cmdhook", "nop"},
        {"set $exithook \"\"", "$exithook", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), TRUE);
        EXPECT_EQ(value(c.var), c.want);
    }
    EXPECT_EQ(value("$nosuch"), "ERROR");
    EXPECT_EQ(value("$FILLCOL"), "ERROR");
    EXPECT_EQ(value("$ram"), "0");
    const std::string osname = value("$os");   // filled when a real terminal opens
    EXPECT_TRUE(osname.empty() || osname == "UNIX") << osname;
}

// The designed 91, "$esctime", "$utf8" and the three of highlighting.
TEST_F(VarTest, TheTableHoldsNinetySixSortedNames) {
    ASSERT_EQ(envcount(), 96);
    for (int i = 1; i < envcount(); ++i)
        EXPECT_LT(std::string(envname(i - 1)), std::string(envname(i)));
    // Every variable can be read without failing on a fresh editor.
    for (int i = 0; i < envcount(); ++i) {
        SCOPED_TRACE(envname(i));
        EXPECT_NE(gtenv(envname(i)), nullptr);
    }
}

TEST_F(VarTest, BufferAndPointVariables) {
    headless::set_text("abc\nxyz\n");
    curwp->dotpos = 1;
    EXPECT_EQ(value("$curchar"), "98");
    ASSERT_EQ(run("set $curchar 65"), TRUE);
    EXPECT_EQ(headless::text_of(curbp), "aAc\nxyz\n");
    EXPECT_EQ(curwp->dotpos, 1);
    curwp->dotpos = 3;
    EXPECT_EQ(value("$curchar"), "13");
    ASSERT_EQ(run("set $curchar 66"), TRUE);   // replaces the line break
    EXPECT_EQ(headless::text_of(curbp), "aAcBxyz\n");
    EXPECT_EQ(value("$lwidth"), "7");
    EXPECT_EQ(value("$line"), "aAcBxyz");
    EXPECT_EQ(value("$curline"), "1");
    EXPECT_EQ(value("$curcol"), "3");
    ASSERT_EQ(run("set $curcol 5"), TRUE);
    EXPECT_EQ(curwp->dotpos, 5);
    EXPECT_EQ(value("$cbufname"), "main");
    EXPECT_EQ(value("$numwind"), "1");
    EXPECT_EQ(value("$curwind"), "1");
    EXPECT_EQ(value("$pagelen"), "24");
    EXPECT_EQ(value("$curwidth"), "80");
    ASSERT_EQ(run("set $cmode 8"), TRUE);
    EXPECT_EQ(curbp->modes, MODE_EXACT);
    ASSERT_EQ(run("set $cbflags 1"), TRUE);   // the changed bit always ends set
    EXPECT_EQ(curbp->flags & (BUF_INVISIBLE | BUF_CHANGED), BUF_INVISIBLE | BUF_CHANGED);
    ASSERT_EQ(run("set $cfname /tmp/x.txt"), TRUE);
    EXPECT_STREQ(curbp->filename.data(), "/tmp/x.txt");
}

TEST_F(VarTest, SettingTheLineReplacesItWhereverItIs) {
    const struct { const char *before; int line; const char *after; } cases[] = {
        {"one\ntwo\nthree\n", 1, "new\ntwo\nthree\n"},
        {"one\ntwo\nthree\n", 2, "one\nnew\nthree\n"},
        {"one\ntwo\nthree\n", 3, "one\ntwo\nnew\n"},   // no empty line added
        {"only\n", 1, "new\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + std::to_string(c.line));
        headless::set_text(c.before);
        ASSERT_EQ(gotoline(TRUE, c.line), TRUE);
        ASSERT_EQ(docmd("set $line new"), TRUE);
        EXPECT_EQ(headless::text_of(curbp), c.after);
        EXPECT_EQ(headless::point_line(curwp), c.line);
        EXPECT_EQ(curwp->dotpos, 0);
    }
}

TEST_F(VarTest, KillRegionAndUndoState) {
    headless::set_text("hello world\n");
    for (const char *c = "xyz"; *c != '\0'; ++c)
        ASSERT_EQ(kinsert(KILL_APPEND, *c), TRUE);
    EXPECT_EQ(value("$kill"), "xyz");
    ASSERT_EQ(run("set $kill abc"), TRUE);   // read-only: ignored, succeeds
    EXPECT_EQ(value("$kill"), "xyz");
    EXPECT_EQ(value("$region"), "ERROR");    // no mark
    curwp->marklines[0] = curwp->dotline;
    curwp->markpos[0] = 5;
    EXPECT_EQ(value("$region"), "hello");
    // Turning the undo log off and on again discards every record.
    curwp->dotpos = 0;
    ASSERT_EQ(linsert(1, 'q'), TRUE);
    ASSERT_NE(curbp->undolist, nullptr);
    ASSERT_EQ(run("set $undoflag TRUE"), TRUE);   // unchanged: records kept
    EXPECT_NE(curbp->undolist, nullptr);
    ASSERT_EQ(run("set $undoflag FALSE"), TRUE);
    EXPECT_EQ(curbp->undolist, nullptr);
    EXPECT_EQ(undoflag, FALSE);
}

TEST_F(VarTest, UserVariablesAndTheirCommands) {
    ASSERT_EQ(run("set %x 5\nset %y &add %x 1\ndisplay %x"), TRUE);
    EXPECT_EQ(uvar("y"), "6");
    EXPECT_EQ(msg(), "%x = 5");
    EXPECT_EQ(run("3 set %z"), TRUE);   // the count is the value
    EXPECT_EQ(uvar("z"), "3");
    EXPECT_EQ(uvar("Z"), "ERROR");      // names are case-sensitive
    // A name longer than 16 characters is its first 16.
    ASSERT_EQ(run("set %abcdefghijklmnopq 1"), TRUE);
    EXPECT_EQ(uvar("abcdefghijklmnop"), "1");
    EXPECT_EQ(value("%abcdefghijklmnopXYZ"), "1");
    // Storing "ERROR" fails the line; the value is kept.
    EXPECT_EQ(run("set %e &div 1 0"), FALSE);
    EXPECT_EQ(uvar("e"), "ERROR");
    // &ind names the variable to set.
    ASSERT_EQ(run("set %name \"%target\nset &ind %name 7"), TRUE);
    EXPECT_EQ(uvar("target"), "7");
    // ... and the variable to display, shown by the name it leads to.
    ASSERT_EQ(docmd("display &ind %name"), TRUE);
    EXPECT_EQ(msg(), "%target = 7");
    ASSERT_EQ(docmd("display &indirect %name"), TRUE);
    EXPECT_EQ(msg(), "%target = 7");
    const struct { const char *line; } bad[] = {{"set $nosuch 1"}, {"set nosuch 1"}, {"display %never"},
                                                 {"global $nosuch"}, {"set &add 1"},
                                                 {"set % 1"}, {"local %"}};
    for (const auto &c : bad) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(docmd(c.line), FALSE);
        EXPECT_EQ(msg().rfind("%No such variable as '", 0), 0u);
    }
}

TEST_F(VarTest, LocalsAreScopedDynamically) {
    script("[inner]", "set %x 1");
    script("[outer]", "local %x\nset %x 0\ninner\nset %seen %x");
    ASSERT_EQ(run("outer"), TRUE);
    EXPECT_EQ(uvar("seen"), "1");    // the inner buffer changed the caller's local
    EXPECT_EQ(uvar("x"), "ERROR");   // gone with the execution
    // "global" inside a procedure whose caller has a local empties it.
    script("[declare]", "global %x");
    script("[caller]", "local %x\nset %x full\ndeclare\nset %after %x");
    ASSERT_EQ(run("caller"), TRUE);
    EXPECT_EQ(uvar("after"), "");
    EXPECT_EQ(uvar("x"), "ERROR");
    // At top level "local" creates a global variable.
    ASSERT_EQ(docmd("local %top"), TRUE);
    EXPECT_EQ(uvar("top"), "");
}

TEST_F(VarTest, TheGlobalBlockFillsUp) {
    std::string text;
    for (int i = 0; i < NUVARS; ++i)
        text += "set %v" + std::to_string(i) + " " + std::to_string(i) + "\n";
    ASSERT_EQ(run(text), TRUE);
    EXPECT_EQ(uvar("v511"), "511");
    EXPECT_EQ(docmd("set %onemore 1"), FALSE);
    EXPECT_EQ(msg(), "%No such variable as '%onemore'");
    EXPECT_EQ(docmd("set %v3 again"), TRUE);   // existing ones still change
    EXPECT_EQ(uvar("v3"), "again");
}

TEST_F(VarTest, OutOfMemoryLeavesTheVariableWithoutValue) {
    ASSERT_EQ(docmd("set %m old"), TRUE);
    alloc_fail_countdown = 1;
    EXPECT_EQ(docmd("set %m new"), FALSE);
    alloc_fail_countdown = 0;
    EXPECT_EQ(uvar("m"), "ERROR");
    EXPECT_EQ(docmd("set %m again"), TRUE);
    EXPECT_EQ(uvar("m"), "again");
}

TEST_F(VarTest, CommandLineOptionSetsVariables) {
    int consumed = -1;
    EXPECT_EQ(cmdline_setvar("%fromline", "v1", &consumed), TRUE);
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(uvar("fromline"), "v1");
    EXPECT_EQ(cmdline_setvar("$fillcol", "33", &consumed), TRUE);
    EXPECT_EQ(value("$fillcol"), "33");
    EXPECT_EQ(cmdline_setvar("$nosuch", "1", &consumed), FALSE);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(msg(), "%No such variable as '$nosuch'");
    EXPECT_EQ(cmdline_setvar("%last", nullptr, &consumed), FALSE);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(uvar("last"), "ERROR");
    EXPECT_EQ(gtusr("last"), std::string("ERROR"));
    VarRef ref{};
    findvar("%last", &ref, NVSIZE + 2, SCOPE_FIND);
    EXPECT_EQ(ref.kind, VAR_NONE);   // not created without a value
}

TEST_F(VarTest, DescribeVariablesListsEveryBlock) {
    script("[lister]", "local %mine\nset %mine here\ndescribe-variables");
    Buffer *pb = bfind("[lister]", FALSE, 0);
    ASSERT_EQ(docmd("set %g 1"), TRUE);
    auto *an = static_cast<ArgName *>(room(sizeof(ArgName) + 4));
    ASSERT_NE(an, nullptr);
    an->next = nullptr;
    std::memcpy(an->name, "%arg", 5);
    pb->arglist = an;
    pb->argcount = 1;
    ASSERT_EQ(docmd("lister val"), TRUE);
    Buffer *bp = bfind("Variable list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    const std::string text = headless::text_of(bp);
    EXPECT_EQ(text.rfind("$abbell       FALSE\n", 0), 0u);
    EXPECT_NE(text.find("\n$fillcol      72\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n----- Defined in [lister](%arg) -----\n%arg          val\n%mine         here\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n----- Global User Variables -----\n%g            1\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// The string settings keep at most their field less its terminator; a
// command-line token holds 127 characters before that.
TEST_F(VarTest, StringSettingsAreCutToTheirFields) {
    const struct { const char *var; int n; } fields[] = {
        {"$palette", 48}, {"$search", 127}, {"$replace", 127}, {"$fmtlead", 127}, {"$paralead", 127},
        {"$lterm", 127}, {"$lastmesg", 127}, {"$cbufname", 127}, {"$cfname", 127}, {"$line", 127},
    };
    for (const auto &f : fields) {
        for (int len : {f.n - 1, f.n, f.n + 1, 10 * f.n}) {
            SCOPED_TRACE(std::string(f.var) + " " + std::to_string(len));
            headless::set_text("text\nmore\n");
            const std::string v(static_cast<std::size_t>(len), 'w');
            EXPECT_EQ(docmd(("set " + std::string(f.var) + " " + v).c_str()), TRUE);
            const int keep = std::min(len, f.n);
            EXPECT_EQ(value(f.var), std::string(static_cast<std::size_t>(keep), 'w'));
        }
    }
}

}  // namespace

namespace {

TEST_F(VarTest, SetAndDisplayTypedAtTheKeyboard) {
    headless::feed("\x18" "a%q\rhello world\r");   // ^XA set
    headless::feed("\x18" "g%q\r");                // ^XG display
    headless::run_loop();
    EXPECT_EQ(uvar("q"), "hello world");   // typed values are taken literally
    EXPECT_EQ(msg(), "%q = hello world");
    headless::feed("\x18" "a%q\r\x07");   // aborting the value keeps the old one
    headless::run_loop();
    EXPECT_EQ(uvar("q"), "hello world");
}

}  // namespace

namespace {

TEST_F(VarTest, WindowVariablesMoveAndResize) {
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    headless::set_text(text);
    ASSERT_EQ(docmd("split-current-window"), TRUE);
    EXPECT_EQ(value("$numwind"), "2");
    ASSERT_EQ(docmd("set $curwind 1"), TRUE);
    EXPECT_EQ(value("$curwind"), "1");
    ASSERT_EQ(docmd("set $curwind 2"), TRUE);
    EXPECT_EQ(value("$curwind"), "2");
    ASSERT_EQ(docmd("set $wline 5"), TRUE);
    EXPECT_EQ(value("$wline"), "5");
    ASSERT_EQ(docmd("set $curline 3"), TRUE);
    EXPECT_EQ(value("$curline"), "3");
    EXPECT_EQ(value("$line"), "line 3");
    update(TRUE);   // the window frames the point
    const int row = asc_int(value("$cwline").c_str());
    ASSERT_GT(row, 0);
    ASSERT_EQ(docmd(("set $cwline " + std::to_string(row + 2)).c_str()), TRUE);
    EXPECT_EQ(value("$cwline"), std::to_string(row + 2));
    EXPECT_EQ(value("$curline"), "5");
    EXPECT_EQ(docmd("set $curwind 9"), FALSE);   // no ninth window
}

}  // namespace

// "$utf8" shows and changes UTF-8 mode; a change redraws everything.
TEST_F(VarTest, Utf8ModeFollowsTheVariable) {
    const int saved = getutf8();
    sgarbf = FALSE;
    EXPECT_EQ(run("set $utf8 TRUE"), TRUE);
    EXPECT_EQ(getutf8(), 1);
    EXPECT_EQ(value("$utf8"), "TRUE");
    EXPECT_EQ(sgarbf, TRUE);
    EXPECT_EQ(run("set $utf8 FALSE"), TRUE);
    EXPECT_EQ(getutf8(), 0);
    EXPECT_EQ(value("$utf8"), "FALSE");
    setutf8(saved);
}

// In UTF-8 mode "$curchar" replaces the whole character at the point, not
// its first byte: no stray continuation byte is left in the text.
TEST_F(VarTest, CurcharReplacesAWholeCharacterInUtf8Mode) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);   // marks are known by their width
    const int saved = getutf8();
    const struct { int utf8; const char *text; const char *after; } cases[] = {
        {1, "a\xc3\xa9" "b\n", "aAb\n"},             // a two-byte character
        {1, "ae\xcc\x81" "b\n", "aAb\n"},            // e and a combining acute accent
        {1, "a\xe2\x82\xac" "b\n", "aAb\n"},         // the euro sign
        {0, "a\xc3\xa9" "b\n", "aA\xa9" "b\n"},      // byte by byte outside UTF-8 mode
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        setutf8(c.utf8);
        headless::set_text(c.text);
        curwp->dotpos = 1;
        EXPECT_EQ(docmd("set $curchar 65"), TRUE);
        EXPECT_EQ(headless::text_of(curbp), c.after);
        EXPECT_EQ(curwp->dotpos, 1);
    }
    setutf8(saved);
    std::setlocale(LC_CTYPE, "C");
}

// "$wchars" reads back in ascending code order: bytes in the C locale (as
// set), whole characters in UTF-8 mode, each once.
TEST_F(VarTest, WordCharactersReadBackInCodeOrder) {
    const int saved = getutf8();
    setutf8(0);
    EXPECT_EQ(run("set $wchars ba_"), TRUE);
    EXPECT_EQ(value("$wchars"), "_ab");
    setutf8(1);
    EXPECT_EQ(run("set $wchars \"\xce\xb2" "a\xce\xb1" "a_\""), TRUE);
    EXPECT_EQ(value("$wchars"), "_a\xce\xb1\xce\xb2");
    EXPECT_EQ(run("set $wchars \"\""), TRUE);
    EXPECT_EQ(value("$wchars"), "");
    setutf8(saved);
}
