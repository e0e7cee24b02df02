// File locking: the lock file and its contents, the question when another
// editor holds the lock, VIEW mode on refusal, the errors (a lock file that
// is damaged or not a file is reported, never trusted), the table limit,
// release at exit and when the last buffer of a file goes, and two real
// editors on one file.
#include <sys/stat.h>

#include <csignal>

#include <string>

#include "files/lock.h"
#include "filetest.h"
#include "pty.h"
#include "text/undo.h"

using namespace filetest;
using namespace headless;

namespace {

// Tests locking in two ways: inside the test process, where lockchk, lockrel and readin are called
// and then the status, numlocks, the message and the files on disk are compared, and with whole
// editors running in virtual terminals. The lock of a file is a file of the same name in the _xlk
// directory beside it, while numlocks counts the entries in the table of this process. A rival
// editor is played by in_child, whose fork inherits that table and so has to empty it before it
// asks for the lock. USER and HOST are fixed because they end up in the lock file and in the
// question.
class LockTest : public FileTest {
protected:
    // The base goes first, since it starts the editor and makes dir. The 1 makes setenv replace
    // values inherited from the shell, so alice and box hold on every machine.
    void SetUp() override {
        FileTest::SetUp();
        setenv("USER", "alice", 1);
        setenv("HOST", "box", 1);
    }
    void TearDown() override {
        unsetenv("USER");
        unsetenv("HOST");
        FileTest::TearDown();
    }

public:
    using FileTest::make;
    using FileTest::path;
    // Public, like make and path above, because the setup functions of the error table reach it
    // through a LockTest &, which protected access from a derived test class does not permit. It
    // builds the name and creates nothing.
    std::string lockfile(const std::string &name) const { return path("_xlk/" + name); }
};

// Text after the last newline is dropped: "12\nalice\n" gives two entries, "12\nalice" just one. A
// count of four therefore also proves that the fourth line is terminated.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

TEST_F(LockTest, ReadingForEditingTakesTheLockAndExitGivesItBack) {
    const std::string f = make("notes.txt", "text\n");
    ASSERT_EQ(getfile(f.c_str(), TRUE), TRUE);
    const std::vector<std::string> lines = lines_of(slurp(lockfile("notes.txt")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::to_string(getpid()));
    EXPECT_EQ(lines[1], "alice");
    EXPECT_EQ(lines[2], "box");
    EXPECT_EQ(lines[3].size(), 24u) << lines[3];   // "Mon Dec 21 03:05:00 2026"
    EXPECT_EQ(curbp->modes & MODE_VIEW, 0u);
    EXPECT_EQ(numlocks, 1);
    // Again in the same editor: no question, no second entry; also under
    // another name of the same file.
    EXPECT_EQ(lockchk(f.c_str()), TRUE);
    EXPECT_EQ(numlocks, 1);
    rec.output.clear();
    // Both spellings lead to the file already held, so the table has to compare files and not
    // strings. The second one resolves because the first lockchk created _xlk.
    EXPECT_EQ(lockchk(path("./notes.txt").c_str()), TRUE);
    EXPECT_EQ(lockchk(path("_xlk/../notes.txt").c_str()), TRUE);
    EXPECT_EQ(rec.output.find("File in use"), std::string::npos) << rec.output;
    EXPECT_EQ(numlocks, 1);
    // Viewing takes no lock.
    const std::string g = make("other.txt", "x\n");
    ASSERT_EQ(getfile(g.c_str(), FALSE), TRUE);
    EXPECT_FALSE(std::filesystem::exists(lockfile("other.txt")));
    // With the last lock gone the directory is removed as well, not just the file in it.
    EXPECT_EQ(lockrel(), TRUE);
    EXPECT_EQ(numlocks, 0);
    EXPECT_FALSE(std::filesystem::exists(path("_xlk")));
}

TEST_F(LockTest, AnotherEditorsLockIsAskedAbout) {
    const std::string f = make("notes.txt", "text\n");
    // Taken before the fork, so the lock file carries the parent's pid and the child meets it as
    // somebody else's.
    ASSERT_EQ(lockchk(f.c_str()), TRUE);
    struct Case {
        const char *answer;
        int status;
        bool view;
    };
    for (const Case c : {Case{"n", ABORT, true}, Case{"y", TRUE, false}}) {
        SCOPED_TRACE(c.answer);
        // A failed EXPECT in the forked child would be lost to the parent, so mismatches are
        // collected as text and sent back; an empty string means success. Each answer gets its own
        // child, and its editor state ends with it.
        const std::string out = in_child(false, [&] {
            lockforget();   // the other editor's table starts empty
            feed(c.answer);
            feed(c.answer);   // asked again below: an overridden lock is not ours
            const int s = readin(f.c_str(), TRUE);
            std::string why;
            // Refusing the lock does not refuse the file: the text is read for either answer, and
            // just the VIEW mode differs.
            if ((s == TRUE) != true || text_of(curbp) != "text\n")
                why += "file not read; ";
            if (((curbp->modes & MODE_VIEW) != 0) != c.view)
                why += "wrong VIEW mode; ";
            // Uses up the second queued answer. If overriding had entered the lock in the table,
            // this call would succeed without asking, even after "n".
            if (lockchk(f.c_str()) != c.status)
                why += "wrong lock status; ";
            if (numlocks != 0)
                why += "another's lock entered in the table; ";
            const std::string asked = rec.output;
            if (asked.find("File in use by alice@box at ") == std::string::npos ||
                asked.find(", overide? [y/n]? ") == std::string::npos)
                why += "question not shown: " + std::string(lastmesg.data());
            return why;
        });
        EXPECT_EQ(out, "");
    }
    // The holder's lock is untouched by the other editor.
    EXPECT_EQ(lines_of(slurp(lockfile("notes.txt")))[0], std::to_string(getpid()));
}

TEST_F(LockTest, ErrorsAreReportedAndTheBufferIsViewed) {
    struct Case {
        const char *what;
        std::function<std::string(LockTest &)> setup;   // returns the file name
        const char *message;
    };
    // Makes a setup function for a lock file holding the given bytes. The inner lambda copies
    // bytes, because the parameter is gone by the time the loop runs the setup.
    auto damaged = [](const std::string &bytes) {
        return [bytes](LockTest &t) {
            std::filesystem::create_directory(t.path("_xlk"));
            spit(t.lockfile("f"), bytes);
            return t.path("f");
        };
    };
    // The part after the last dash is the system's text for errno, so each row pins down both the
    // editor's wording and the error code behind it. The NUL row gives an explicit length, as a
    // string built from a bare pointer would end at the first NUL.
    const Case cases[] = {
        {"directory missing", [](LockTest &t) { return t.path("nodir/f"); },
         "LOCK ERROR -- Path not found - No such file or directory"},
        {"directory is a file",
         [](LockTest &t) { return t.make("plain", "") + "/f"; },
         "LOCK ERROR -- Illegal Path - Not a directory"},
        {"empty lock file", damaged(""), "LOCK ERROR -- Lock file is damaged - Bad message"},
        {"no number first", damaged("alice\nbox\ntime\n\n"),
         "LOCK ERROR -- Lock file is damaged - Bad message"},
        {"too few lines", damaged("12\nalice\n"), "LOCK ERROR -- Lock file is damaged - Bad message"},
        {"NUL bytes", damaged(std::string("12\nal\0ce\nbox\ntime\n", 19)),
         "LOCK ERROR -- Lock file is damaged - Bad message"},
        {"lock file is a pipe",
         [](LockTest &t) {
             std::filesystem::create_directory(t.path("_xlk"));
             // An ordinary blocking open of a pipe without a writer waits for one, so this case
             // would hang rather than fail if lockchk opened it that way.
             mkfifo(t.lockfile("f").c_str(), 0600);
             return t.path("f");
         },
         "LOCK ERROR -- Can not read lock file - Invalid argument"},
        {"lock file is a directory",
         [](LockTest &t) {
             // Creates _xlk and, inside it, a directory where the lock file belongs.
             std::filesystem::create_directories(t.lockfile("f"));
             return t.path("f");
         },
         "LOCK ERROR -- Can not read lock file - Invalid argument"},
        {"lock directory is a file",
         [](LockTest &t) {
             spit(t.path("_xlk"), "");
             return t.path("f");
         },
         "LOCK ERROR -- Can not open lock file - Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each setup builds its own _xlk, which may be a directory or a plain file, so the one
        // from the previous case has to go first.
        std::filesystem::remove_all(path("_xlk"));
        const std::string f = c.setup(*this);
        EXPECT_EQ(lockchk(f.c_str()), ABORT);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(numlocks, 0);
    }
    // readin reads the file all the same, in VIEW mode.
    const std::string f = make("f", "still read\n");
    // _xlk is still the plain file left by the last case, so the lock fails here too and readin
    // has to fall back to VIEW.
    ASSERT_EQ(readin(f.c_str(), TRUE), TRUE);
    EXPECT_EQ(text_of(curbp), "still read\n");
    EXPECT_NE(curbp->modes & MODE_VIEW, 0u);
    // A lock directory that cannot be made.
    std::filesystem::remove_all(path("_xlk"));
    const std::string ro = path("ro");
    std::filesystem::create_directory(ro);
    chmod(ro.c_str(), 0555);
    // Root ignores the missing write permission on ro, hence the unprivileged child.
    const std::string out = in_child(true, [&] {
        const std::string name = ro + "/f";
        if (lockchk(name.c_str()) != ABORT)
            return std::string("locked");
        return std::string(lastmesg.data());
    });
    EXPECT_EQ(out, "LOCK ERROR -- Permission Denied - Permission denied");
}

TEST_F(LockTest, HolderTextCannotSteerTheTerminal) {
    std::filesystem::create_directory(path("_xlk"));
    // The fields hold an escape sequence, a carriage return and a bell. In the question the escape
    // and the bell each become "?", and the carriage return at the end of the user line
    // disappears.
    spit(lockfile("f"), "77\n\x1b[2Jeve\r\nho\x07st\ntoday\n");
    feed("n");
    EXPECT_EQ(lockchk(path("f").c_str()), ABORT);
    EXPECT_NE(rec.output.find("File in use by ?[2Jeve@ho?st at today, overide?"), std::string::npos);
    EXPECT_EQ(rec.output.find("\x1b[2J"), std::string::npos);
}

TEST_F(LockTest, LockFilesFollowTheUmask) {
    // The umask belongs to the whole process, so it is changed in a child and the other tests keep
    // theirs.
    const std::string out = in_child(false, [&] {
        umask(027);
        const std::string f = path("f");
        if (lockchk(f.c_str()) != TRUE)
            return std::string("not locked: ") + lastmesg.data();
        struct stat d{}, l{};
        stat(path("_xlk").c_str(), &d);
        stat(lockfile("f").c_str(), &l);
        std::string why;
        // 0777 less 027 is 0750, and 0666 less 027 is 0640. The mask 07777 strips the file type
        // from st_mode. A mismatch is printed in decimal, where 0750 reads 488.
        if ((d.st_mode & 07777) != 0750)
            why += "directory mode " + std::to_string(d.st_mode & 07777) + "; ";
        if ((l.st_mode & 07777) != 0640)
            why += "file mode " + std::to_string(l.st_mode & 07777) + "; ";
        // The child ends through _exit, which runs no exit handlers, so the lock is given back
        // explicitly.
        lockrel();
        return why;
    });
    EXPECT_EQ(out, "");
}

TEST_F(LockTest, TableFullAndOutOfMemory) {
    // None of these files exists: a lock needs the directory, not the file itself.
    for (int i = 0; i < NLOCKS; ++i)
        ASSERT_EQ(lockchk(path("f" + std::to_string(i)).c_str()), TRUE) << i;
    EXPECT_EQ(lockchk(path("one-more").c_str()), ABORT);
    EXPECT_EQ(msg(), "LOCK ERROR: Lock table full");
    EXPECT_FALSE(std::filesystem::exists(lockfile("one-more")));
    // A held name is looked up before room is needed, so a full table does not get in its way.
    EXPECT_EQ(lockchk(path("f7").c_str()), TRUE);   // a name already held
    EXPECT_EQ(lockrel(), TRUE);
    EXPECT_FALSE(std::filesystem::exists(path("_xlk")));

    // Makes the next allocation fail. The refusal must leave neither a table entry nor a lock file
    // behind.
    alloc_fail_countdown = 1;
    EXPECT_EQ(lockchk(path("g").c_str()), ABORT);
    alloc_fail_countdown = 0;
    EXPECT_EQ(msg(), "Cannot lock, out of memory");
    EXPECT_EQ(numlocks, 0);
    EXPECT_FALSE(std::filesystem::exists(lockfile("g")));
}

TEST_F(LockTest, ReleaseFailureIsReported) {
    ASSERT_EQ(lockchk(path("a").c_str()), TRUE);
    ASSERT_EQ(lockchk(path("b").c_str()), TRUE);
    // Removes one lock behind the editor's back. lockrel reports that failure but still goes on to
    // b and empties the table.
    std::filesystem::remove(lockfile("a"));
    EXPECT_EQ(lockrel(), FALSE);
    EXPECT_EQ(msg(), "could not remove lock file - No such file or directory");
    EXPECT_EQ(numlocks, 0);
    EXPECT_FALSE(std::filesystem::exists(lockfile("b")));
}

TEST_F(LockTest, LastBufferOfAFileGivesItsLockUp) {
    const std::string f = make("notes.txt", "text\n");
    ASSERT_EQ(getfile(f.c_str(), TRUE), TRUE);
    Buffer *first = curbp;
    Buffer *second = bfind("second", TRUE, 0);
    // The second buffer gets the file name by hand, without taking a lock, so two buffers share
    // the single entry in the table.
    setfield(second->filename, f);
    // Makes main current, so that neither buffer handed to zotbuf below is the one being edited.
    swbuffer(bfind("main", TRUE, 0));
    ASSERT_EQ(zotbuf(first), TRUE);
    EXPECT_TRUE(std::filesystem::exists(lockfile("notes.txt")));
    EXPECT_EQ(numlocks, 1);
    ASSERT_EQ(zotbuf(second), TRUE);
    EXPECT_FALSE(std::filesystem::exists(lockfile("notes.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("_xlk")));
    EXPECT_EQ(numlocks, 0);
}

// ---- Holders that are gone ----

// The number of a process that has just ended (and been reaped).
pid_t dead_pid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string hostname() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The questions below are longer than 80 columns: a wide terminal shows
// them whole.
void widen() { start_editor(24, 200); }

// A lock file as another editor writes it.
void holdlock(LockTest &t, const std::string &name, long pid, const std::string &host) {
    std::filesystem::create_directories(t.path("_xlk"));
    spit(t.lockfile(name), std::to_string(pid) + "\ncarol\n" + host + "\nMon Dec 21 03:05:00 2026\n");
}

// The question names a holder that is gone, and going on takes its lock: the
// lock file becomes this editor's and goes at exit. A holder that is alive,
// of another host, or not to be told apart is asked about and left alone.
TEST_F(LockTest, LockOfAHolderThatIsGoneIsTakenOver) {
    widen();
    struct Case {
        const char *what;
        long pid;            // 0: a process that has ended
        const char *host;    // nullptr: this host as HOST names it
        bool gone;
    };
    const Case cases[] = {
        {"ended, this host", 0, nullptr, true},
        {"alive (this test)", getpid(), nullptr, false},
        {"alive (the first process)", 1, nullptr, false},
        {"ended, another host", 0, "elsewhere", false},
        {"process number 0", 0 - 1, nullptr, false},
        {"process number too big", 99999999999L, nullptr, false},
    };
    for (const Case &c : cases) {
        for (const char *answer : {"n", "y"}) {
            SCOPED_TRACE(std::string(c.what) + ", answer " + answer);
            lockforget();
            std::filesystem::remove_all(path("_xlk"));
            const std::string f = make("notes.txt", "text\n");
            const long pid = c.pid == 0 ? dead_pid() : c.pid < 0 ? 0 : c.pid;
            holdlock(*this, "notes.txt", pid, c.host != nullptr ? c.host : "box");
            const std::string before = slurp(lockfile("notes.txt"));
            rec.output.clear();
            feed(answer);
            ASSERT_EQ(readin(f.c_str(), TRUE), TRUE);
            const std::string asked = std::string("File in use by carol@") +
                                      (c.host != nullptr ? c.host : "box") +
                                      " at Mon Dec 21 03:05:00 2026" +
                                      (c.gone ? " (no longer running)" : "") + ", overide? [y/n]? ";
            EXPECT_NE(rec.output.find(asked), std::string::npos) << rec.output;
            const bool taken = c.gone && answer[0] == 'y';
            EXPECT_EQ((curbp->modes & MODE_VIEW) != 0, answer[0] == 'n');
            EXPECT_EQ(numlocks, taken ? 1 : 0);
            if (taken) {
                const std::vector<std::string> lines = lines_of(slurp(lockfile("notes.txt")));
                ASSERT_EQ(lines.size(), 4u);
                EXPECT_EQ(lines[0], std::to_string(getpid()));
                EXPECT_EQ(lines[1], "alice");
                // Reading it again asks nothing: the lock is this editor's.
                rec.output.clear();
                EXPECT_EQ(lockchk(f.c_str()), TRUE);
                EXPECT_EQ(rec.output.find("File in use"), std::string::npos);
                EXPECT_EQ(lockrel(), TRUE);
                EXPECT_FALSE(std::filesystem::exists(path("_xlk")));
            } else {
                EXPECT_EQ(slurp(lockfile("notes.txt")), before);
                EXPECT_EQ(lockrel(), TRUE);
                EXPECT_EQ(slurp(lockfile("notes.txt")), before);
            }
            curbp->modes &= ~MODE_VIEW;
        }
    }
}

// Without HOST the host is the system's name, in the lock files this editor
// writes and in the ones it judges.
TEST_F(LockTest, HolderGoneOnThisHostByItsSystemName) {
    widen();
    unsetenv("HOST");
    const std::string f = make("f", "text\n");
    holdlock(*this, "f", dead_pid(), hostname());
    feed("y");
    ASSERT_EQ(lockchk(f.c_str()), TRUE);
    EXPECT_NE(rec.output.find(" (no longer running), overide?"), std::string::npos) << rec.output;
    const std::vector<std::string> lines = lines_of(slurp(lockfile("f")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::to_string(getpid()));
    EXPECT_EQ(lines[2], hostname());
    EXPECT_EQ(lockrel(), TRUE);
    EXPECT_FALSE(std::filesystem::exists(path("_xlk")));
    // A host without a name cannot be told from another one.
    setenv("HOST", "<unknown>", 1);
    holdlock(*this, "f", dead_pid(), "<unknown>");
    rec.output.clear();
    feed("y");
    ASSERT_EQ(lockchk(f.c_str()), TRUE);
    EXPECT_NE(rec.output.find("2026, overide?"), std::string::npos) << rec.output;
    EXPECT_EQ(numlocks, 0);
}

// A holder that belongs to another user is alive though it cannot be
// signalled: the test's own process seen by the user nobody.
TEST_F(LockTest, HolderOfAnotherUserIsAlive) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const std::string f = make("f", "text\n");
    holdlock(*this, "f", getpid(), "box");
    chmod(path("_xlk").c_str(), 0777);
    const std::string before = slurp(lockfile("f"));
    const std::string out = in_child(true, [&] {
        lockforget();
        feed("y");
        const int s = lockchk(f.c_str());
        std::string why;
        if (s != TRUE)
            why += "not edited; ";
        if (numlocks != 0)
            why += "taken over; ";
        if (rec.output.find("at Mon Dec 21 03:05:00 2026, overide?") == std::string::npos)
            why += "question: " + rec.output;
        return why;
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(slurp(lockfile("f")), before);
}

// A lock directory that this user may not change: the lock of a holder
// that is gone cannot be taken over; that is reported, the file is edited
// all the same (as answered) and the lock file stays as it was.
TEST_F(LockTest, TakeOverRefusedByTheLockDirectory) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    widen();
    const std::string f = make("f", "text\n");
    chmod(f.c_str(), 0666);
    holdlock(*this, "f", dead_pid(), "box");
    chmod(path("_xlk").c_str(), 0755);
    const std::string before = slurp(lockfile("f"));
    const std::string out = in_child(true, [&] {
        lockforget();
        feed("y");
        const int s = readin(f.c_str(), TRUE);
        std::string why;
        if (s != TRUE || (curbp->modes & MODE_VIEW) != 0)
            why += "not edited; ";
        if (numlocks != 0)
            why += "entered in the table; ";
        if (rec.output.find("(no longer running), overide?") == std::string::npos)
            why += "question: " + rec.output + "; ";
        if (rec.output.find("LOCK ERROR -- Can not remove lock file - Permission denied") ==
            std::string::npos)
            why += "no report: " + rec.output;
        return why;
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(slurp(lockfile("f")), before);
}

// A holder that has ended but is not yet reaped by its parent still answers
// kill; it is gone all the same.
TEST_F(LockTest, HolderEndedButNotReapedIsGone) {
    widen();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(kill(pid, 0), 0);   // a zombie
    const std::string f = make("f", "text\n");
    holdlock(*this, "f", pid, "box");
    feed("y");
    EXPECT_EQ(lockchk(f.c_str()), TRUE);
    waitpid(pid, nullptr, 0);
    EXPECT_NE(rec.output.find("(no longer running), overide?"), std::string::npos) << rec.output;
    EXPECT_EQ(numlocks, 1);
    EXPECT_EQ(lockrel(), TRUE);
}

// The lock changes hands between the question and the answer: a live holder
// that took it meanwhile keeps it.
TEST_F(LockTest, LockTakenMeanwhileIsLeftAlone) {
    widen();
    const std::string f = make("f", "text\n");
    holdlock(*this, "f", dead_pid(), "box");
    rec.onkey = [&] { holdlock(*this, "f", getppid(), "box"); };
    feed("y");
    EXPECT_EQ(lockchk(f.c_str()), TRUE);
    rec.onkey = nullptr;
    EXPECT_NE(rec.output.find("(no longer running), overide?"), std::string::npos);
    EXPECT_EQ(numlocks, 0);
    EXPECT_EQ(lines_of(slurp(lockfile("f"))).at(0), std::to_string(getppid()));
}

// ---- Two editors ----

std::string message(const vpty::Terminal &t) { return t.row(t.rows() - 1); }

bool shows(const vpty::Terminal &t, const std::string &text) {
    return t.screen().find(text) != std::string::npos;
}

TEST(LockEditors, SecondEditorIsAskedAndViewsTheFile) {
    vpty::Options o1;
    o1.files = {{"notes.txt", "shared text\n"}};
    o1.args = {"notes.txt"};
    o1.env = {"USER=alice", "HOST=box"};
    vpty::Terminal first(o1);
    ASSERT_TRUE(first.settle());
    const std::string file = first.home() + "/notes.txt";
    const std::string lock = first.home() + "/_xlk/notes.txt";
    ASSERT_TRUE(std::filesystem::exists(lock));

    vpty::Options o2;
    // The second editor is given the absolute path, since notes.txt was placed in the home of the
    // first.
    o2.args = {file};
    o2.env = {"USER=bob", "HOST=other"};
    for (const char *answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        vpty::Terminal second(o2);
        ASSERT_TRUE(second.settle());
        // rfind with position 0 can match only at the start, so this checks that the message line
        // begins with the question.
        EXPECT_EQ(message(second).rfind("File in use by alice@box at ", 0), 0u) << message(second);
        EXPECT_NE(message(second).find(", overide? [y/n]?"), std::string::npos) << message(second);
        second.send(answer);
        ASSERT_TRUE(second.settle());
        EXPECT_TRUE(shows(second, "shared text"));
        EXPECT_EQ(shows(second, "VIEW"), answer[0] == 'n') << second.screen();
        // Ctrl-X Ctrl-C leaves the editor. The first one keeps running through both rounds and so
        // keeps its lock.
        second.send("\x18\x03");
        ASSERT_TRUE(second.wait_exit());
        EXPECT_EQ(second.exit_status(), 0);
        // The second editor never owned the lock: it is still the first's.
        EXPECT_EQ(lines_of(slurp(lock)).at(1), "alice");
    }
    first.send("\x18\x03");
    ASSERT_TRUE(first.wait_exit());
    EXPECT_EQ(first.exit_status(), 0);
    EXPECT_FALSE(std::filesystem::exists(first.home() + "/_xlk"));
}

// The first editor, with a changed buffer, ends as told (or stays); the
// lock directory is checked after it ended, and a second editor on the same
// host opens the file. An end that can still run code leaves no lock; a
// SIGKILL leaves its lock, which the second editor names as no longer
// running and takes over on "y", releasing it at its own exit; a live
// holder's lock is asked about and left alone.
enum class End { hangup_signal, terminate, terminal_closed, killed, alive };
struct EndCase {
    const char *what;
    End end;
};

void next_editor_after(const EndCase &c) {
    {
        vpty::Options o1;
        o1.files = {{"notes.txt", "shared text\n"}};
        o1.args = {"notes.txt"};
        o1.env = {"USER=alice", "HOST=box"};
        vpty::Terminal first(o1);
        ASSERT_TRUE(first.settle());
        first.send("changed ");
        ASSERT_TRUE(first.settle());
        const std::string file = first.home() + "/notes.txt";
        const std::string lock = first.home() + "/_xlk/notes.txt";
        ASSERT_EQ(lines_of(slurp(lock)).at(0), std::to_string(first.pid()));
        switch (c.end) {
        case End::hangup_signal: first.signal(SIGHUP); break;
        case End::terminate: first.signal(SIGTERM); break;
        case End::terminal_closed: first.hangup(); break;
        case End::killed: first.signal(SIGKILL); break;
        case End::alive: break;
        }
        if (c.end != End::alive) {
            ASSERT_TRUE(first.wait_exit());
        }
        const bool left = c.end == End::killed || c.end == End::alive;
        EXPECT_EQ(std::filesystem::exists(first.home() + "/_xlk"), left);
        EXPECT_EQ(slurp(file), "shared text\n");

        vpty::Options o2;
        o2.cols = 120;   // the whole question on one line
        o2.args = {file};
        o2.env = {"USER=bob", "HOST=box"};
        vpty::Terminal second(o2);
        ASSERT_TRUE(second.settle());
        const std::string asked = message(second);
        if (left) {
            EXPECT_EQ(asked.rfind("File in use by alice@box at ", 0), 0u) << asked;
            EXPECT_NE(asked.find(", overide? [y/n]?"), std::string::npos) << asked;
            EXPECT_EQ(asked.find("(no longer running)") != std::string::npos, c.end == End::killed)
                << asked;
            second.send("y");
            ASSERT_TRUE(second.settle());
        } else if (asked.find("File in use") != std::string::npos) {
            ADD_FAILURE() << "the lock was left: " << asked;
            second.send("n");
            ASSERT_TRUE(second.settle());
        }
        EXPECT_TRUE(shows(second, "shared text")) << second.screen();
        EXPECT_EQ(shows(second, "VIEW"), !left && asked.find("File in use") != std::string::npos)
            << second.screen();
        if (c.end == End::killed) {
            const std::vector<std::string> lines = lines_of(slurp(lock));
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], std::to_string(second.pid()));
            EXPECT_EQ(lines[1], "bob");
        }
        second.send("\x18\x03");
        ASSERT_TRUE(second.wait_exit());
        EXPECT_EQ(second.exit_status(), 0);
        EXPECT_EQ(std::filesystem::exists(first.home() + "/_xlk"), c.end == End::alive);
        if (c.end == End::alive) {
            EXPECT_EQ(lines_of(slurp(lock)).at(0), std::to_string(first.pid()));
            first.send("\x18\x03y");
            ASSERT_TRUE(first.wait_exit());
            EXPECT_EQ(first.exit_status(), 0);
            EXPECT_FALSE(std::filesystem::exists(first.home() + "/_xlk"));
        }
    }
}

// The hang-up, the termination and the lost terminal save the changed text
// and release the lock on the way out.
TEST(LockEditors, EndThatCanRunCodeLeavesNoLock) {
    for (const EndCase c : {EndCase{"SIGHUP", End::hangup_signal}, EndCase{"SIGTERM", End::terminate},
                            EndCase{"terminal closed", End::terminal_closed}}) {
        SCOPED_TRACE(c.what);
        next_editor_after(c);
    }
}

TEST(LockEditors, KilledHolderIsTakenOverLiveOneLeftAlone) {
    for (const EndCase c : {EndCase{"SIGKILL", End::killed}, EndCase{"alive", End::alive}}) {
        SCOPED_TRACE(c.what);
        next_editor_after(c);
    }
}


TEST(LockEditors, LockThatCannotBeRemovedGivesExitStatusOne) {
    vpty::Options o;
    o.files = {{"notes.txt", "text\n"}};
    o.args = {"notes.txt"};
    vpty::Terminal t(o);
    ASSERT_TRUE(t.settle());
    // The lock disappears while the editor runs, so the release at exit fails and shows in the
    // exit status.
    std::filesystem::remove(t.home() + "/_xlk/notes.txt");
    t.send("\x18\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_status(), 1);
}

}  // namespace
