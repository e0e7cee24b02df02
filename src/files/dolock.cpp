// The lock files on disk. For a file D/B the lock file is D/_xlk/B. It is
// created exclusively, so that of two editors trying at once exactly one
// gets it, with the process's file-creation mask applied to the directory
// and the file. Its lines: the process number, the user, the host, the
// time. A lock file read back is only ever described, never trusted: one
// that cannot be opened, is not a plain file, or does not have that form is
// reported as an error, and its text is shown with control characters
// replaced. The process number and host tell a lock whose holder is gone:
// a process of this host that no longer exists.
#include "files/lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/shell.h"

int lockgone = FALSE;

namespace {

constexpr const char *LOCKDIR = "_xlk";

std::array<char, NSTRING> result{};

const char *fail(const char *reason) {
    setfield(result, "LOCK ERROR -- ");
    const std::size_t used = std::strlen(result.data());
    bytecopy(result.data() + used, reason, static_cast<int>(result.size() - 1 - used));
    return result.data();
}

// dir := D + "_xlk", name := dir + "/" + B. False when they do not fit.
bool locknames(const char *fname, std::array<char, NFILEN> &dir, std::array<char, NFILEN> &name) {
    parse_path(dir, fname);
    const std::size_t d = std::strlen(dir.data());
    const std::size_t b = std::strlen(parse_name(fname));
    if (d + std::strlen(LOCKDIR) + 1 + b + 1 > NFILEN)
        return false;
    std::memcpy(dir.data() + d, LOCKDIR, std::strlen(LOCKDIR) + 1);
    std::memcpy(name.data(), dir.data(), NFILEN);
    const std::size_t l = std::strlen(name.data());
    name[l] = '/';
    std::memcpy(name.data() + l + 1, parse_name(fname), b + 1);
    return true;
}

bool writeall(int fd, const char *text) {
    std::size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(fd, text, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The host as this editor names it in its lock files: HOST, else the
// system's host name.
void thishost(std::array<char, 256> &host) {
    host.fill('\0');
    const char *h = std::getenv("HOST");
    if (h != nullptr && h[0] != '\0')
        setfield(host, h);
    else if (::gethostname(host.data(), host.size() - 1) != 0 || host[0] == '\0')
        setfield(host, "<unknown>");
}

// The lines of a new lock file.
bool writelock(int fd) {
    std::array<char, 32> pid{};
    std::snprintf(pid.data(), pid.size(), "%ld\n", static_cast<long>(::getpid()));
    const char *user = std::getenv("USER");
    std::array<char, 256> host{};
    thishost(host);
    return writeall(fd, pid.data()) && writeall(fd, user != nullptr ? user : "<unknown>") &&
           writeall(fd, "\n") && writeall(fd, host.data()) && writeall(fd, "\n") &&
           writeall(fd, timeset()) && writeall(fd, "\n");
}

// Splits the first bytes of a lock file into its four lines, each cut to
// NLOCKLINE - 1 bytes and trimmed. False when there are fewer than four.
bool splitlines(const char *text, std::array<std::array<char, NLOCKLINE>, 4> &lines) {
    for (auto &line : lines) {
        const char *end = std::strchr(text, '\n');
        if (end == nullptr)
            return false;
        const auto n = static_cast<std::size_t>(end - text);
        bytecopy(line.data(), text, static_cast<int>(std::min(n, line.size() - 1)));
        term_trim(line.data());
        text = end + 1;
    }
    return true;
}

// A holder's text is shown as it stands: no byte may steer the terminal.
void tame(char *s) {
    for (; *s != '\0'; ++s)
        if (static_cast<unsigned char>(*s) < 32 || *s == 127)
            *s = '?';
}

// The process has ended but is not yet reaped by its parent (it still
// answers kill), as the system's process table shows where there is one.
bool zombie(long pid) {
    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), "/proc/%ld/stat", pid);
    const int fd = ::open(name.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::array<char, 512> stat{};
    const ssize_t got = ::read(fd, stat.data(), stat.size() - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    // "pid (command) state ...": the command may hold any byte, so the
    // state follows the last ")".
    const char *paren = std::strrchr(stat.data(), ')');
    return paren != nullptr && paren[1] == ' ' && paren[2] == 'Z';
}

// The holder named by a lock file's lines is gone: the host is this one,
// as this editor names it (and known), and no process has the number. A
// process of another user answers EPERM and is alive, one that has ended but
// is not yet reaped is gone; anything unclear counts as alive. Sets errno.
bool gone(const std::array<std::array<char, NLOCKLINE>, 4> &lines) {
    std::array<char, 256> host{};
    thishost(host);
    term_trim(host.data());
    if (std::strcmp(host.data(), "<unknown>") == 0 || std::strcmp(lines[2].data(), host.data()) != 0)
        return false;
    errno = 0;
    char *end = nullptr;
    const long pid = std::strtol(lines[0].data(), &end, 10);
    if (errno != 0 || end == lines[0].data() || *end != '\0' || pid <= 0 || pid > INT_MAX)
        return false;
    return (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) || zombie(pid);
}

// The holder text of an existing lock file, or an error text; lockgone
// tells whether that holder is gone.
const char *holder(const char *lockfile) {
    lockgone = FALSE;
    const int fd = ::open(lockfile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail("Can not read lock file");
    struct stat st{};
    std::array<char, 4 * NLOCKLINE + 1> text{};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            got = ::read(fd, text.data(), text.size() - 1);
        while (got < 0 && errno == EINTR);
    } else {
        errno = EINVAL;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    if (got < 0)
        return fail("Can not read lock file");
    text[static_cast<std::size_t>(got)] = '\0';
    std::array<std::array<char, NLOCKLINE>, 4> lines{};
    const bool whole = std::strlen(text.data()) == static_cast<std::size_t>(got);
    if (!whole || !splitlines(text.data(), lines) || lines[0][0] == '\0' ||
        std::strspn(lines[0].data(), "0123456789") != std::strlen(lines[0].data()) ||
        lines[1][0] == '\0' || lines[3][0] == '\0') {
        errno = EBADMSG;
        return fail("Lock file is damaged");
    }
    lockgone = gone(lines) ? TRUE : FALSE;
    for (int i = 1; i < 4; ++i)
        tame(lines[i].data());
    setfield(result, lines[1].data());
    std::size_t used = std::strlen(result.data());
    const char *parts[] = {"@", lines[2].data(), " at ", lines[3].data()};
    for (const char *part : parts) {
        bytecopy(result.data() + used, part, static_cast<int>(result.size() - 1 - used));
        used = std::strlen(result.data());
    }
    return result.data();
}

// Creates the lock file name in the existing lock directory dir: nullptr,
// the holder text when another editor made it first, or an error text.
const char *create(const std::array<char, NFILEN> &dir, const std::array<char, NFILEN> &name) {
    const int fd = ::open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return holder(name.data());
        return fail("Can not open lock file");
    }
    const bool written = writelock(fd);
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(name.data());
        ::rmdir(dir.data());
        errno = written ? errno : err;
        return fail("Can not write lock file");
    }
    return nullptr;
}

}  // namespace

const char *parse_name(const char *fname) {
    const char *slash = std::strrchr(fname, '/');
    return slash != nullptr ? slash + 1 : fname;
}

void parse_path(std::array<char, NFILEN> &dst, const char *fname) {
    const char *slash = std::strrchr(fname, '/');
    if (slash == nullptr) {
        setfield(dst, "./");
        return;
    }
    setfield(dst, parse_drive(fname));
    const std::size_t used = std::strlen(dst.data());
    bytecopy(dst.data() + used, fname,
             static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(slash - fname) + 1,
                                                    NFILEN - 1 - used)));
}

const char *parse_drive(const char *) { return ""; }

void term_trim(char *text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && std::strchr("\r\n \t", text[n - 1]) != nullptr)
        text[--n] = '\0';
}

const char *dolock(const char *fname) {
    std::array<char, NFILEN> dir{}, name{};
    std::array<char, NFILEN> path{};
    parse_path(path, fname);
    // Examined without its last "/", so that a file there is told apart
    // from a missing one.
    const std::size_t plen = std::strlen(path.data());
    if (plen > 1 && path[plen - 1] == '/')
        path[plen - 1] = '\0';
    struct stat st{};
    if (::stat(path.data(), &st) != 0)
        return fail("Path not found");
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return fail("Illegal Path");
    }
    if (!locknames(fname, dir, name)) {
        errno = ENAMETOOLONG;
        return fail("Can not open lock file");
    }
    if (::mkdir(dir.data(), 0777) != 0 && errno != EEXIST)
        return fail(errno == ENOENT ? "No such file or directory"
                    : errno == EACCES ? "Permission Denied"
                                      : "");
    return create(dir, name);
}

const char *takelock(const char *fname) {
    std::array<char, NFILEN> dir{}, name{};
    if (!locknames(fname, dir, name)) {
        errno = ENAMETOOLONG;
        return fail("Can not open lock file");
    }
    // Read again just before: the holder may have been replaced since the
    // question was asked.
    const char *text = holder(name.data());
    if (std::strncmp(text, "LOCK", 4) == 0 || !lockgone)
        return text;
    if (::unlink(name.data()) != 0 && errno != ENOENT)
        return fail("Can not remove lock file");
    return create(dir, name);
}

const char *undolock(const char *fname) {
    std::array<char, NFILEN> dir{}, name{};
    if (!locknames(fname, dir, name) || ::unlink(name.data()) != 0) {
        setfield(result, "could not remove lock file");
        return result.data();
    }
    ::rmdir(dir.data());   // fails while other lock files remain: fine
    return nullptr;
}
