// Writing buffers to files: the summaries, save-file and its questions,
// write-file and append-file, the safe replacement of an existing file
// (owner and permission bits kept, symbolic links kept, every failure
// leaving the original as it was), files that come back byte for byte, and
// the emergency save.
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "command/commands.h"
#include "command/input.h"
#include "filetest.h"
#include "text/line.h"

using namespace filetest;
using namespace headless;

namespace {

// Fixture for the tests below. edit() sets up a buffer that was never read from disk; a test that
// needs the buffer to remember its file goes through readin instead.
class WriteTest : public FileTest {
protected:
    // The current buffer holds text, is changed and belongs to file.
    void edit(const std::string &file, std::string_view text) {
        set_text(text);
        setfield(curbp->filename, file);
        curbp->flags |= BUF_CHANGED;
        // An empty stamp means that nothing is known about the file on disk, so a save does not
        // ask whether the file has changed. Tests of that question must not call edit() between
        // the read and the save.
        curbp->stamp = FileStamp{};
    }
    // Uses lstat, so for a symbolic link this is the inode of the link, not of its target. If the
    // call fails the zeroed struct gives 0.
    ino_t inode(const std::string &file) {
        struct stat st{};
        lstat(file.c_str(), &st);
        return st.st_ino;
    }
};

TEST_F(WriteTest, WriteoutWritesEveryLineAndCountsThem) {
    struct Case {
        const char *what;
        const char *text;
        const char *term;
        std::string bytes;
        const char *message;
    };
    // The plural begins at two lines: both 0 and 1 give "line". An empty term gives a bare newline
    // after each line, as the bytes of the first three cases show.
    const Case cases[] = {
        {"empty buffer", "", "", "", "[Wrote 0 line]"},
        {"one line", "a\n", "", "a\n", "[Wrote 1 line]"},
        {"three lines", "a\n\nc\n", "", "a\n\nc\n", "[Wrote 3 lines]"},
        {"CR LF terminator", "a\nb\n", "\r\n", "a\r\nb\r\n", "[Wrote 2 lines]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setfield(lterm, c.term);
        set_text(c.text);
        // Each text is written twice, first to a name that does not exist and then over an older
        // file, and both must give the same bytes and the same summary. From the second case on
        // "new" is left over from the case before, so it is unlinked first.
        for (bool exists : {false, true}) {
            const std::string f = path(exists ? "old" : "new");
            if (exists)
                spit(f, "previous text\n");
            else
                unlink(f.c_str());
            EXPECT_EQ(writeout(f.c_str(), "w"), TRUE);
            EXPECT_EQ(slurp(f), c.bytes);
            EXPECT_EQ(msg(), c.message);
        }
        // The exact set of names also shows that no temporary file stays in the directory.
        EXPECT_EQ(entries(dir), (std::set<std::string>{"new", "old"}));
    }
}

TEST_F(WriteTest, SaveFileWritesAChangedBuffer) {
    const std::string f = make("s.txt", "old\n");
    edit(f, "new text\n");
    // Control-X Control-S, read by the command loop, so the key binding is tested along with the
    // save.
    feed("\x18\x13");
    run_loop();
    EXPECT_EQ(slurp(f), "new text\n");
    EXPECT_EQ(msg(), "[Wrote 1 line]");
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    // Unchanged: nothing is written, nothing said.
    spit(f, "changed behind our back\n");
    // Without this the summary of the first save would still be there, and the empty message
    // expected below could not show that the second call said nothing.
    lastmesg.fill('\0');
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(msg(), "");
    EXPECT_EQ(slurp(f), "changed behind our back\n");
}

TEST_F(WriteTest, SaveFileRefusalsAndQuestions) {
    const std::string f = make("q.txt", "original\n");
    // A null filename stands for f, while an empty one is a buffer without a name. keys holds the
    // answers in the order the questions come, and written says whether the edited text must reach
    // the file.
    struct Case {
        const char *what;
        uint8_t flags;
        uint32_t modes;
        const char *filename;
        const char *keys;
        int status;
        const char *message;
        bool written;
    };
    // With both flags set there are two questions, one after the other. The keys "yn" accept the
    // first and decline the second, and that one refusal is enough to leave the file alone.
    const Case cases[] = {
        {"no file name", BUF_CHANGED, 0, "", "", FALSE, "No file name", false},
        {"VIEW mode", BUF_CHANGED, MODE_VIEW, nullptr, "", FALSE, "[Key illegal in VIEW mode]", false},
        {"truncated, declined", BUF_CHANGED | BUF_TRUNCATED, 0, nullptr, "n", FALSE, "[Aborted]", false},
        {"truncated, accepted", BUF_CHANGED | BUF_TRUNCATED, 0, nullptr, "y", TRUE, "[Wrote 1 line]", true},
        {"narrowed, declined", BUF_CHANGED | BUF_NARROWED, 0, nullptr, "n", FALSE, "[Aborted]", false},
        {"both, second declined", BUF_CHANGED | BUF_TRUNCATED | BUF_NARROWED, 0, nullptr, "yn", FALSE,
         "[Aborted]", false},
        {"both accepted", BUF_CHANGED | BUF_TRUNCATED | BUF_NARROWED, 0, nullptr, "yy", TRUE,
         "[Wrote 1 line]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit(f, "original\n");
        edit(c.filename != nullptr ? c.filename : f, "edited\n");
        curbp->flags |= c.flags;
        curbp->modes = c.modes;
        feed(c.keys);
        EXPECT_EQ(filesave(FALSE, 1), c.status);
        EXPECT_EQ(msg(), c.message);
        EXPECT_EQ(slurp(f), c.written ? "edited\n" : "original\n");
        // BUF_CHANGED goes away exactly when the text was written; a refused save must leave the
        // buffer marked as changed.
        EXPECT_EQ((curbp->flags & BUF_CHANGED) != 0, !c.written);
        // A question that was not asked would leave its answer unread, so this comparison catches
        // a missing question even when status and message are right.
        EXPECT_EQ(rec.next, rec.keys.size()) << "every answer was read";
        // edit() only adds BUF_CHANGED to the flags, so BUF_TRUNCATED or BUF_NARROWED from this
        // case would otherwise carry over and raise extra questions in the next one.
        curbp->flags = 0;
    }
}

TEST_F(WriteTest, WriteFileRenamesTheBufferFileAppendFileDoesNot) {
    edit(path("first"), "body\n");
    // Control-X Control-W, then the name and Return. The buffer starts out as "first", so finding
    // "second" in it afterwards shows that the write renamed it.
    feed("\x18\x17" + path("second") + "\r");
    run_loop();
    EXPECT_EQ(slurp(path("second")), "body\n");
    EXPECT_STREQ(curbp->filename.data(), path("second").c_str());
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    EXPECT_EQ(msg(), "[Wrote 1 line]");
    // The write has just cleared the flag. It is set again so that the check after Control-X
    // Control-A shows the append clearing it too.
    curbp->flags |= BUF_CHANGED;
    feed("\x18\x01" + path("second") + "\r");
    run_loop();
    EXPECT_EQ(slurp(path("second")), "body\nbody\n");
    EXPECT_STREQ(curbp->filename.data(), path("second").c_str());
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    // Return alone takes the buffer's own file name.
    curbp->flags |= BUF_CHANGED;
    feed("\x18\x01\r");
    run_loop();
    EXPECT_EQ(slurp(path("second")), "body\nbody\nbody\n");
    // A failed write changes neither the name nor the changed flag.
    curbp->flags |= BUF_CHANGED;
    // The directory "no/dir" does not exist, so the open fails before anything is written.
    feed("\x18\x17" + path("no/dir/x") + "\r");
    run_loop();
    EXPECT_EQ(msg(), "Cannot open file for writing");
    EXPECT_STREQ(curbp->filename.data(), path("second").c_str());
    EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
}

// write-file onto a file that another buffer holds (under any name), and
// append-file onto one whose buffer has unsaved changes, ask first: two
// buffers on one file destroy each other's text when saved. "n" changes
// nothing; a file no other buffer holds is written without a question.
TEST_F(WriteTest, WritingOverAFileAnotherBufferHoldsAsks) {
    struct Case {
        const char *what;
        const char *keys;     // the command
        const char *held;     // the other buffer's file, in dir
        bool heldchanged;     // the other buffer has unsaved changes
        std::string target;   // the name typed
        bool asked;
        const char *written;  // the file afterwards, on "y"
    };
    const std::string f = path("f");
    const Case cases[] = {
        {"the same name", "\x18\x17", "f", false, f, true, "mine\n"},
        {"a symbolic link to it", "\x18\x17", "f", false, path("link"), true, "mine\n"},
        {"another spelling", "\x18\x17", "f", false, dir + "/./sub/../f", true, "mine\n"},
        {"a file not made yet", "\x18\x17", "new", false, path("new"), true, nullptr},
        {"no buffer holds it", "\x18\x17", "other", true, f, false, "mine\n"},
        {"append, holder changed", "\x18\x01", "f", true, path("link"), true, "on disk\nmine\n"},
        {"append, holder unchanged", "\x18\x01", "f", false, f, false, "on disk\nmine\n"},
    };
    std::filesystem::create_directory(path("sub"));
    for (const Case &c : cases) {
        for (const char *answer : {"n", "y"}) {
            SCOPED_TRACE(std::string(c.what) + ", answer " + answer);
            if (!c.asked && answer[0] == 'n')
                continue;
            std::filesystem::remove(path("new"));
            std::filesystem::remove(path("link"));
            make("f", "on disk\n");
            std::filesystem::create_symlink(f, path("link"));
            Buffer *holder = bfind("holder", TRUE, 0);
            ASSERT_NE(holder, nullptr);
            setfield(holder->filename, path(c.held));
            holder->flags = c.heldchanged ? BUF_CHANGED : 0;
            edit(path("cur"), "mine\n");
            rec.output.clear();
            feed(c.keys + c.target + "\r");
            if (c.asked)
                feed(answer);
            run_loop();
            const bool shown =
                rec.output.find("Another buffer holds that file, write anyway [y/n]? ") != std::string::npos;
            EXPECT_EQ(shown, c.asked) << rec.output;
            const bool refused = c.asked && answer[0] == 'n';
            const bool appending = c.keys[1] == '\x01';
            if (refused) {
                EXPECT_EQ(msg(), "[Aborted]");
                EXPECT_EQ(slurp(f), "on disk\n");
                EXPECT_FALSE(std::filesystem::exists(path("new")));
            } else if (c.written != nullptr) {
                EXPECT_EQ(slurp(f), c.written);
            } else {
                EXPECT_EQ(slurp(path("new")), "mine\n");
            }
            EXPECT_EQ((curbp->flags & BUF_CHANGED) != 0, refused);
            EXPECT_STREQ(curbp->filename.data(),
                         refused || appending ? path("cur").c_str() : c.target.c_str());
            EXPECT_EQ(text_of(holder), "");
            EXPECT_EQ(rec.next, rec.keys.size());
            holder->flags = 0;
            ASSERT_EQ(zotbuf(holder), TRUE);
        }
    }
    // The current buffer on the file already, another on it through a link.
    Buffer *holder = bfind("holder", TRUE, 0);
    setfield(holder->filename, path("link"));
    make("f", "on disk\n");
    edit(f, "mine\n");
    rec.output.clear();
    feed("\x18\x17" + f + "\rn");
    run_loop();
    EXPECT_NE(rec.output.find("Another buffer holds that file"), std::string::npos);
    EXPECT_EQ(slurp(f), "on disk\n");
    ASSERT_EQ(zotbuf(holder), TRUE);
    // Its own file name is no other buffer's.
    edit(f, "mine again\n");
    rec.output.clear();
    feed("\x18\x17" + f + "\r");
    run_loop();
    EXPECT_EQ(rec.output.find("Another buffer"), std::string::npos);
    EXPECT_EQ(slurp(f), "mine again\n");
}

TEST_F(WriteTest, SafeSaveReplacesTheFileAndKeepsOwnerAndMode) {
    const std::string f = make("kept.txt", "old\n");
    chmod(f.c_str(), 0640);
    // Giving a file to another user needs root. As an ordinary user the owner checks below still
    // run, but compare the user's own ids.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
    }
    struct stat before{};
    stat(f.c_str(), &before);
    edit(f, "new\n");
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    struct stat after{};
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(slurp(f), "new\n");
    // A different inode tells a replacement by rename from a rewrite of the same file; the
    // contents alone could not show which of the two took place.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed over the old one";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(entries(dir), std::set<std::string>{"kept.txt"});
    // Without safe save the file is rewritten in place.
    ssave = FALSE;
    edit(f, "in place\n");
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(slurp(f), "in place\n");
    // The inode is compared with the one the first save left behind, not with that of the original
    // file, which the first save replaced.
    EXPECT_EQ(inode(f), after.st_ino);
}

TEST_F(WriteTest, SafeSaveThroughASymlinkRewritesTheTargetAndKeepsTheLink) {
    mkdir(path("real").c_str(), 0755);
    // The link and its target live in different directories, so the relative link text
    // "../real/t.txt" leads to the target only when it is resolved from the directory of the link.
    mkdir(path("links").c_str(), 0755);
    const std::string target = make("real/t.txt", "old\n");
    chmod(target.c_str(), 0604);
    const std::string link = path("links/l.txt");
    ASSERT_EQ(symlink("../real/t.txt", link.c_str()), 0);
    edit(link, "through the link\n");
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    struct stat st{};
    // lstat looks at the link itself. The stat further down follows it, and so reports the mode of
    // the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // readlink does not end its result with a NUL. The zeroed array and the size given as one less
    // than its length make the text a valid C string.
    char to[256] = {};
    ASSERT_GT(readlink(link.c_str(), to, sizeof to - 1), 0);
    EXPECT_STREQ(to, "../real/t.txt");
    EXPECT_EQ(slurp(target), "through the link\n");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // Both directories are listed because a temporary file could have been left beside the target
    // or beside the link.
    EXPECT_EQ(entries(path("real")), std::set<std::string>{"t.txt"});
    EXPECT_EQ(entries(path("links")), std::set<std::string>{"l.txt"});
    // A link to a file that does not exist yet creates that file.
    ASSERT_EQ(symlink("../real/fresh.txt", path("links/dangling").c_str()), 0);
    // The link points to nothing yet, so there is no old file to replace or to copy a mode from.
    edit(path("links/dangling"), "born\n");
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(slurp(path("real/fresh.txt")), "born\n");
}

// Files that a renamed temporary file cannot replace: one with a second
// hard link (the other name would keep the old text) and one in a directory
// the user may not write. Both are rewritten in place, keeping their inode,
// owner and mode, and the private copy kept meanwhile is gone afterwards.
TEST_F(WriteTest, HardLinksAndUnwritableDirectoriesAreRewrittenInPlace) {
    mkdir(path("locked").c_str(), 0755);
    mkdir(path("tmp").c_str(), 0777);
    chmod(path("tmp").c_str(), 0777);
    const std::string locked = make("locked/doc", "precious old text\n");
    chmod(locked.c_str(), 0646);
    chmod(path("locked").c_str(), 0555);
    const std::string linked = make("linked", "old\n");
    chmod(linked.c_str(), 0666);
    ASSERT_EQ(link(linked.c_str(), path("other name").c_str()), 0);
    setenv("TMPDIR", path("tmp").c_str(), 1);
    struct Case {
        const char *what;
        std::string file;
        std::string seen;   // a name through which the new text must show
        std::string dir;
    };
    const Case cases[] = {
        {"second hard link", linked, path("other name"), dir},
        {"unwritable directory", locked, locked, path("locked")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = entries(c.dir);
        struct stat was{};
        stat(c.file.c_str(), &was);
        EXPECT_EQ(in_child(true, [&] {
                      edit(c.file, "new\n");
                      std::string out;
                      if (filesave(FALSE, 1) != TRUE)
                          out += "save failed; ";
                      if (msg() != "[Wrote 1 line]")
                          out += "message: " + msg() + "; ";
                      if (curbp->flags & BUF_CHANGED)
                          out += "buffer still changed; ";
                      return out;
                  }),
                  "");
        EXPECT_EQ(slurp(c.seen), "new\n");
        struct stat now{};
        ASSERT_EQ(stat(c.file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_size, 4);
        EXPECT_EQ(entries(c.dir), before);
        EXPECT_TRUE(entries(path("tmp")).empty());
    }
    // Where no private copy can be kept, neither beside the file nor in
    // $TMPDIR, the file is not touched.
    setenv("TMPDIR", path("nosuch").c_str(), 1);
    EXPECT_EQ(in_child(true, [&] {
                  edit(locked, "never written\n");
                  std::string out;
                  if (filesave(FALSE, 1) != FALSE)
                      out += "saved; ";
                  if (msg() != "%Cannot keep a copy of the text: No such file or directory; file not written")
                      out += "message: " + msg() + "; ";
                  return out;
              }),
              "");
    EXPECT_EQ(slurp(locked), "new\n");
    unsetenv("TMPDIR");
}

// The rewrite in place fails: part way through (the text stays in the
// copy beside the file, which the message names, and the next read of the
// file finishes the rewrite from it), or before any byte is written (the
// file is unchanged and the copy goes).
TEST_F(WriteTest, AFailedRewriteInPlaceSaysWhereTheTextIs) {
    mkdir(path("tmp").c_str(), 0700);
    mkdir(path("d").c_str(), 0700);
    setenv("TMPDIR", path("tmp").c_str(), 1);
    const std::string f = make("d/linked", "the old text of the file\n");
    ASSERT_EQ(link(f.c_str(), path("d/second").c_str()), 0);
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "new line " + std::to_string(i) + "\n";
    edit(f, text);
    fio_fail_at = 30000;
    EXPECT_EQ(filesave(FALSE, 1), FALSE);
    fio_fail_at = 0;
    auto copies = entries(path("d"));
    copies.erase("linked");
    copies.erase("second");
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = path("d/" + *copies.begin());
    const std::string said = "%Not written in place, text kept in " + copy + ": Input/output error";
    EXPECT_EQ(msg(), said.substr(0, NSTRING - 1));
    EXPECT_EQ(copies.begin()->substr(0, 14), ".velmora-save-");
    EXPECT_EQ(slurp(copy), text);
    EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
    EXPECT_EQ(slurp(f).substr(0, 30000), text.substr(0, 30000));
    EXPECT_NE(slurp(f), text);
    struct stat st{};
    stat(copy.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the copy is private";
    EXPECT_TRUE(entries(path("tmp")).empty());

    // The next read of the file, by either name, finishes the rewrite.
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    EXPECT_EQ(readin(path("d/second").c_str(), FALSE), TRUE);
    EXPECT_EQ(msg(), "[Read 5000 lines; a save of this file that was stopped has been finished]");
    EXPECT_EQ(slurp(f), text);
    EXPECT_EQ(entries(path("d")), (std::set<std::string>{"linked", "second"}));
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    EXPECT_EQ(readin(f.c_str(), FALSE), TRUE);
    EXPECT_EQ(msg(), "[Read 5000 lines]");

    // A copy that someone else could have put there is not used.
    edit(f, "the new text\n");
    fio_fail_at = 5;
    EXPECT_EQ(filesave(FALSE, 1), FALSE);
    fio_fail_at = 0;
    chmod(copy.c_str(), 0622);
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    EXPECT_EQ(readin(f.c_str(), FALSE), TRUE);
    EXPECT_EQ(msg(), "[Read 5000 lines]");
    unlink(copy.c_str());

    // A mixed file that cannot be rewritten now: the buffer gets the whole
    // text from the copy, changed, and the copy stays.
    chmod(path("d").c_str(), 0777);
    ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
    EXPECT_EQ(in_child(true, [&] {
                  edit(f, "the new text\n");
                  fio_fail_at = 5;
                  std::string out;
                  if (filesave(FALSE, 1) != FALSE)
                      out += "saved; ";
                  fio_fail_at = 0;
                  chmod(f.c_str(), 0444);
                  curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
                  if (readin(f.c_str(), FALSE) != TRUE)
                      out += "not read; ";
                  if (msg() != "%A stopped save left the file mixed: its text was read from " + copy)
                      out += "message: " + msg() + "; ";
                  if (curbp->header->next->length != 12)
                      out += "not the copy's text; ";
                  if ((curbp->flags & BUF_CHANGED) == 0)
                      out += "unchanged; ";
                  return out;
              }),
              "");
    EXPECT_EQ(slurp(copy), "the new text\n");
    unlink(copy.c_str());
    chown(f.c_str(), 0, 0);

    // Nothing written yet: the file and the directory stay as they were.
    spit(f, "the old text of the file\n");
    chmod(f.c_str(), 0444);
    EXPECT_EQ(in_child(true, [&] {
                  edit(f, "replacement\n");
                  std::string out;
                  if (filesave(FALSE, 1) != FALSE)
                      out += "saved; ";
                  if (msg() != "%Cannot write the file: Permission denied; it is unchanged")
                      out += "message: " + msg() + "; ";
                  return out;
              }),
              "");
    EXPECT_EQ(slurp(f), "the old text of the file\n");
    EXPECT_EQ(entries(path("d")), (std::set<std::string>{"linked", "second"}));
    EXPECT_TRUE(entries(path("tmp")).empty());
}

// A full disk (here a file-size limit) while the temporary file is written.
TEST_F(WriteTest, WriteErrorLeavesTheOriginalByteForByte) {
    // The original is 890 bytes with CR LF line ends, small enough to stay clear of the limit set
    // below and different in its line ends from the text that is to replace it.
    std::string original;
    for (int i = 0; i < 50; ++i)
        original += "original line " + std::to_string(i) + "\r\n";
    const std::string f = make("full.txt", original);
    EXPECT_EQ(in_child(false, [&] {
                  // By default SIGXFSZ ends the process when a write passes the limit. With the
                  // signal ignored the write fails with an error instead, as it would on a full
                  // disk.
                  std::signal(SIGXFSZ, SIG_IGN);
                  // The replacement text is 84,890 bytes, about five times this limit, so the
                  // write must fail before the temporary file is complete and before it can be
                  // renamed.
                  rlimit lim{16384, 16384};
                  if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                      return std::string("setrlimit");
                  std::string text;
                  for (int i = 0; i < 2000; ++i)
                      text += "a much longer replacement line number " + std::to_string(i) + "\n";
                  edit(f, text);
                  std::string out;
                  if (filesave(FALSE, 1) != FALSE)
                      out += "save succeeded; ";
                  if (msg() != "Write I/O error")
                      out += "message: " + msg() + "; ";
                  if (!(curbp->flags & BUF_CHANGED))
                      out += "buffer no longer changed; ";
                  return out;
              }),
              "");
    EXPECT_EQ(slurp(f), original);
    // The half-written temporary file must be gone as well, not just the original kept.
    EXPECT_EQ(entries(dir), std::set<std::string>{"full.txt"});
}

// Another program writes, replaces or removes the file after it was read:
// save-file asks before writing over it, and writes nothing unless told to.
// A file the editor wrote itself is not asked about.
TEST_F(WriteTest, SaveAsksWhenTheFileChangedOnDisk) {
    const std::string f = path("shared.txt");
    const std::string question = "File changed on disk since it was read..write anyway [y/n]? ";
    struct Case {
        const char *what;
        std::function<void()> other;   // what the other program does
        const char *answer;
        bool written;
    };
    const Case cases[] = {
        {"untouched", [] {}, "", true},
        {"rewritten, declined", [&] { spit(f, "theirs, longer\n"); }, "n", false},
        {"same length, newer time",
         [&] {
             // The text and its length are the same as what was read, so the modification time has
             // to give the change away.
             spit(f, "ours\n");
             // The first entry is the access time, which UTIME_OMIT leaves alone. The second sets
             // a modification time far ahead, so the test need not wait for the clock to move on.
             timespec t[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
             utimensat(AT_FDCWD, f.c_str(), t, 0);
         },
         "n", false},
        {"replaced by rename, accepted",
         [&] {
             // The other file is moved over the name, as editors with a safe save do, so the name
             // now leads to another inode.
             spit(path("new"), "theirs\n");
             rename(path("new").c_str(), f.c_str());
         },
         "y", true},
        {"removed, declined", [&] { unlink(f.c_str()); }, "n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit(f, "ours\n");
        // A declined case leaves BUF_CHANGED set; clearing it lets each case read the file from
        // the same starting state.
        curbp->flags = 0;
        ASSERT_EQ(readin(f.c_str(), FALSE), TRUE);
        // set_text and not edit(), which would empty the stamp that readin has just taken and so
        // silence the question under test.
        set_text("edited\n");
        curbp->flags |= BUF_CHANGED;
        c.other();
        // Taken after the other program has acted: a declined save must keep that program's text,
        // not the text read earlier.
        const std::string before = slurp(f);
        feed(c.answer);
        // The output is searched for the question below, so what earlier cases wrote to the screen
        // must go first.
        rec.output.clear();
        EXPECT_EQ(filesave(FALSE, 1), c.written ? TRUE : FALSE);
        // An empty answer in the table means that no question is expected; the question must
        // appear exactly in the cases that have an answer.
        EXPECT_EQ(rec.output.find(question) != std::string::npos, c.answer[0] != '\0');
        EXPECT_EQ(msg(), c.written ? "[Wrote 1 line]" : "[Aborted]");
        EXPECT_EQ(slurp(f), c.written ? "edited\n" : before);
        EXPECT_EQ(rec.next, rec.keys.size()) << "every answer was read";
        // After its own save the file is the buffer's again.
        if (c.written) {
            // No key is fed for this second save. It must go through without a question, which
            // shows that the first one renewed the stamp.
            set_text("again\n");
            curbp->flags |= BUF_CHANGED;
            EXPECT_EQ(filesave(FALSE, 1), TRUE);
            EXPECT_EQ(slurp(f), "again\n");
        }
    }
    // No question for a buffer whose file was never on disk.
    edit(path("fresh.txt"), "first\n");
    // The file appears after edit() has emptied the stamp, so the buffer has nothing to compare it
    // with and the save overwrites it.
    spit(path("fresh.txt"), "made meanwhile\n");
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(slurp(path("fresh.txt")), "first\n");
    // Nor for a file name given to the buffer without a read or a save (as
    // a variable or a filter may): the stamp belongs to the file it was
    // taken for.
    spit(f, "ours\n");
    ASSERT_EQ(readin(f.c_str(), FALSE), TRUE);
    spit(path("other.txt"), "other\n");
    // Only the name changes here; the buffer still carries the text and the stamp of f. Comparing
    // that stamp with other.txt would wrongly raise the question.
    setfield(curbp->filename, path("other.txt"));
    curbp->flags |= BUF_CHANGED;
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    EXPECT_EQ(slurp(path("other.txt")), slurp(f));
}

// A file that exists but could not be read: none of it is in the buffer, and
// the question says so.
TEST_F(WriteTest, SavingOverAFileThatWasNotReadSaysItWillBeReplaced) {
    const std::string f = make("secret", "not to be lost\n");
    // Writable but not readable, so readin fails while a save is still possible.
    chmod(f.c_str(), 0222);
    EXPECT_EQ(in_child(true, [&] {
                  std::string out;
                  if (readin(f.c_str(), FALSE) != FALSE)
                      out += "read succeeded; ";
                  set_text("typed\n");
                  curbp->flags |= BUF_CHANGED;
                  feed("n");
                  rec.output.clear();
                  if (filesave(FALSE, 1) != FALSE)
                      out += "saved after no; ";
                  if (rec.output.find("File was not read..replace it with this buffer [y/n]? ") ==
                      std::string::npos)
                      out += "question: " + rec.output + "; ";
                  // The declined save left the buffer changed, so the same question comes again,
                  // and this time the answer lets the save go on.
                  feed("y");
                  if (filesave(FALSE, 1) != TRUE)
                      out += "not saved after yes: " + msg() + "; ";
                  return out;
              }),
              "");
    // The file may have kept its unreadable mode through the save, and the test has to read it
    // back.
    chmod(f.c_str(), 0644);
    EXPECT_EQ(slurp(f), "typed\n");
}

// A full disk part way through a write that goes straight to the file:
// appending cuts the file back to its old length, and a file the write
// created is removed again. Safe save is off for the rewrite of an
// existing file, which the user then has chosen to risk.
TEST_F(WriteTest, FailedDirectWritesLeaveNothingBehind) {
    const std::string old = "first line of the old file\nsecond line\n";
    struct Case {
        const char *what;
        const char *mode;
        bool exists;
        const char *message;
    };
    // The message for an append says that nothing was appended, whether or not the file existed
    // before. The plain write to a new file gives the bare error.
    const Case cases[] = {
        {"append", "a", true, "%Write I/O error: nothing was appended"},
        {"append to a new file", "a", false, "%Write I/O error: nothing was appended"},
        {"new file", "w", false, "Write I/O error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = path("target");
        unlink(f.c_str());
        if (c.exists)
            spit(f, old);
        EXPECT_EQ(in_child(false, [&] {
                      std::signal(SIGXFSZ, SIG_IGN);
                      // The buffer comes to 22,890 bytes, so the write fails part way. The old
                      // file has 39 bytes, which leaves room for at most 8153 appended bytes, and
                      // those must be cut off again.
                      rlimit lim{8192, 8192};
                      if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                          return std::string("setrlimit");
                      std::string text;
                      for (int i = 0; i < 1000; ++i)
                          text += "line " + std::to_string(i) + " of the buffer\n";
                      set_text(text);
                      std::string out;
                      if (writeout(f.c_str(), c.mode) != FALSE)
                          out += "write succeeded; ";
                      if (msg() != c.message)
                          out += "message: " + msg() + "; ";
                      return out;
                  }),
                  "");
        if (c.exists) {
            EXPECT_EQ(slurp(f), old);
        }
        // In the two cases where the file did not exist the directory must end up empty, so even a
        // file of zero length would fail the test.
        EXPECT_EQ(entries(dir), c.exists ? std::set<std::string>{"target"} : std::set<std::string>{});
    }
}

// The rename itself is refused (an immutable target): the text is kept
// under the temporary name, which the message gives.
TEST_F(WriteTest, FailedRenameKeepsTheTextInTheTemporaryFile) {
    const std::string f = make("fixed.txt", "old\n");
    const int fd = open(f.c_str(), O_RDONLY);
    int attr = 0;
    // The comma expression first adds the flag to attr and then tries to set it. Where the file
    // system does not know these flags or the user lacks the privilege, a call fails and the test
    // is skipped.
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &attr) != 0 ||
        (attr |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &attr)) != 0) {
        if (fd >= 0)
            close(fd);
        GTEST_SKIP() << "no immutable files here";
    }
    edit(f, "one\ntwo\n");
    // The status is only stored here. The flag is cleared before the first check, because a failed
    // ASSERT would leave the test at once and the immutable file could not be deleted.
    const int s = filesave(FALSE, 1);
    attr &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &attr);
    close(fd);
    EXPECT_EQ(s, FALSE);
    EXPECT_EQ(slurp(f), "old\n");
    EXPECT_NE(curbp->flags & BUF_CHANGED, 0);
    // The temporary name is not known in advance, only its directory and that it starts with "f".
    // The full message is compared further down, once the name has been found in the directory.
    const std::string prefix = "[Wrote 2 lines, saved as " + dir + "/f";
    ASSERT_EQ(msg().compare(0, prefix.size(), prefix), 0) << msg();
    const auto names = entries(dir);
    ASSERT_EQ(names.size(), 2u);
    std::string tmp;
    for (const auto &n : names)
        if (n != "fixed.txt")
            tmp = n;
    EXPECT_EQ(msg(), "[Wrote 2 lines, saved as " + path(tmp) + "]");
    EXPECT_EQ(slurp(path(tmp)), "one\ntwo\n");
}

// Bytes that reading keeps come back unchanged from a save.
TEST_F(WriteTest, FilesComeBackByteForByte) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    // One line with the 255 other byte values and then the newline. The carriage return stands in
    // the middle, not before the newline, so it cannot be taken for part of a CR LF line end.
    std::string all;
    for (int c = 0; c < 256; ++c)
        if (c != '\n')
            all.push_back(static_cast<char>(c));
    all += "\n";
    // The text with NUL bytes is given with its length, 6, since a string built from the literal
    // alone would stop after the "a".
    const Case cases[] = {
        {"empty", ""},
        {"NUL bytes", std::string("a\0b\n\0\n", 6)},
        {"bytes 128 to 255", "\x80\x9f\xa0\xff\n"},
        {"every byte but newline", all},
        {"lone carriage returns inside lines", "a\rb\n\rc\n"},
        {"a 200,000 character line", std::string(200000, 'w') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = make("round", c.bytes);
        ASSERT_NE(readin(f.c_str(), FALSE), FALSE);
        curbp->flags |= BUF_CHANGED;
        EXPECT_EQ(filesave(FALSE, 1), TRUE);
        EXPECT_EQ(slurp(f), c.bytes);
    }
}

TEST_F(WriteTest, FiftyMegabytesComeBackByteForByte) {
    std::string bytes;
    bytes.reserve(50u << 20);
    // Lines run from 40 to 439 characters, and every seventh one ends in a three-byte UTF-8
    // character. The size is tested before each line, so the total may pass 50 MiB by up to one
    // line.
    for (unsigned i = 0; bytes.size() < (50u << 20); ++i) {
        bytes.append(40 + i % 400, static_cast<char>('!' + i % 90));
        bytes += i % 7 == 0 ? "\xe2\x82\xac\n" : "\n";
    }
    const std::string f = make("big", bytes);
    ASSERT_EQ(readin(f.c_str(), FALSE), TRUE);
    curbp->flags |= BUF_CHANGED;
    EXPECT_EQ(filesave(FALSE, 1), TRUE);
    // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both 50 MB strings if they
    // differed.
    EXPECT_TRUE(slurp(f) == bytes);
}

// HOME points to a directory inside the test directory while a test runs, so emergency files that
// go to the home directory stay out of the user's own and can be checked.
class EmergencyTest : public WriteTest {
protected:
    std::string home;
    void SetUp() override {
        WriteTest::SetUp();
        const char *h = std::getenv("HOME");
        // getenv returns null when HOME is not set, and a std::string cannot be built from a null
        // pointer.
        home = h != nullptr ? h : "";
        mkdir(path("home").c_str(), 0777);
        chmod(path("home").c_str(), 0777);
        setenv("HOME", path("home").c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", home.c_str(), 1);
        WriteTest::TearDown();
    }
    // Makes a buffer holding text and file name, changed when asked.
    Buffer *buffer(const char *name, const std::string &file, std::string_view text, bool changed) {
        Buffer *bp = bfind(name, TRUE, 0);
        // Adds one line for each newline, so text must be empty or end with one: otherwise find
        // gives npos and start wraps round to 0. For "two\nlines\n" start goes 0, 4, 10, and 10 is
        // the size, which ends the loop.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t nl = text.find('\n', start);
            EXPECT_EQ(addline(bp, text.substr(start, nl - start)), TRUE);
            start = nl + 1;
        }
        setfield(bp->filename, file);
        if (changed)
            bp->flags |= BUF_CHANGED;
        return bp;
    }
};

TEST_F(EmergencyTest, ChangedBuffersGoToNewFilesNamedOnStandardError) {
    const std::string doc = make("doc.txt", "on disk\n");
    // The name an emergency save would take first is already in use, so the text has to go to
    // "doc.txt.save1" and this older file must stay as it is.
    make("doc.txt.save", "an older emergency file\n");
    buffer("doc", doc, "edited doc\n", true);
    // Without a file name there is nothing to derive a name from; the text is expected as
    // "velmora.save" in the home directory.
    buffer("scratch", "", "typed text\n", true);
    buffer("notes", path("notes"), "two\nlines\n", true);
    // This buffer is unchanged and the next one is changed but empty. Neither has text to lose, so
    // neither may get a file or be named in the output.
    buffer("clean", path("clean"), "unchanged\n", false);
    buffer("blank", path("blank"), "", true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(emergency_save(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(doc), "on disk\n");
    EXPECT_EQ(slurp(path("doc.txt.save")), "an older emergency file\n");
    EXPECT_EQ(slurp(path("doc.txt.save1")), "edited doc\n");
    EXPECT_EQ(slurp(path("notes.save")), "two\nlines\n");
    EXPECT_EQ(slurp(path("home/velmora.save")), "typed text\n");
    EXPECT_EQ(entries(dir), (std::set<std::string>{"doc.txt", "doc.txt.save", "doc.txt.save1", "home",
                                                   "notes.save"}));
    for (const std::string &name : {path("doc.txt.save1"), path("notes.save"), path("home/velmora.save")}) {
        EXPECT_NE(err.find(name), std::string::npos) << name << " not named in: " << err;
        struct stat st{};
        stat(name.c_str(), &st);
        // The files may hold text the user never meant to share, so only the owner may read them,
        // whatever the umask.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(err.find("clean"), std::string::npos);
    EXPECT_EQ(err.find("blank"), std::string::npos);
}

TEST_F(EmergencyTest, HiddenLinesOfANarrowedBufferAreSaved) {
    Buffer *bp = buffer("narrow", path("n.txt"), "above\nshown\nbelow\n", true);
    // Narrowed to the middle line: the hidden lines hang off the buffer in
    // chains that end in a null link.
    Line *top = bp->header->next;
    Line *mid = top->next;
    Line *bottom = mid->next;
    // The line above is cut off as a chain of its own, and so is the line below. The header's ring
    // then holds mid alone, and a save that walked just the ring would lose "above" and "below".
    bp->narrowtop = top;
    top->next = nullptr;
    bp->narrowbottom = bottom;
    bottom->next = nullptr;
    bp->header->next = mid;
    mid->prev = bp->header;
    mid->next = bp->header;
    bp->header->prev = mid;
    bp->flags |= BUF_NARROWED;
    testing::internal::CaptureStderr();
    EXPECT_EQ(emergency_save(), 0);
    // The text is not needed, but the capture has to be ended so that standard error works again
    // for what follows.
    testing::internal::GetCapturedStderr();
    // Widen again so that the buffer can be freed.
    bp->header->next = top;
    top->prev = bp->header;
    top->next = mid;
    mid->prev = top;
    mid->next = bottom;
    bottom->prev = mid;
    bottom->next = bp->header;
    bp->header->prev = bottom;
    // The lines are back in the ring, so the two chain pointers must go; otherwise the same lines
    // could be reached in two ways.
    bp->narrowtop = bp->narrowbottom = nullptr;
    EXPECT_EQ(slurp(path("n.txt.save")), "above\nshown\nbelow\n");
}

TEST_F(EmergencyTest, ARefusingDirectorySendsTheFileHome) {
    mkdir(path("locked").c_str(), 0755);
    const std::string f = make("locked/doc", "old\n");
    chmod(path("locked").c_str(), 0555);
    std::string err;
    EXPECT_EQ(in_child(true, [&] {
                  buffer("doc", f, "rescued\n", true);
                  testing::internal::CaptureStderr();
                  const int unsaved = emergency_save();
                  err = testing::internal::GetCapturedStderr();
                  // The return value counts the buffers that could not be saved. Here the home
                  // directory takes the file, so it must be 0.
                  if (unsaved != 0)
                      return "unsaved: " + std::to_string(unsaved) + " " + err;
                  return err.find(path("home/doc.save")) == std::string::npos ? "not named: " + err
                                                                                : std::string();
              }),
              "");
    // In the home directory the file takes the last part of the buffer's file name, "doc", with
    // ".save" added.
    EXPECT_EQ(slurp(path("home/doc.save")), "rescued\n");
    EXPECT_EQ(entries(path("locked")), std::set<std::string>{"doc"});
}

TEST_F(EmergencyTest, NowhereToWriteCountsTheBufferUnsaved) {
    // Both places are now missing, the directory of the file and the home directory, so no
    // emergency file can be made and the result must be 1, for the one changed buffer.
    setenv("HOME", path("missing-home").c_str(), 1);
    buffer("lost", path("no/such/dir/f"), "text\n", true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(emergency_save(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not save buffer lost"), std::string::npos) << err;
}

}  // namespace
