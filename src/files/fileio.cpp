// Line-oriented file input and output. Reading takes the file in blocks of
// 256 KiB and splits them at newlines: a line that lies inside the block is
// handed out in place (its newline overwritten by the NUL), so the common
// line costs no copy here. ffgetlines hands out every whole line of the
// block in one call, found by comparing 64 bytes at a time, so that a file
// of short lines pays no call and no search setup per line. A line that reaches the end of the
// block is moved to the block's start and completed by the next read; only a
// line longer than the whole block is gathered in a heap buffer, which grows
// by doubling and is released by the next call. Writing gathers lines in a
// block of 64 KiB written with write(2), and a closed file has been synced to
// the disk, so that a save reported as done is on the disk.
//
// Only a regular file has an end that comes: a device or a pipe is read up
// to fio_maxspecial bytes, without waiting in the open and without blocking
// in a read, so that the abort key, looked at between blocks, stops every
// read.
#include "files/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "display/display.h"
#include "files/crypt.h"
#include "macro/exec.h"
#include "terminal/quit.h"
#include "text/undo.h"

int ffd = -1;
char *fline = nullptr;
int flen = 0;
int cryptflag = FALSE;
std::array<char, NSTRING> lterm{};
int32_t fio_maxline = MAXLINE;
int fio_undone = FALSE;
long fio_fail_at = 0;
int64_t fio_maxspecial = int64_t{64} << 20;

namespace {

enum class Mode { none, reading, writing };
Mode fmode = Mode::none;

// ---- Reading ----

constexpr std::size_t RBLOCK = 256 * 1024;
// One byte more than a block, so that a last line without a newline that
// fills the block still has room for its NUL.
char rblock[RBLOCK + 1];
std::size_t rpos = 0;   // next unread byte of rblock
std::size_t rend = 0;   // end of the valid bytes of rblock
bool eofflag = false;   // the last line had no newline and was returned
bool rdone = false;     // read(2) has reported the end of the file
bool rspecial = false;  // not a regular file: bounded, read without blocking
int64_t rleft = 0;      // bytes a special file may still give
int64_t rtotal = 0;     // bytes read of this file so far

// The long-line buffer: only for a line longer than a block.
char *lbuf = nullptr;
std::size_t lcap = 0;
std::size_t llen = 0;

void release_lbuf() {
    std::free(lbuf);
    lbuf = nullptr;
    lcap = llen = 0;
    flen = 0;
}

// Appends n bytes to the long-line buffer, doubling it as needed. FALSE when
// memory ran out or the line would pass the limit.
bool lappend(const char *p, std::size_t n) {
    if (llen + n > static_cast<std::size_t>(fio_maxline))
        return false;
    if (llen + n + 1 > lcap) {
        std::size_t cap = lcap == 0 ? 128 : lcap;
        while (cap < llen + n + 1)
            cap *= 2;
        auto *nb = static_cast<char *>(reroom(lbuf, cap));
        if (nb == nullptr)
            return false;
        lbuf = nb;
        lcap = cap;
        flen = cap > INT32_MAX ? INT32_MAX : static_cast<int>(cap);
    }
    std::memcpy(lbuf + llen, p, n);
    llen += n;
    return true;
}

// What refill reports besides bytes and the end.
constexpr int RERROR = -1;     // read(2) failed
constexpr int RABORTED = -2;   // the abort key was typed
constexpr int RBOUNDED = -3;   // a special file gave all it may

// Waits for a special file to have bytes (or its end), looking at the
// keyboard meanwhile. False when the abort key was typed.
bool waitspecial() {
    pollfd p{ffd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, 50);
        if (r > 0 || (r < 0 && errno != EINTR))
            return true;
        if (longwork_aborted())
            return false;
    }
}

// Reads more bytes after rend. 1: some arrived; 0: end of file; or one of
// the codes above.
int refill() {
    if (rdone)
        return 0;
    // Only once a whole block has come: a key typed ahead is not meant for
    // the read of a small file (a startup file's, before its loop runs).
    if (rtotal >= static_cast<int64_t>(RBLOCK) && longwork_aborted())
        return RABORTED;
    std::size_t want = RBLOCK - rend;
    if (rspecial) {
        if (rleft <= 0)
            return RBOUNDED;
        want = static_cast<std::size_t>(std::min<int64_t>(rleft, static_cast<int64_t>(want)));
    }
    for (;;) {
        const ssize_t got = ::read(ffd, rblock + rend, want);
        if (got > 0) {
            rend += static_cast<std::size_t>(got);
            rleft -= got;
            rtotal += got;
            return 1;
        }
        if (got == 0) {
            rdone = true;
            return 0;
        }
        if (errno == EAGAIN && rspecial && !waitspecial())
            return RABORTED;
        if (errno != EINTR && errno != EAGAIN)
            return RERROR;
        quitcheck();   // a hang-up or termination while the read waits
    }
}

// The status for a refill that brought nothing, with its message.
int refillfailed(int r) {
    if (r == RABORTED) {
        mlwrite("[Reading stopped]");
        return fioaborted;
    }
    if (r == RBOUNDED)
        return fiobounded;
    mlwrite("File read error");
    return fioerror;
}

std::size_t dropcr(const char *text, std::size_t n) {
    while (n > 0 && text[n - 1] == '\r')
        --n;
    return n;
}

// Hands out text[0..n) as the line: NUL after it, deciphered in place.
int giveline(char *text, std::size_t n, int32_t *length) {
    text[n] = '\0';
    if (cryptflag)
        ecrypt(text, static_cast<int32_t>(n));
    fline = text;
    *length = static_cast<int32_t>(n);
    return fiook;
}

// The end of the file was reached with text[0..n) not yet ended by a newline.
int lastline(char *text, std::size_t n, int32_t *length) {
    n = dropcr(text, n);
    if (n == 0)
        return fioeof;
    eofflag = true;
    return giveline(text, n, length);
}

// A line longer than the block: gathered in the long-line buffer.
int longline(int32_t *length) {
    for (;;) {
        if (!lappend(rblock + rpos, rend - rpos))
            return fionomem;
        rpos = rend = 0;
        const int r = refill();
        if (r < 0)
            return refillfailed(r);
        if (r == 0)
            return lastline(lbuf, llen, length);
        const auto *nl = static_cast<const char *>(std::memchr(rblock, '\n', rend));
        if (nl != nullptr) {
            const std::size_t upto = static_cast<std::size_t>(nl - rblock);
            if (!lappend(rblock, upto))
                return fionomem;
            rpos = upto + 1;
            return giveline(lbuf, dropcr(lbuf, llen), length);
        }
    }
}

// The whole lines after the one ffgetline returned, up to max of them,
// split in place from rblock[rpos..rend) into out as ffgetline would hand
// them out one by one. Stops before a line longer than the limit, which the
// next ffgetline refuses, and before a line that the block does not hold
// whole. Returns the number of lines.
int splitblock(FileLine *out, int max) {
    char *start = rblock + rpos;   // start of the next line
    char *const end = rblock + rend;
    int got = 0;
    // Ends the line at nl; false when it is too long to hand out.
    auto take = [&](char *nl) {
        const auto n = static_cast<std::size_t>(nl - start);
        if (n > static_cast<std::size_t>(fio_maxline))
            return false;
        const std::size_t kept = dropcr(start, n);
        start[kept] = '\0';
        if (cryptflag)
            ecrypt(start, static_cast<int32_t>(kept));
        out[got++] = FileLine{start, static_cast<int32_t>(kept)};
        start = nl + 1;
        return true;
    };
    char *p = start;   // no newline lies in [start, p)
#ifdef __SSE2__
    const __m128i nlv = _mm_set1_epi8('\n');
    auto mask16 = [&](const char *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nlv))));
    };
    while (got < max && end - p >= 64) {
        uint64_t m = mask16(p) | mask16(p + 16) << 16 | mask16(p + 32) << 32 | mask16(p + 48) << 48;
        for (; m != 0 && got < max; m &= m - 1)
            if (!take(p + __builtin_ctzll(m))) {
                rpos = static_cast<std::size_t>(start - rblock);
                return got;
            }
        if (m != 0)
            break;   // the batch is full; start is the next line
        p += 64;
    }
    if (p < start)
        p = start;
#endif
    while (got < max) {
        auto *nl = static_cast<char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (nl == nullptr || !take(nl))
            break;
        p = start;
    }
    rpos = static_cast<std::size_t>(start - rblock);
    return got;
}

// ---- Writing ----

constexpr std::size_t WBLOCK = 64 * 1024;
char wblock[WBLOCK];
std::size_t wlen = 0;
bool werror = false;   // a write failed; the message has been shown

// Every WSTART bytes the disk is asked to start on what has been written,
// so that the sync at the end waits for the last part only instead of the
// whole file. Only a start: the sync at the close still decides whether the
// file is on the disk.
constexpr std::size_t WSTART = 8 * 1024 * 1024;
std::size_t wunstarted = 0;   // bytes written since the last start

void startdisk(std::size_t n) {
    wunstarted += n;
    if (wunstarted < WSTART)
        return;
    wunstarted = 0;
    // Not every file can be started (pipes, terminals): no matter.
    (void)::sync_file_range(ffd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool writeall(const char *p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(ffd, p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// An append to a regular file is gathered whole and written by one call at
// the close, so that an editor stopped at any moment leaves the file with
// either none or all of the text. When memory for it runs short the text
// already gathered goes out and the rest follows block by block.
char *abuf = nullptr;
std::size_t alen = 0;
std::size_t acap = 0;
bool agather = false;

void release_abuf() {
    std::free(abuf);
    abuf = nullptr;
    alen = acap = 0;
    agather = false;
}

bool aflush() {
    const bool ok = alen == 0 || writeall(abuf, alen);
    release_abuf();
    if (!ok) {
        werror = true;
        mlwrite("Write I/O error");
    }
    return ok;
}

// Adds n bytes to the gathered append; false when it cannot grow.
bool agrow(const char *p, std::size_t n) {
    if (n == 0)
        return true;
    if (alen + n > acap) {
        std::size_t cap = acap == 0 ? WBLOCK : acap;
        while (cap < alen + n)
            cap *= 2;
        auto *nb = static_cast<char *>(reroom(abuf, cap));
        if (nb == nullptr)
            return false;
        abuf = nb;
        acap = cap;
    }
    std::memcpy(abuf + alen, p, n);
    alen += n;
    return true;
}

bool wflush() {
    if (werror)
        return false;
    if (agather && !aflush())
        return false;
    if (wlen > 0 && !writeall(wblock, wlen)) {
        werror = true;
        mlwrite("Write I/O error");
        return false;
    }
    startdisk(wlen);
    wlen = 0;
    return true;
}

bool wput(const char *p, std::size_t n) {
    if (werror)
        return false;
    if (agather) {
        if (agrow(p, n))
            return true;
        if (!aflush())
            return false;
    }
    if (wlen + n > WBLOCK && !wflush())
        return false;
    if (n >= WBLOCK) {
        if (!writeall(p, n)) {
            werror = true;
            mlwrite("Write I/O error");
            return false;
        }
        startdisk(n);
        return true;
    }
    std::memcpy(wblock + wlen, p, n);
    wlen += n;
    return true;
}

// What a failed write opened by ffwopen takes back, so that it leaves the
// file as it found it: a file it created is removed, bytes it appended are
// cut off again.
bool wcreated = false;         // this write created the file
bool wappend = false;          // appending; wstart is the length before
off_t wstart = 0;
std::array<char, NFILEN> wpath{};

void startwrite(int fd) {
    ffd = fd;
    fmode = Mode::writing;
    wlen = 0;
    wunstarted = 0;
    werror = false;
    wcreated = false;
    wappend = false;
    wpath[0] = '\0';
    release_abuf();
}

// Undoes what a failed write did to its file; true when the file is as it
// was before the write.
bool takeback() {
    if (wappend)
        return ::ftruncate(ffd, wstart) == 0 && ::fsync(ffd) == 0;
    if (wcreated)
        return ::unlink(wpath.data()) == 0;
    return false;
}

// Any file still open is closed without a word: one transfer at a time.
void dropopen() {
    release_abuf();
    if (fmode != Mode::none) {
        ::close(ffd);
        ffd = -1;
        fmode = Mode::none;
    }
    release_lbuf();
    fline = nullptr;
}

}  // namespace

int ffropen(const char *fname) {
    dropopen();
    // O_NONBLOCK: opening a pipe that has no writer must not hang the editor.
    const int fd = ::open(fname, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? fionotfound : fioerror;
    struct stat st;
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // A device or a pipe is read; a socket or anything stranger is not.
    const bool special = !S_ISREG(st.st_mode);
    if (err == 0 && special && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) &&
        !S_ISBLK(st.st_mode))
        err = EOPNOTSUPP;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return fioerror;
    }
    if (!special) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0)
            ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ffd = fd;
    fmode = Mode::reading;
    rpos = rend = 0;
    eofflag = false;
    rdone = false;
    rspecial = special;
    rleft = fio_maxspecial;
    rtotal = 0;
    return fiook;
}

int ffwopen(const char *fname, const char *mode) {
    dropopen();
    // The binary-mode letter that a set terminator asks for changes nothing
    // on this system.
    // O_NONBLOCK: a pipe that nobody reads is refused instead of hanging
    // the editor.
    // A file that does not exist yet is created exclusively, so that a
    // failed write knows it may remove it again.
    const int how = mode[0] == 'a' ? O_APPEND : O_TRUNC;
    constexpr int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
    bool created = true;
    int fd = ::open(fname, flags | O_CREAT | O_EXCL | how, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(fname, flags | O_CREAT | how, 0666);
    }
    if (fd < 0) {
        mlwrite("Cannot open file for writing");
        return fioerror;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    startwrite(fd);
    struct stat st;
    wcreated = created && setfield(wpath, fname);
    wappend = !created && mode[0] == 'a' && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    wstart = wappend ? st.st_size : 0;
    agather = wappend;
    return fiook;
}

int ffanonopen(const char *dir, int perm) {
    dropopen();
    // The file is named later through its descriptor's entry in /proc.
    if (::access("/proc/self/fd", X_OK) != 0)
        return fioerror;
    const int fd = ::open(dir, O_WRONLY | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(perm));
    if (fd < 0)
        return fioerror;
    startwrite(fd);
    return fiook;
}

int fflink(const char *fname) {
    if (fmode != Mode::writing) {
        errno = EBADF;
        return fioerror;
    }
    if (!wflush())
        return fioerror;
    if (::fsync(ffd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        werror = true;
        mlwrite("Write I/O error");
        return fioerror;
    }
    char proc[40];
    if (std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", ffd) <= 0)
        return fioerror;
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, fname, AT_SYMLINK_FOLLOW) == 0 ? fiook : fioerror;
}

int ffxopen(const char *fname, int perm) {
    dropopen();
    const int fd = ::open(fname, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(perm));
    if (fd < 0)
        return fioerror;
    startwrite(fd);
    return fiook;
}

int ffclose() {
    release_lbuf();
    fline = nullptr;
    int status = fiook;
    fio_undone = FALSE;
    if (fmode == Mode::writing) {
        if (!wflush())
            status = fioerror;
        // Pipes and terminals cannot be synced; that is no failure.
        if (status == fiook && ::fsync(ffd) != 0 && errno != EINVAL && errno != ENOTSUP &&
            errno != EROFS) {
            mlwrite("Write I/O error");
            status = fioerror;
        }
        if (status != fiook && takeback())
            fio_undone = TRUE;
    }
    if (fmode != Mode::none && ::close(ffd) != 0 && status == fiook && errno != EINTR) {
        mlwrite("Error closing file");
        status = fioerror;
    }
    release_abuf();
    ffd = -1;
    fmode = Mode::none;
    return status;
}

int ffputline(const char *text, int32_t count) {
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    if (!cryptflag && !agather && lterm[0] == '\0' && !werror && wlen + n + 1 <= WBLOCK) {
        // The common line: clear text and a newline, into the block at once
        // (an append gathers its text whole instead, see wput).
        std::memcpy(wblock + wlen, text, n);
        wblock[wlen + n] = '\n';
        wlen += n + 1;
        return fiook;
    }
    if (cryptflag) {
        // Each byte is enciphered in a scratch cell: the buffer's own text
        // stays clear.
        for (std::size_t i = 0; i < n; ++i) {
            char cell = text[i];
            ecrypt(&cell, 1);
            if (!wput(&cell, 1))
                return fioerror;
        }
    } else if (!wput(text, n)) {
        return fioerror;
    }
    const bool ok = lterm[0] != '\0' ? wput(lterm.data(), std::strlen(lterm.data()))
                                     : wput("\n", 1);
    return ok ? fiook : fioerror;
}

int ffgetline(int32_t *length) {
    if (eofflag)
        return fioeof;
    if (lcap > 128)
        release_lbuf();   // a buffer grown for a long line is not kept
    llen = 0;
    for (;;) {
        const std::size_t avail = rend - rpos;
        const auto *nl = static_cast<const char *>(std::memchr(rblock + rpos, '\n', avail));
        if (nl != nullptr) {
            char *text = rblock + rpos;
            const std::size_t n = static_cast<std::size_t>(nl - text);
            rpos += n + 1;
            if (n > static_cast<std::size_t>(fio_maxline))
                return fionomem;
            return giveline(text, dropcr(text, n), length);
        }
        if (avail > static_cast<std::size_t>(fio_maxline))
            return fionomem;
        if (rdone) {
            char *text = rblock + rpos;
            rpos = rend;
            return lastline(text, avail, length);
        }
        if (rpos > 0) {
            // The start of a line at the end of the block moves to the front.
            std::memmove(rblock, rblock + rpos, avail);
            rpos = 0;
            rend = avail;
        }
        if (rend == RBLOCK)
            return longline(length);
        const int r = refill();
        if (r < 0)
            return refillfailed(r);
    }
}

int ffgetlines(FileLine *out, int max, int *count) {
    *count = 0;
    int32_t n = 0;
    const int s = ffgetline(&n);
    if (s != fiook)
        return s;
    out[0] = FileLine{fline, n};
    *count = 1;
    if (!eofflag && max > 1) {
        *count += splitblock(out + 1, max - 1);
        fline = out[*count - 1].text;
    }
    return fiook;
}

namespace {

// Reserves room for the file to grow to size, so that a full disk is found
// before any byte of it is overwritten. A file system that cannot reserve
// is written all the same.
bool reserve(int fd, off_t oldsize, off_t size) {
    if (size <= oldsize)
        return true;
    const int err = ::posix_fallocate(fd, oldsize, size - oldsize);
    if (err == 0 || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL)
        return true;
    // Whatever part was reserved goes again: the file keeps its length.
    if (::ftruncate(fd, oldsize) != 0) {
        // it may end in zeros now; its text is untouched
    }
    errno = err;
    return false;
}

bool putall(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the first size bytes of from over the start of to (both at
// offset 0: to was just opened).
bool copybytes(int from, int to, off_t size) {
    off_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(from, wblock, sizeof wblock, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        const bool fail = fio_fail_at > 0 && done + got > fio_fail_at;
        if (fail)
            got = static_cast<ssize_t>(fio_fail_at - done);
        if (!putall(to, wblock, static_cast<std::size_t>(got)))
            return false;
        if (fail) {
            errno = EIO;
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace

int ffoverwrite(const char *source, const char *target) {
    dropopen();
    fio_undone = TRUE;
    const int from = ::open(source, O_RDONLY | O_CLOEXEC);
    const int to = ::open(target, O_WRONLY | O_CLOEXEC);
    struct stat sst, tst;
    bool ok = from >= 0 && to >= 0 && ::fstat(from, &sst) == 0 && ::fstat(to, &tst) == 0 &&
              reserve(to, tst.st_size, sst.st_size);
    if (ok) {
        fio_undone = FALSE;
        ok = copybytes(from, to, sst.st_size) && ::ftruncate(to, sst.st_size) == 0 &&
             ::fsync(to) == 0;
    }
    const int err = errno;
    if (from >= 0)
        ::close(from);
    if (to >= 0 && ::close(to) != 0)
        ok = false;
    if (!ok) {
        errno = err;
        return fioerror;
    }
    return fiook;
}

int fexist(const char *fname) {
    const int fd = ::open(fname, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FALSE;
    ::close(fd);
    return TRUE;
}
