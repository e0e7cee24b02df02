// What a new user does on a real terminal: open a file named on the command
// line, edit and save it, write it under a new name, open a second file with
// completion, switch and list buffers, and leave, answering the question
// about unsaved changes. Every check reads the emulated screen or the files
// on disk, never the editor's memory.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty.h"

namespace {

constexpr const char *notes = "alpha\nbeta\ngamma\n";
constexpr const char *report = "r1\nr2\n";

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return "<missing>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    std::ifstream f(path);
    return static_cast<bool>(f);
}

// The rows holding a mode line: the ones starting with the change and
// narrowing marks and the program's name, drawn in reverse video.
std::vector<int> mode_rows(const vpty::Terminal &t) {
    std::vector<int> rows;
    for (int r = 0; r < t.rows() - 1; ++r)
        if (t.row(r).find(" Velmora ") == 4 && t.reverse(r, 0))
            rows.push_back(r);
    return rows;
}

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

// The editor on notes.txt (and report.txt, and whatever else is given),
// notes.txt named on the command line.
vpty::Options on_notes(std::vector<std::string> more_args = {}) {
    vpty::Options o;
    o.files = {{"notes.txt", notes}, {"report.txt", report}};
    o.args = {"notes.txt"};
    for (std::string &a : more_args)
        o.args.push_back(a);
    return o;
}

void leave_unchanged(vpty::Terminal &t) {
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

bool same_modes(const struct termios &a, const struct termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(Workflow, EditAndSave) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "alpha");
    EXPECT_EQ(t.row(2), "gamma");
    EXPECT_EQ(message(t), "[Read 3 lines]");
    const int mode = t.rows() - 2;
    EXPECT_EQ(t.row(mode).substr(0, 4), "====");

    // Down one line, to its end, and type there; the changed mark appears.
    t.send("\x0e\x05 two\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "beta two");
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(3), "gamma");
    EXPECT_EQ(t.cursor_row(), 2);
    EXPECT_EQ(t.cursor_col(), 0);
    EXPECT_EQ(t.row(mode).substr(0, 4), "=*==");
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);   // nothing written yet

    t.send("\x18\x13");   // save-file
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Wrote 4 lines]");
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), "alpha\nbeta two\n\ngamma\n");
    EXPECT_EQ(t.row(mode).substr(0, 4), "====");

    // Saving again with nothing changed writes nothing and says nothing new.
    t.send("\x0c");   // clear-and-redraw clears the message line
    ASSERT_TRUE(t.settle());
    t.send("\x18\x13");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "");
    leave_unchanged(t);
}

TEST(Workflow, WriteUnderANewName) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    const int mode = t.rows() - 2;
    t.send("new ");
    ASSERT_TRUE(t.settle());
    t.send("\x18\x17");   // write-file
    ASSERT_TRUE(t.settle());
    // The current file name is offered as the default.
    EXPECT_EQ(message(t), "Write file: [notes.txt]:");
    EXPECT_EQ(t.cursor_row(), t.rows() - 1);
    EXPECT_EQ(t.cursor_col(), static_cast<int>(std::strlen("Write file: [notes.txt]: ")));
    t.send("copy.txt\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Wrote 3 lines]");
    EXPECT_EQ(slurp(t.home() + "/copy.txt"), "new alpha\nbeta\ngamma\n");
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);
    // The buffer keeps its name and now belongs to the new file.
    const std::string ml = t.row(mode);
    EXPECT_EQ(ml.substr(0, 4), "====");
    EXPECT_NE(ml.find("== notes.txt == File: copy.txt "), std::string::npos) << ml;
    // The cursor is back in the text where it was.
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 4);

    // From now on saving goes to the new file.
    t.send("more \x18\x13");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Wrote 3 lines]");
    EXPECT_EQ(slurp(t.home() + "/copy.txt"), "new more alpha\nbeta\ngamma\n");
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);

    // Aborting the prompt writes nothing.
    t.send("x\x18\x17");
    ASSERT_TRUE(t.settle());
    t.send("other.txt\x07");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Aborted]");
    EXPECT_FALSE(exists(t.home() + "/other.txt"));
    EXPECT_EQ(t.row(mode).substr(0, 4), "=*==");
    t.send("\x18\x13");
    ASSERT_TRUE(t.settle());
    leave_unchanged(t);
}

// find-file with completion: the typed prefix is completed on the message
// line and the file found is shown in the window.
struct FindStep {
    const char *keys;
    const char *echo;   // the message line afterwards; nullptr: the prompt has ended
};

struct FindCase {
    const char *label;
    std::vector<FindStep> steps;
    const char *file;   // the file then shown
    const char *first_line;
    const char *summary;
};

void find_with_completion(const FindCase &c) {
    SCOPED_TRACE(c.label);
    vpty::Terminal t(on_notes());
    // "@" in the expected texts stands for the home directory.
    const auto at_home = [&t](std::string s) {
        for (std::size_t i = s.find('@'); i != std::string::npos; i = s.find('@', i + 1))
            s.replace(i, 1, t.home());
        return s;
    };
    ASSERT_TRUE(t.settle());
    // Made after the start: the scan happens when completion asks for it.
    std::filesystem::create_directory(t.home() + "/sub");
    std::ofstream(t.home() + "/sub/deep.txt") << "deep down\n";
    std::ofstream(t.home() + "/readme.md") << "read me\n";
    t.send("\x18\x06");   // find-file
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t) + " ", "Find file[notes.txt]: ");
    for (const FindStep &s : c.steps) {
        SCOPED_TRACE(s.keys);
        t.send(s.keys);
        ASSERT_TRUE(t.settle());
        if (s.echo != nullptr) {
            const std::string echo = at_home(s.echo);
            EXPECT_EQ(message(t), echo);
            EXPECT_EQ(t.cursor_row(), t.rows() - 1);
            EXPECT_EQ(t.cursor_col(), static_cast<int>(echo.size()));
        }
    }
    EXPECT_EQ(message(t), c.summary);
    EXPECT_EQ(t.row(0), c.first_line);
    const std::vector<int> modes = mode_rows(t);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], t.rows() - 2);
    EXPECT_NE(t.row(modes[0]).find("File: " + at_home(c.file) + " "), std::string::npos)
        << t.row(modes[0]);
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 0);
    leave_unchanged(t);
}

// One completion key finishes the name.
TEST(Workflow, FindFileCompletingAUniqueName) {
    const FindCase cases[] = {
        {"tab completes a unique prefix",
         {{"rep", "Find file[notes.txt]: rep"}, {"\t", nullptr}},
         "report.txt", "r1", "[Read 2 lines]"},
        {"space completes a unique prefix",
         {{"rep", "Find file[notes.txt]: rep"}, {" ", nullptr}},
         "report.txt", "r1", "[Read 2 lines]"},
        {"a name typed whole and Return",
         {{"readme.md\r", nullptr}}, "readme.md", "read me", "[Read 1 line]"},
    };
    for (const FindCase &c : cases)
        find_with_completion(c);
}

// The name is built in steps; between them the prompt waits with the reply
// so far, the cursor at its end.
TEST(Workflow, FindFileCompletingInSteps) {
    const FindCase cases[] = {
        {"a directory stops after its slash",
         {{"su\t", "Find file[notes.txt]: sub/"}, {"d\t", nullptr}},
         "sub/deep.txt", "deep down", "[Read 1 line]"},
        {"an ambiguous prefix lists the candidates and waits",
         {{"re\t", "Find file[notes.txt]: re"}, {"a\t", nullptr}},
         "readme.md", "read me", "[Read 1 line]"},
        {"~/ becomes the home directory",
         {{"~/", "Find file[notes.txt]: @/"}, {"rep\t", nullptr}},
         "@/report.txt", "r1", "[Read 2 lines]"},
    };
    for (const FindCase &c : cases)
        find_with_completion(c);
}

// While the candidates are listed the prompt stays open with the reply so far.
TEST(Workflow, CompletionListShowsTheCandidates) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    std::ofstream(t.home() + "/readme.md") << "read me\n";
    t.send("\x18\x06re\t");
    ASSERT_TRUE(t.settle());
    const std::string screen = t.screen();
    EXPECT_NE(screen.find("readme.md\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("report.txt\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("notes.txt\n"), std::string::npos) << screen;
    EXPECT_EQ(message(t), "Find file[notes.txt]: re");
    t.send("\x07");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Aborted]");
    EXPECT_EQ(t.row(0), "alpha");   // the list is gone, the text is back
    leave_unchanged(t);
}

// Files named on the command line become buffers read when first shown;
// select-buffer offers the next one as its default, next-buffer walks on.
TEST(Workflow, SwitchBuffers) {
    vpty::Terminal t(on_notes({"report.txt"}));
    ASSERT_TRUE(t.settle());
    const int mode = t.rows() - 2;
    t.send("x");   // a change that must survive the switching
    ASSERT_TRUE(t.settle());
    t.send("\x18" "b");   // select-buffer
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "Use buffer[report.txt]:");
    t.send("\r");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Read 2 lines]");   // read now, on first display
    EXPECT_EQ(t.row(0), "r1");
    EXPECT_EQ(t.row(1), "r2");
    EXPECT_EQ(t.row(2), "");
    EXPECT_NE(t.row(mode).find("== report.txt == File: report.txt "), std::string::npos)
        << t.row(mode);
    EXPECT_EQ(t.row(mode).substr(0, 4), "====");

    t.send("\x18x");   // next-buffer: back to notes.txt, its point kept
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "xalpha");
    EXPECT_NE(t.row(mode).find("== notes.txt == File: notes.txt "), std::string::npos)
        << t.row(mode);
    EXPECT_EQ(t.row(mode).substr(0, 4), "=*==");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 1);

    // A name typed with completion; typing goes on in that buffer.
    t.send("\x18" "bre\t");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "r1") << t.screen();
    t.send("\x0e" "end ");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(1), "end r2") << t.screen();
    EXPECT_EQ(t.cursor_row(), 1);
    EXPECT_EQ(t.cursor_col(), 4);

    // Aborting the prompt leaves the buffer as it is.
    t.send("\x18" "b\x07");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Aborted]");
    EXPECT_EQ(t.row(1), "end r2");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);
    EXPECT_EQ(slurp(t.home() + "/report.txt"), report);
}

// Finding the file the window already shows, or selecting its buffer,
// leaves the cursor where it was, also while another window shows the same
// buffer elsewhere.
TEST(Workflow, SwitchingToTheShownBufferKeepsThePoint) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("\x18" "2\x0e\x0e\x06\x06");   // two windows; the upper one's point on "gamma"
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(t.cursor_row(), 2);
    ASSERT_EQ(t.cursor_col(), 2);
    struct Case {
        const char *label;
        const char *keys;
        const char *message;
    };
    const Case cases[] = {
        {"find-file with its default", "\x18\x06\r", "[Old buffer]"},
        {"select-buffer by name", "\x18" "bnotes.txt\r", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        t.send(c.keys);
        ASSERT_TRUE(t.settle());
        if (c.message != nullptr) {
            EXPECT_EQ(message(t), c.message);
        }
        EXPECT_LT(t.cursor_row(), 10);   // still in the upper window
        EXPECT_EQ(t.row(t.cursor_row()), "gamma");
        EXPECT_EQ(t.cursor_col(), 2);
        t.send("!");
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(t.row(t.cursor_row()), "ga!mma");
        t.send("\x08\x1b~");   // take it back, unmarked
        ASSERT_TRUE(t.settle());
    }
    leave_unchanged(t);
}

// list-buffers pops the list up over the windows; the next key takes it away
// and is then used as typed.
TEST(Workflow, ListBuffers) {
    vpty::Terminal t(on_notes({"report.txt"}));
    ASSERT_TRUE(t.settle());
    t.send("ab");   // notes.txt: 17 characters, and 2 more
    ASSERT_TRUE(t.settle());
    t.send("\x18\x02");   // list-buffers
    ASSERT_TRUE(t.settle());
    // report.txt is not read yet: no "@", no size.
    const std::vector<std::string> want = {
        "ACTN   Modes        Size Buffer          File",
        "---- ----------- ------- --------------- ----",
        "     ...........         Global Modes",
        "@*   ...........      19 notes.txt       notes.txt",
        "     ...........       0 report.txt      report.txt",
        "------------------------------------------",
    };
    for (std::size_t r = 0; r < want.size(); ++r)
        EXPECT_EQ(t.row(static_cast<int>(r)), want[r]) << "row " << r;
    // Rows below the list still show the text under it.
    EXPECT_EQ(t.row(static_cast<int>(want.size())), "");
    EXPECT_EQ(mode_rows(t).size(), 1u);

    t.send("c");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "abcalpha");
    EXPECT_EQ(t.row(1), "beta");
    EXPECT_EQ(t.row(3), "");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 3);

    // After report.txt has been shown it is listed as read, with its size.
    t.send("\x18x\x18x\x18\x02");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(3), "@*   ...........      20 notes.txt       notes.txt");
    EXPECT_EQ(t.row(4), "@    ...........       6 report.txt      report.txt");
    t.send(" ");   // a space only ends the listing
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "abcalpha");
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// A list longer than the screen comes a page at a time: "--- more ---" and
// a space for the next page.
TEST(Workflow, ListBuffersPageByPage) {
    vpty::Options o = on_notes({"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"});
    o.rows = 8;
    o.cols = 60;
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    t.send("\x18\x02");
    ASSERT_TRUE(t.settle());
    // Six rows a page, above the mode line.
    EXPECT_EQ(t.row(0), "ACTN   Modes        Size Buffer          File");
    EXPECT_EQ(t.row(3), "     ...........       0 f1.txt          f1.txt");
    EXPECT_EQ(t.row(5), "     ...........       0 f3.txt          f3.txt");
    EXPECT_TRUE(t.reverse(6, 0));
    EXPECT_EQ(t.row(7), "--- more ---");
    EXPECT_EQ(t.cursor_row(), 7);
    t.send(" ");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "     ...........       0 f4.txt          f4.txt");
    EXPECT_EQ(t.row(3), "@    ...........      17 notes.txt       notes.txt");
    EXPECT_EQ(t.row(4), "------------------------------------------");
    // Any other key ends the listing and is then used as typed.
    t.send("w");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(0), "walpha");
    EXPECT_EQ(t.row(3), "");
    EXPECT_EQ(t.cursor_row(), 0);
    EXPECT_EQ(t.cursor_col(), 1);
    t.send("\x18\x03y");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
}

// Text pasted into the terminal arrives as one burst of keys far faster
// than the screen can follow; every character lands, in order.
TEST(Workflow, PastedTextArrivesWhole) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    std::string paste;
    std::string lines;
    for (int k = 0; k < 1000; ++k) {
        const std::string l = "pasted " + std::to_string(k) + "\t" +
                              std::string(45, static_cast<char>('a' + k % 26));
        paste += l + "\r";
        lines += l + "\n";
    }
    t.send(paste);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(t.cursor_row()), "alpha");
    EXPECT_EQ(t.cursor_col(), 0);
    EXPECT_EQ(t.row(t.cursor_row() - 1).substr(0, 11), "pasted 999 ");
    t.send("\x18\x13");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Wrote 1003 lines]");
    const std::string disk = slurp(t.home() + "/notes.txt");
    EXPECT_EQ(disk.size(), lines.size() + std::strlen(notes));
    EXPECT_TRUE(disk == lines + notes);   // not printed: 60 kB
    leave_unchanged(t);
}

// Leaving with unsaved changes asks first: "n" keeps the editor running
// with the text intact, "y" leaves without writing, and the terminal's line
// settings are given back as they were.
TEST(Workflow, LeaveWithModifiedBuffers) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("zz");
    ASSERT_TRUE(t.settle());
    struct Answer {
        const char *key;
        bool leaves;
    };
    for (const Answer a : {Answer{"n", false}, Answer{"N", false}, Answer{"\x07", false},
                           Answer{"q", false}, Answer{"y", true}}) {
        SCOPED_TRACE(a.key);
        t.send("\x18\x03");   // exit-velmora
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t) + " ", "Modified buffers exist. Leave anyway [y/n]? ");
        EXPECT_EQ(t.cursor_row(), t.rows() - 1);
        t.send(a.key);
        if (a.leaves)
            break;
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t), "");
        EXPECT_EQ(t.row(0), "zzalpha");
        EXPECT_EQ(t.cursor_row(), 0);
        EXPECT_EQ(t.cursor_col(), 2);
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

// Keys typed after "n" go on editing; with nothing changed there is no
// question at all.
TEST(Workflow, LeaveAfterDecliningAndSaving) {
    vpty::Terminal t(on_notes());
    ASSERT_TRUE(t.settle());
    t.send("q");
    ASSERT_TRUE(t.settle());
    t.send("\x18\x03");
    ASSERT_TRUE(t.settle());
    t.send("n");
    ASSERT_TRUE(t.settle());
    t.send("r\x18\x13");
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(message(t), "[Wrote 3 lines]");
    EXPECT_EQ(slurp(t.home() + "/notes.txt"), "qralpha\nbeta\ngamma\n");
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

// The connection drops while the editor is asking something: the changed
// text is kept beside the file, the file itself is left alone.
TEST(Workflow, ConnectionLostWhileAsking) {
    struct Case {
        const char *label;
        const char *keys;   // after the change
        const char *shown;  // the message line before the drop
    };
    const Case cases[] = {
        {"the question about leaving", "\x18\x03", "Modified buffers exist. Leave anyway [y/n]?"},
        {"a file name half typed", "\x18\x06re", "Find file[notes.txt]: re"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        vpty::Terminal t(on_notes());
        ASSERT_TRUE(t.settle());
        t.send("zz");
        t.send(c.keys);
        ASSERT_TRUE(t.settle());
        EXPECT_EQ(message(t), c.shown);
        t.hangup();
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_status(), 1);
        EXPECT_EQ(slurp(t.home() + "/notes.txt.save"), std::string("zz") + notes);
        EXPECT_EQ(slurp(t.home() + "/notes.txt"), notes);
    }
}

}  // namespace
