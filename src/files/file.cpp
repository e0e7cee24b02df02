// The file commands: find, view, read, insert, write, append, save, change
// the file name, list files; and the operations behind them that other
// modules share (getfile, readin, ifile, writeout, makename, unqname).
//
// Saving an existing file never puts it at risk: the text goes to a new file
// created exclusively beside the target, is flushed and synced, takes the old
// file's owner, group and permission bits, and is renamed over the target in
// one step. A symbolic link is followed, so the file it names is replaced and
// the link stays. Until the rename nothing touches the original; a failure
// before it removes the temporary file. A file with several hard links, or
// one in a directory the user may not write, cannot be replaced that way: it
// is rewritten in place, but only once the whole text is safe in a private
// copy (beside it where the directory allows, else in $TMPDIR), which is
// removed when the file has been written and synced. An editor stopped
// during the rewrite leaves the copy complete under a name made from the
// file's device and inode; the next read of the file finishes the rewrite
// from it, so the file ends up with the old text or the new, never a mix.
//
// A buffer remembers its file's identity (device, inode, size, modification
// time) from the last read or save; a save over a file that has changed
// since asks first.
#include "files/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/bind.h"
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/screen.h"
#include "display/window.h"
#include "files/crypt.h"
#include "files/fileio.h"
#include "files/lock.h"
#include "terminal/batch.h"
#include "terminal/dirs.h"
#include "terminal/quit.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

int ssave = TRUE;
int newscreenflag = FALSE;

const char *gtfilename(const char *prompt);
const char *getffile(const char *name);
const char *getnfile();

namespace {

// Appends s to a fixed field, cut at the field's end.
template <std::size_t N>
void addfield(std::array<char, N> &dst, const char *s) {
    const std::size_t n = std::strlen(dst.data());
    bytecopy(dst.data() + n, s, static_cast<int>(N - 1 - n));
}

bool nametoolong(const char *fname) {
    if (std::strlen(fname) < NFILEN)
        return false;
    mlwrite("%%File name too long");
    return true;
}

const char *plural(long n) { return n > 1 ? "s" : ""; }

// The summary after reading or inserting: "[Read 3 lines]" and its kin.
// A read that ended early leaves the buffer truncated.
void summary(const char *verb, int status, long count) {
    const char *err = status == fioerror     ? "I/O ERROR, "
                      : status == fionomem   ? "OUT OF MEMORY, "
                      : status == fioaborted ? "ABORTED, "
                      : status == fiobounded ? "DEVICE OR PIPE CUT SHORT, "
                                             : "";
    if (err[0] != '\0')
        curbp->flags |= BUF_TRUNCATED;
    mlwrite("[%s%s %D line%s]", err, verb, count, plural(count));
}

// A file that exists but cannot be opened for reading (a directory, no read
// permission) is no new file: its buffer is marked truncated, so that a
// save over it asks first.
// A stamp belongs to the file name it was taken for: code that gives the
// buffer another file name without a read or a save leaves a stamp that no
// longer counts.
uint64_t namehash(const char *name) {
    uint64_t h = 14695981039346656037ULL;
    for (; *name != '\0'; ++name)
        h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ULL;
    return h;
}

uint8_t stampstate(const Buffer *bp) {
    return bp->stamp.name == namehash(bp->filename.data()) ? bp->stamp.state : STAMP_NONE;
}

void unreadable(bool truncated) {
    mlwrite("%%Cannot read file: %s", std::strerror(errno));
    if (truncated) {
        curbp->flags |= BUF_TRUNCATED;
        curbp->stamp.state = STAMP_UNREAD;
        curbp->stamp.name = namehash(curbp->filename.data());
    }
}

void takestamp(Buffer *bp, const struct stat &st) {
    bp->stamp.dev = st.st_dev;
    bp->stamp.ino = st.st_ino;
    bp->stamp.size = st.st_size;
    bp->stamp.mtime_sec = st.st_mtim.tv_sec;
    bp->stamp.mtime_nsec = st.st_mtim.tv_nsec;
    bp->stamp.name = namehash(bp->filename.data());
    bp->stamp.state = STAMP_KNOWN;
}

// Remembers the buffer's file as it is now on disk (nothing when it is not
// there).
void stampfile(Buffer *bp) {
    struct stat st{};
    if (::stat(bp->filename.data(), &st) == 0)
        takestamp(bp, st);
    else
        bp->stamp.state = STAMP_NONE;
}

// The file the buffer was read from or saved to has been written, replaced
// or removed since. A buffer that never had its file on disk has nothing to
// compare.
bool changedondisk(const Buffer *bp) {
    if (stampstate(bp) != STAMP_KNOWN)
        return false;
    struct stat st{};
    if (::stat(bp->filename.data(), &st) != 0)
        return true;
    return st.st_dev != bp->stamp.dev || st.st_ino != bp->stamp.ino ||
           st.st_size != bp->stamp.size || st.st_mtim.tv_sec != bp->stamp.mtime_sec ||
           st.st_mtim.tv_nsec != bp->stamp.mtime_nsec;
}

// A name that ends in "/" or names a directory is no file to edit.
bool directory(const char *fname) {
    const std::size_t n = std::strlen(fname);
    struct stat st{};
    if ((n > 0 && fname[n - 1] == '/') || (::stat(fname, &st) == 0 && S_ISDIR(st.st_mode))) {
        mlwrite("%%Cannot edit a directory: %s", fname);
        return true;
    }
    return false;
}

}  // namespace

// ---- Names ----

const char *makename(std::array<char, NBUFN> &bname, const char *fname) {
    const char *slash = std::strrchr(fname, '/');
    const char *base = slash != nullptr ? slash + 1 : fname;
    std::size_t n = 0;
    while (base[n] != '\0' && base[n] != ';' && n < NBUFN - 1)
        ++n;
    setfield(bname, std::string_view(base, n));
    return base;
}

namespace {

// A name at the length limit cannot grow: its trailing digits count up as
// a decimal number, and a carry past them turns the character before into
// "1". Each step gives a name never seen before, so the search ends.
void countup(std::array<char, NBUFN> &name, std::size_t n) {
    if (name[n - 1] < '0' || name[n - 1] > '9') {
        name[n - 1] = '0';
        return;
    }
    std::size_t i = n;
    while (i > 0 && name[i - 1] == '9')
        name[--i] = '0';
    if (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '8')
        ++name[i - 1];
    else if (i > 0)
        name[i - 1] = '1';
}

}  // namespace

void unqname(std::array<char, NBUFN> &name) {
    while (bfind(name.data(), FALSE, 0) != nullptr) {
        const std::size_t n = std::strlen(name.data());
        if (n == NBUFN - 1) {
            countup(name, n);
        } else if (n > 0 && name[n - 1] >= '0' && name[n - 1] <= '8') {
            ++name[n - 1];
        } else {
            name[n] = '0';
            name[n + 1] = '\0';
        }
    }
}

// ---- Reading ----

namespace {

// Reads every line of the open file, each linked after the previous one,
// starting after `after`. Returns the last status; *count gets the lines
// read and *last the last line linked. The lines come in batches, and the
// remembered line number is forgotten once for all of them.
int readlines(Line *after, long *count, Line **last) {
    constexpr int BATCH = 512;
    FileLine batch[BATCH];
    int status;
    int got = 0;
    *count = 0;
    lines_changed();
    Line *const below = after->next;
    while ((status = ffgetlines(batch, BATCH, &got)) == fiook) {
        quitcheck();   // a hang-up or termination during a long read
        int i = 0;
        for (; i < got; ++i) {
            Line *lp = lalloc_packed(batch[i].length);
            if (lp == nullptr)
                break;
            std::memcpy(lp->text(), batch[i].text, static_cast<std::size_t>(batch[i].length));
            lp->prev = after;
            lp->next = below;
            after->next = lp;
            below->prev = lp;
            after = lp;
        }
        *count += i;
        if (i < got) {
            status = fionomem;
            break;
        }
    }
    *last = after;
    return status;
}


}  // namespace

namespace {

// A save of fname that was stopped while the file was rewritten in place
// left the file mixed and its text complete in a copy: the rewrite is done
// again from the copy, which then goes (a copy left by a save stopped
// before the file was touched goes too). TRUE when a rewrite was finished,
// FALSE when there was none, ABORT when one could not be finished (kept
// names its copy, which stays).
int finishsave(const char *fname, std::array<char, PATH_MAX> &kept);

}  // namespace

int readin(const char *fname, int lockfl) {
    if (nametoolong(fname) || directory(fname))
        return FALSE;
    // The name may be the buffer's own file name, which is rewritten below.
    std::array<char, NFILEN> name{};
    setfield(name, fname);
    // A device, a pipe or a socket is no file that another editor could
    // save over: it takes no lock (which would be made beside it, in /dev).
    struct stat was{};
    const bool special = ::stat(name.data(), &was) == 0 && !S_ISREG(was.st_mode);
    const bool makeview = lockfl && !special && lockchk(name.data()) == ABORT;
    Buffer *bp = curbp;
    int s = bclear(bp);
    if (s != TRUE)
        return s;
    bp->flags &= static_cast<uint8_t>(~(BUF_INVISIBLE | BUF_CHANGED));
    setfield(bp->filename, name.data());
    // The hook may run any command, but not delete the buffer being read.
    // It runs only when the current window shows that buffer: a macro file
    // read just to be run is in no window, and a hook's edits would land
    // in the window's own buffer.
    if (curwp == nullptr || curwp->buffer == bp) {
        ++bp->execs;
        execkey(&readhook, FALSE, 1);
        --bp->execs;
    }
    if ((s = resetkey()) != TRUE)
        return s;
    term.kbdclose();
    std::array<char, PATH_MAX> kept{};
    const int finished = special ? FALSE : finishsave(name.data(), kept);
    // A file that a stopped save left mixed and that cannot be rewritten
    // now: its whole text is read from the copy instead.
    int status = ffropen(finished == ABORT ? kept.data() : name.data());
    bp->stamp.state = STAMP_NONE;
    if (status == fionotfound) {
        mlwrite("[New file]");
    } else if (status == fioerror) {
        unreadable(true);
    } else {
        struct stat st{};
        if (finished != ABORT && ::fstat(ffd, &st) == 0)
            takestamp(bp, st);
        mlwrite("[Reading file]");
        long count = 0;
        Line *last = nullptr;
        status = readlines(bp->header->prev, &count, &last);
        ffclose();
        if (status != fioerror && ::access(name.data(), W_OK) != 0)
            bp->modes |= MODE_VIEW;
        summary("Read", status, count);
        if (finished == TRUE && (status == fiook || status == fioeof))
            mlwrite("[Read %D line%s; a save of this file that was stopped has been finished]",
                    count, plural(count));
        if (finished == ABORT) {
            bp->flags |= BUF_CHANGED;
            mlwrite("%%A stopped save left the file mixed: its text was read from %s", kept.data());
        }
    }
    term.kbdopen();
    bp->dotline = bp->header->next;
    bp->dotpos = 0;
    resetwindows(bp);
    if (makeview) {
        bp->modes |= MODE_VIEW;
        upmode();
    }
    if (status == fioaborted)
        return ABORT;
    return status == fioerror || status == fionotfound ? FALSE : TRUE;
}

int ifile(const char *fname) {
    if (nametoolong(fname))
        return FALSE;
    Buffer *bp = curbp;
    bp->flags |= BUF_CHANGED;
    bp->flags &= static_cast<uint8_t>(~BUF_INVISIBLE);
    int status = ffropen(fname);
    if (status == fionotfound) {
        mlwrite("[No such file]");
        return FALSE;
    }
    if (status == fioerror) {
        unreadable(false);
        return FALSE;
    }
    mlwrite("[Inserting file]");
    const int s = resetkey();
    if (s != TRUE) {
        ffclose();
        return s;
    }
    // The file's lines go between the line above the point and the point's
    // line; marks on the point's line move up with the point.
    Line *pointline = curwp->dotline;
    Line *above = pointline->prev;
    for (int i = 0; i < MARKCOUNT; ++i)
        if (curwp->marklines[i] == pointline) {
            curwp->marklines[i] = above;
            curwp->markpos[i] = 0;
        }
    long count = 0;
    Line *last = nullptr;
    status = readlines(above, &count, &last);
    ffclose();
    summary("Inserted", status, count);
    // The new lines are not in the undo log, whose records find their text
    // by line number: older records would now point at the wrong lines.
    if (count > 0)
        undo_zot(bp);
    curwp->dotline = last->next;
    curwp->dotpos = 0;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->buffer == bp)
            wp->flags |= WIN_MODE | WIN_HARD;
    bp->dotline = curwp->dotline;
    bp->dotpos = curwp->dotpos;
    bp->marklines = curwp->marklines;
    bp->markpos = curwp->markpos;
    bp->firstcol = curwp->firstcol;
    if (status == fioaborted)
        return ABORT;
    return status == fioerror ? FALSE : TRUE;
}

// ---- Finding a file's buffer ----

namespace {

// Frames the current window with its point in the middle.
void centre() {
    Line *lp = curwp->dotline;
    for (int i = curwp->rows / 2; i > 0 && lp->prev != curbp->header; --i)
        lp = lp->prev;
    curwp->topline = lp;
    curwp->flags |= WIN_MODE | WIN_HARD;
}

// A buffer name for fname that no buffer has, asked for interactively when
// the natural one is taken. TRUE, or ABORT.
int freshname(const char *fname, std::array<char, NBUFN> &bname) {
    makename(bname, fname);
    while (bfind(bname.data(), FALSE, 0) != nullptr) {
        unqname(bname);
        if (clexec)
            continue;
        std::array<char, NBUFN + 16> prompt{};
        setfield(prompt, "Buffer name[");
        addfield(prompt, bname.data());
        addfield(prompt, "]: ");
        const int s = mlreply(prompt.data(), bname.data(), NBUFN);
        if (s == ABORT)
            return ABORT;
        if (s == FALSE) {
            makename(bname, fname);
            unqname(bname);
        }
    }
    return TRUE;
}

}  // namespace

int getfile(const char *fname, int lockfl) {
    if (nametoolong(fname) || directory(fname))
        return FALSE;
    // The same file reached through another name is the same buffer: two
    // buffers saving over one file would lose one's work.
    Buffer *bp = bfindfile(fname);
    if (bp != nullptr) {
        swbuffer(bp);
        centre();
        if (changedondisk(bp))
            mlwrite("[Old buffer; its file changed on disk since it was read]");
        else
            mlwrite("[Old buffer]");
        return TRUE;
    }
    std::array<char, NBUFN> bname{};
    const int s = freshname(fname, bname);
    if (s != TRUE)
        return s;
    bp = bfind(bname.data(), TRUE, 0);
    if (bp == nullptr) {
        mlwrite("Cannot create buffer");
        return FALSE;
    }
    // "$newscreen": each new buffer on a screen of its own, named like it.
    // Without memory for one the buffer takes the current window.
    if (newscreenflag) {
        Screen *sp = lookup_screen(bname.data());
        if (sp == nullptr)
            sp = init_screen(bname.data(), bp);
        select_screen(sp, FALSE);
    }
    swbuffer(bp);
    return readin(fname, lockfl);
}

// ---- Writing ----

namespace {

unsigned tempnumber() {
    static uint32_t state = 0;
    if (state == 0) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        state = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) ^
                (static_cast<uint32_t>(::getpid()) << 16);
        if (state == 0)
            state = 1;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state & 0xFFFF;
}

using TempName = std::array<char, NFILEN + 8>;

// The directory part of path ("." when it has none).
std::array<char, NFILEN> dirof(const char *path) {
    std::array<char, NFILEN> dir{};
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        setfield(dir, ".");
    else
        setfield(dir, std::string_view(path, static_cast<std::size_t>(slash - path + 1)));
    return dir;
}

// Makes the rename of path itself durable.
void syncdir(const char *path) {
    std::array<char, PATH_MAX> dir{};
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        setfield(dir, ".");
    else if (!setfield(dir, std::string_view(path, static_cast<std::size_t>(slash - path + 1))))
        return;
    const int fd = ::open(dir.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes every line of bp; *count gets the lines written.
int putlines(const Buffer *bp, long *count) {
    *count = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        const int status = ffputline(lp->text(), lp->length);
        if (status != fiook)
            return status;
        ++*count;
    }
    return fiook;
}

}  // namespace

namespace {

// How a buffer reaches its file: straight into it (a new file, appending,
// anything but a regular file, or safe save off), through a temporary file
// renamed over it, or through a copy and then in place.
enum class Way { direct, rename, inplace };

// The copy of a save. While it is written it has no name, where the system
// allows; synced, it is named DIR/.velmora-save-DEV-INO.new after the file
// (its device and inode), and renamed over the file (Way::rename) or to
// DIR/.velmora-save-DEV-INO (Way::inplace), from which the file is then
// rewritten. So a stopped save leaves under these names only complete
// copies, found again through the file itself: reading the file removes a
// ".new" (the file is still the old one) and finishes a rewrite whose
// copy is there.
using Path = std::array<char, PATH_MAX>;

struct Copy {
    Path dir;          // with its final "/"
    Path fresh;        // the ".new" name
    Path kept;         // the name from which a rewrite is finished
    bool named;        // fresh exists on the disk
};

// The directory of the absolute path target, with its "/".
bool dirpart(const char *target, Path &dir) {
    const char *slash = std::strrchr(target, '/');
    return slash != nullptr &&
           setfield(dir, std::string_view(target, static_cast<std::size_t>(slash - target + 1)));
}

// $TMPDIR, or /tmp, with a final "/": where a file in a directory the user
// may not write has its copy kept.
bool tmpdir(Path &dir) {
    const char *env = std::getenv("TMPDIR");
    if (env == nullptr || env[0] != '/')
        env = "/tmp";
    // dir is left as it was when the name does not fit.
    const std::size_t n = std::strlen(env);
    const bool slash = env[n - 1] == '/';
    if (n + (slash ? 0 : 1) >= dir.size())
        return false;
    setfield(dir, env);
    if (!slash) {
        dir[n] = '/';
        dir[n + 1] = '\0';
    }
    return true;
}

// Names the copy of the file st in c.dir. False when the names do not fit.
bool copynames(const struct stat &st, Copy &c) {
    const auto dev = static_cast<unsigned long long>(st.st_dev);
    const auto ino = static_cast<unsigned long long>(st.st_ino);
    const int k = std::snprintf(c.kept.data(), c.kept.size(), "%s.velmora-save-%llx-%llu",
                                c.dir.data(), dev, ino);
    const int f = std::snprintf(c.fresh.data(), c.fresh.size(), "%s.new", c.kept.data());
    return k > 0 && f > 0 && static_cast<std::size_t>(f) < c.fresh.size();
}

// A copy that this user wrote: a plain file of theirs that nobody else may
// write. Anything else under the name is left alone.
bool owncopy(const char *name) {
    struct stat st{};
    return ::lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0 && st.st_nlink == 1;
}

// Opens the copy of the file st in c.dir (set by the caller) for writing.
// fiook, or fioerror with errno kept and no message yet.
int opencopy(const struct stat &st, Copy &c) {
    c.named = false;
    if (!copynames(st, c)) {
        errno = ENAMETOOLONG;
        return fioerror;
    }
    // A ".new" is what a save stopped while writing it left.
    if (owncopy(c.fresh.data()))
        ::unlink(c.fresh.data());
    if (ffanonopen(c.dir.data(), 0600) == fiook)
        return fiook;
    if (ffxopen(c.fresh.data(), 0600) != fiook)
        return fioerror;
    c.named = true;
    return fiook;
}

// The new file takes the old one's owner, group and permission bits. Not
// every user may give a file away: what cannot be kept is left as it is.
void keepowner(const struct stat &st) {
    if (::fchown(ffd, st.st_uid, st.st_gid) != 0 && ::fchown(ffd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // it keeps the saving user's owner
    }
    if (::fchmod(ffd, st.st_mode & 07777) != 0) {
        // it keeps the private bits it was created with
    }
}

// A copy that could not be renamed over its file goes to a name of its own:
// the file's name cut after the first character of its last component,
// and a number. tmp gets the name; empty when even that fails (the copy
// keeps its ".new" name).
void keepnumbered(const char *target, const Copy &c, TempName &tmp) {
    const char *slash = std::strrchr(target, '/');
    const int keep = static_cast<int>(slash != nullptr ? slash - target + 2 : 1);
    for (int tries = 0; tries < 64; ++tries) {
        bytecopy(tmp.data(), target, keep);
        char num[8];
        if (std::snprintf(num, sizeof num, "%u", tempnumber()) <= 0)
            break;
        addfield(tmp, num);
        if (::link(c.fresh.data(), tmp.data()) == 0) {
            ::unlink(c.fresh.data());
            return;
        }
        if (errno != EEXIST)
            break;
    }
    bytecopy(tmp.data(), c.fresh.data(), static_cast<int>(tmp.size() - 1));
}

// The end of a failed write: what the file holds now.
void writefailed(Way way, const char *mode) {
    if (way == Way::inplace)
        mlwrite("%%Write I/O error in the copy of the text; file not written");
    else if (way == Way::direct && mode[0] == 'a')
        mlwrite(fio_undone ? "%%Write I/O error: nothing was appended"
                           : "%%Write I/O error: the file may hold part of the text");
}

// Rewrites target in place from the copy c.kept; appends to msg what the
// user must know. fiook when the file holds the text and the copy is gone.
int rewrite(const char *target, const Copy &c, std::array<char, NFILEN + 64> &msg) {
    if (ffoverwrite(c.kept.data(), target) == fiook) {
        ::unlink(c.kept.data());
        return fiook;
    }
    const int err = errno;
    if (fio_undone) {
        ::unlink(c.kept.data());
        mlwrite("%%Cannot write the file: %s; it is unchanged", std::strerror(err));
        return fioerror;
    }
    // The copy's name first, where even a narrow message line shows it.
    setfield(msg, "%Not written in place, text kept in ");
    addfield(msg, c.kept.data());
    addfield(msg, ": ");
    addfield(msg, std::strerror(err));
    return fiotempkept;
}

// Opens the copy for a save of target (st): beside it for a rename, beside
// it where the directory may be written and else in $TMPDIR for a rewrite
// in place. A rename that cannot create its copy falls back to a rewrite.
int startcopy(const char *target, const struct stat &st, Way &way, Copy &c) {
    if (!dirpart(target, c.dir)) {
        errno = ENAMETOOLONG;
        return fioerror;
    }
    if (way == Way::rename) {
        if (opencopy(st, c) == fiook)
            return fiook;
        // A directory the user may not write holds files they may.
        if (errno != EACCES && errno != EPERM) {
            mlwrite("%%Cannot create temporary file: %s", std::strerror(errno));
            return fioerror;
        }
        way = Way::inplace;
    }
    if ((::access(c.dir.data(), W_OK) == 0 || !tmpdir(c.dir)) && opencopy(st, c) == fiook)
        return fiook;
    if (tmpdir(c.dir) && opencopy(st, c) == fiook)
        return fiook;
    mlwrite("%%Cannot keep a copy of the text: %s; file not written", std::strerror(errno));
    return fioerror;
}

// Writes the buffer into the copy, syncs it and names it c.fresh. fiook, or
// fioerror after the message, with nothing left on the disk.
int writecopy(Way way, const struct stat &st, Copy &c, long *count) {
    int status = putlines(curbp, count);
    if (status == fiook && way == Way::rename)
        keepowner(st);
    if (status == fiook && !c.named) {
        if (fflink(c.fresh.data()) == fiook) {
            c.named = true;
        } else {
            mlwrite("%%Cannot create temporary file: %s", std::strerror(errno));
            status = fioerror;
        }
    }
    if (ffclose() != fiook)
        status = fioerror;
    if (status != fiook && c.named)
        ::unlink(c.fresh.data());
    return status;
}

// Puts the synced copy in its place: over the file, or under the name from
// which the rewrite in place is finished. Appends to msg what the user must
// know; the status of the save.
int placecopy(const char *target, Way way, const Copy &c, std::array<char, NFILEN + 64> &msg) {
    if (way == Way::rename) {
        if (::rename(c.fresh.data(), target) == 0) {
            syncdir(target);
            return fiook;
        }
        TempName tmp{};
        keepnumbered(target, c, tmp);
        addfield(msg, ", saved as ");
        addfield(msg, tmp.data());
        return fiotempkept;
    }
    if (::rename(c.fresh.data(), c.kept.data()) != 0) {
        ::unlink(c.fresh.data());
        mlwrite("%%Cannot keep a copy of the text: %s; file not written", std::strerror(errno));
        return fioerror;
    }
    syncdir(c.kept.data());
    const int status = rewrite(target, c, msg);
    syncdir(c.kept.data());
    return status;
}

}  // namespace

int writeout(const char *fname, const char *mode) {
    if (nametoolong(fname))
        return FALSE;
    Buffer *bp = curbp;
    execkey(&writehook, FALSE, 1);
    // The text written is the current buffer's: a hook that made another
    // buffer current would have the file take that buffer's text.
    if (curbp != bp) {
        mlwrite("%%The write hook changed the current buffer: nothing written");
        return FALSE;
    }
    // Only a regular file is replaced; anything else is written in place.
    Path target{};
    struct stat st{};
    const bool safe = ssave && mode[0] == 'w' && ::realpath(fname, target.data()) != nullptr &&
                      ::stat(target.data(), &st) == 0 && S_ISREG(st.st_mode);
    const int s = resetkey();
    if (s != TRUE)
        return s;
    term.kbdclose();
    // A renamed file would leave the file's other names with the old text.
    Way way = !safe ? Way::direct : st.st_nlink > 1 ? Way::inplace : Way::rename;
    Copy c{};
    int status = way == Way::direct ? ffwopen(fname, mode) : startcopy(target.data(), st, way, c);
    if (status != fiook) {
        term.kbdopen();
        return FALSE;
    }
    mlwrite("[Writing...]");
    long count = 0;
    if (way == Way::direct) {
        status = putlines(curbp, &count);
        if (ffclose() != fiook)
            status = fioerror;
    } else {
        status = writecopy(way, st, c, &count);
    }
    if (status != fiook) {
        writefailed(way, mode);
        term.kbdopen();
        return FALSE;
    }
    std::array<char, NFILEN + 64> msg{};
    if (std::snprintf(msg.data(), msg.size(), "[Wrote %ld line%s", count, plural(count)) <= 0)
        msg[0] = '\0';
    if (way != Way::direct && (status = placecopy(target.data(), way, c, msg)) == fioerror) {
        term.kbdopen();
        return FALSE;
    }
    if (msg[0] == '[')
        addfield(msg, "]");
    mlwrite("%s", msg.data());
    term.kbdopen();
    return status == fiook ? TRUE : FALSE;
}

// ---- Finishing a stopped save ----

namespace {

int finishsave(const char *fname, std::array<char, PATH_MAX> &kept) {
    kept[0] = '\0';
    Path target{};
    struct stat st{};
    if (::realpath(fname, target.data()) == nullptr || ::stat(target.data(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return FALSE;
    Copy c{};
    Path other{};
    if (!dirpart(target.data(), c.dir) || !tmpdir(other))
        return FALSE;
    int status = FALSE;
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            if (std::strcmp(other.data(), c.dir.data()) == 0)
                break;
            c.dir = other;
        }
        if (!copynames(st, c))
            continue;
        if (owncopy(c.fresh.data()))
            ::unlink(c.fresh.data());
        if (!owncopy(c.kept.data()))
            continue;
        if (ffoverwrite(c.kept.data(), target.data()) == fiook) {
            ::unlink(c.kept.data());
            syncdir(c.kept.data());
            status = TRUE;
        } else {
            kept = c.kept;
            return ABORT;
        }
    }
    return status;
}

}  // namespace

// ---- The prompt fallback ----

namespace {

// Before the current buffer's text goes over its file: when another program
// has written, replaced or removed the file since it was read or saved, the
// user decides. True to go on.
bool confirmchanged() {
    if (!changedondisk(curbp))
        return true;
    return mlyesno("File changed on disk since it was read..write anyway") == TRUE;
}

// The first visible buffer other than the current one that holds fname (the
// same file under any name), or nullptr.
Buffer *otherholder(const char *fname) {
    Buffer *bp = bfindfile(fname);
    if (bp != curbp)
        return bp;
    for (bp = bheadp; bp != nullptr; bp = bp->next)
        if (bp != curbp && (bp->flags & BUF_INVISIBLE) == 0 && bp->filename[0] != '\0' &&
            samefile(bp->filename.data(), fname))
            return bp;
    return nullptr;
}

// Before the current buffer goes over a file that another buffer holds:
// saving either would then destroy the other's text, so the user decides;
// a script cannot, and is refused. True to go on.
bool confirmholder(const char *fname, bool changedonly) {
    const Buffer *bp = otherholder(fname);
    if (bp == nullptr || (changedonly && (bp->flags & BUF_CHANGED) == 0))
        return true;
    if (batchmode) {
        mlwrite("%%Another buffer holds that file: not written");
        return false;
    }
    if (mlyesno("Another buffer holds that file, write anyway") == TRUE)
        return true;
    mlwrite("[Aborted]");
    return false;
}

// A file name from the prompt, or nullptr when none was given.
const char *askfile(const char *prompt) {
    const char *fn = gtfilename(prompt);
    return fn == nullptr || fn[0] == '\0' ? nullptr : fn;
}

}  // namespace

// ---- The commands ----

int filefind(int, int) {
    if (restflag)
        return resterr();
    const char *fn = askfile("Find file");
    return fn == nullptr ? FALSE : getfile(fn, TRUE);
}

int viewfile(int, int) {
    if (restflag)
        return resterr();
    const char *fn = askfile("View file");
    if (fn == nullptr)
        return FALSE;
    const int s = getfile(fn, FALSE);
    if (s == TRUE) {
        curbp->modes |= MODE_VIEW;
        upmode();
    }
    return s;
}

int fileread(int, int) {
    if (restflag)
        return resterr();
    const char *fn = askfile("Read file");
    return fn == nullptr ? FALSE : readin(fn, TRUE);
}

int insfile(int, int) {
    if (restflag)
        return resterr();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    const char *fn = askfile("Insert file");
    if (fn == nullptr)
        return FALSE;
    Line *above = curwp->dotline->prev;
    const int s = ifile(fn);
    if (yankflag) {
        curwp->dotline = curbp->dotline = above->next;
        curwp->dotpos = curbp->dotpos = 0;
    }
    return s;
}

int filewrite(int, int) {
    if (restflag)
        return resterr();
    const char *fn = askfile("Write file: ");
    if (fn == nullptr)
        return FALSE;
    std::array<char, NFILEN> name{};
    setfield(name, fn);
    if (!confirmholder(name.data(), false))
        return FALSE;
    if (samefile(name.data(), curbp->filename.data()) && !confirmchanged()) {
        mlwrite("[Aborted]");
        return FALSE;
    }
    const int s = writeout(name.data(), "w");
    if (s == TRUE) {
        setfield(curbp->filename, name.data());
        curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
        stampfile(curbp);
        upmode();
    }
    return s;
}

int fileapp(int, int) {
    if (restflag)
        return resterr();
    const char *fn = askfile("Append file: ");
    if (fn == nullptr)
        return FALSE;
    // The other buffer's unsaved text would go over what is appended.
    std::array<char, NFILEN> name{};
    setfield(name, fn);
    if (!confirmholder(name.data(), true))
        return FALSE;
    const int s = writeout(name.data(), "a");
    if (s == TRUE) {
        curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
        upmode();
    }
    return s;
}

int filesave(int, int) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if ((curbp->flags & BUF_CHANGED) == 0)
        return TRUE;
    if (curbp->filename[0] == '\0') {
        mlwrite("No file name");
        return FALSE;
    }
    // A file that could not be read is not truncated: none of it is in the
    // buffer, and saving replaces all of it.
    const bool unread = stampstate(curbp) == STAMP_UNREAD;
    if ((unread && mlyesno("File was not read..replace it with this buffer") != TRUE) ||
        (!unread && (curbp->flags & BUF_TRUNCATED) &&
         mlyesno("Truncated file..write it out") != TRUE) ||
        !confirmchanged() ||
        ((curbp->flags & BUF_NARROWED) && mlyesno("Narrowed Buffer..write it out") != TRUE)) {
        mlwrite("[Aborted]");
        return FALSE;
    }
    const int s = writeout(curbp->filename.data(), "w");
    if (s == TRUE) {
        curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
        stampfile(curbp);
        upmode();
    }
    return s;
}

int filename(int, int) {
    if (restflag)
        return resterr();
    // One character more than a file name holds tells a name that is too
    // long from one that fits.
    std::array<char, NFILEN + 1> name{};
    const int s = mlreply("Name: ", name.data(), NFILEN + 1);
    if (s == ABORT)
        return s;
    if (s == TRUE && nametoolong(name.data()))
        return FALSE;
    setfield(curbp->filename, s == FALSE ? "" : name.data());
    // The buffer was read from no file of that name.
    curbp->stamp.state = STAMP_NONE;
    upmode();
    curbp->modes &= ~MODE_VIEW;
    return TRUE;
}

// ---- Listing files ----

int showfiles(int, int) {
    std::array<char, NFILEN> pattern{};
    const int s = mlreply("Directory to show: ", pattern.data(), NFILEN);
    if (s == ABORT)
        return ABORT;
    if (s != TRUE)
        pattern[0] = '\0';
    Buffer *bp = bfind("File List", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display file list");
        return FALSE;
    }
    mlwrite("[Building File List]");
    for (const char *fn = getffile(pattern.data()); fn != nullptr; fn = getnfile())
        if (addline(bp, fn) != TRUE)
            return FALSE;
    wpopup(bp);
    mlerase();
    return TRUE;
}

// ---- Emergency save ----

namespace {

// One line on standard error, every part in its safe form (a buffer or
// file name may hold an escape sequence meant for the terminal). Written a
// piece at a time, never splitting a UTF-8 sequence, with no allocation.
void errline(std::initializer_list<const char *> parts) {
    char shown[4 * 256 + 1];
    for (const char *p : parts) {
        std::size_t n = std::strlen(p);
        while (n > 0) {
            std::size_t k = n < 256 ? n : 256;
            for (int back = 0; k < n && back < 3 && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80; ++back)
                --k;
            const std::size_t len = textform(p, k, shown, sizeof shown);
            if (::write(2, shown, len) < 0)
                return;
            p += k;
            n -= k;
        }
    }
    if (::write(2, "\n", 1) < 0)
        return;
}

// Every line of bp, the parts hidden by narrowing included.
int putall(const Buffer *bp) {
    for (const Line *lp = bp->narrowtop; lp != nullptr; lp = lp->next)
        if (ffputline(lp->text(), lp->length) != fiook)
            return fioerror;
    long count = 0;
    if (putlines(bp, &count) != fiook)
        return fioerror;
    for (const Line *lp = bp->narrowbottom; lp != nullptr; lp = lp->next)
        if (ffputline(lp->text(), lp->length) != fiook)
            return fioerror;
    return fiook;
}

using SaveName = std::array<char, NFILEN + 16>;

// Calls make with stem, or stem followed by a number while the name is
// taken. fiook with the name in out.
template <typename Make>
int numbered(const char *stem, SaveName &out, Make make) {
    for (int i = 0; i < 1000; ++i) {
        setfield(out, stem);
        if (i > 0) {
            char num[8];
            if (std::snprintf(num, sizeof num, "%d", i) <= 0)
                return fioerror;
            addfield(out, num);
        }
        if (std::strlen(out.data()) >= NFILEN - 1) {
            errno = ENAMETOOLONG;
            return fioerror;
        }
        if (make(out.data()) == fiook)
            return fiook;
        if (errno != EEXIST)
            return fioerror;
    }
    return fioerror;
}

// Opens the emergency file stem: a file without a name in its directory
// where the system allows (named by savename once the text is in it, so a
// crash meanwhile leaves no half-written save), else under its name at
// once. fiook with out empty (nameless) or holding the name.
int createsave(const char *stem, SaveName &out) {
    out[0] = '\0';
    if (ffanonopen(dirof(stem).data(), 0600) == fiook)
        return fiook;
    return numbered(stem, out, [](const char *name) { return ffxopen(name, 0600); });
}

// Opens the emergency file of bp: beside its file, else in the home
// directory. stem gets the name it is saved under, with a number added when
// that is taken.
int opensave(const Buffer *bp, SaveName &stem, SaveName &out) {
    if (bp->filename[0] != '\0') {
        setfield(stem, bp->filename.data());
        addfield(stem, ".save");
        if (createsave(stem.data(), out) == fiook)
            return fiook;
    }
    const char *home = std::getenv("HOME");
    setfield(stem, home != nullptr && home[0] != '\0' ? home : ".");
    addfield(stem, "/");
    if (bp->filename[0] != '\0') {
        std::array<char, NBUFN> base{};
        addfield(stem, makename(base, bp->filename.data()));
        addfield(stem, ".save");
    } else {
        addfield(stem, "velmora.save");
    }
    return createsave(stem.data(), out);
}

// Names the nameless emergency file once its text is written and synced.
int savename(const char *stem, SaveName &out) {
    if (out[0] != '\0')
        return fiook;
    const int s = numbered(stem, out, fflink);
    if (s != fiook)
        out[0] = '\0';
    return s;
}

bool savebuffer(Buffer *bp) {
    SaveName stem{};
    SaveName name{};
    if (opensave(bp, stem, name) != fiook) {
        errline({"velmora: could not save buffer ", bp->name.data(), ": ", std::strerror(errno)});
        return false;
    }
    // The cipher's key prompt cannot be asked now: a buffer without a key
    // is written in clear, readable by its owner only.
    cryptflag = FALSE;
    if ((bp->modes & MODE_CRYPT) && bp->cryptkey[0] != '\0') {
        Buffer *oldbp = curbp;
        curbp = bp;
        const int s = resetkey();
        curbp = oldbp;
        if (s != TRUE)
            cryptflag = FALSE;
    }
    const bool ok = putall(bp) == fiook && savename(stem.data(), name) == fiook &&
                    ffclose() == fiook;
    if (!ok) {
        ffclose();
        if (name[0] != '\0')
            ::unlink(name.data());
        errline({"velmora: could not save buffer ", bp->name.data(), ": write error"});
        return false;
    }
    syncdir(name.data());
    errline({"velmora: buffer ", bp->name.data(), " saved as ", name.data()});
    return true;
}

}  // namespace

int emergency_save() {
    // The terminal is gone: messages are kept, not shown.
    const int olddiscmd = discmd;
    discmd = FALSE;
    int unsaved = 0;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        const bool hastext = bp->header->next != bp->header || bp->narrowtop != nullptr ||
                             bp->narrowbottom != nullptr;
        if ((bp->flags & BUF_CHANGED) && hastext && !savebuffer(bp))
            ++unsaved;
    }
    discmd = olddiscmd;
    return unsaved;
}
