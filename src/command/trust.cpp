// The trust list of startup files and the command that adds to it. Every
// field is fixed in size; nothing here allocates. The list is read with one
// stream and written with plain writes to a temporary file beside it.
#include "command/trust.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "macro/exec.h"
#include "text/buffer.h"

int startnote = FALSE;

namespace {

using Path = std::array<char, NFILEN>;

// The last default startup file passed over, by its full path.
Path seen{};

// The home directory: HOME, else the password database's.
bool homedir(Path &out) {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd *pw = getpwuid(geteuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    return home != nullptr && home[0] != '\0' && setfield(out, home);
}

bool listname(Path &out) {
    Path home{};
    if (!homedir(home))
        return false;
    const int n = std::snprintf(out.data(), out.size(), "%s/%.*s", home.data(),
                                static_cast<int>(TRUSTLIST.size()), TRUSTLIST.data());
    return n > 0 && static_cast<std::size_t>(n) < out.size();
}

// The full path of path, or false.
bool fullpath(const char *path, Path &out) {
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) != nullptr && setfield(out, resolved);
}

// A list only its owner can change: a regular file of ours that neither
// group nor others may write.
bool listsafe(std::FILE *fp) {
    struct stat st {};
    return fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

constexpr int HASHDIGITS = 16;

// One line of the list: hash, space, path. The path is terminated in place
// (its line break removed); false for a line of any other form.
bool parseline(char *line, uint64_t &hash, const char *&path) {
    const std::size_t n = std::strlen(line);
    if (n < HASHDIGITS + 2 || line[n - 1] != '\n' || line[HASHDIGITS] != ' ')
        return false;
    line[n - 1] = '\0';
    uint64_t h = 0;
    for (int i = 0; i < HASHDIGITS; ++i) {
        const char c = line[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return false;
        h = h << 4 | static_cast<uint64_t>(d);
    }
    hash = h;
    path = line + HASHDIGITS + 1;
    return true;
}

// Reads the next line into line; a line too long for it is passed over
// whole and reads as empty. false at the end.
bool nextline(std::FILE *fp, std::array<char, NFILEN + 32> &line) {
    if (std::fgets(line.data(), static_cast<int>(line.size()), fp) == nullptr)
        return false;
    const std::size_t n = std::strlen(line.data());
    if (n > 0 && line[n - 1] != '\n' && !std::feof(fp)) {
        int c;
        while ((c = std::fgetc(fp)) != EOF && c != '\n') {
        }
        line[0] = '\0';
    }
    return true;
}

bool writeall(int fd, const char *s, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, s, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        s += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Copies the lines of the list at name, but those for path, to fd.
bool copyothers(const char *name, const char *path, int fd) {
    std::FILE *fp = std::fopen(name, "r");
    if (fp == nullptr)
        return errno == ENOENT;
    bool ok = true;
    if (listsafe(fp)) {
        std::array<char, NFILEN + 32> line{};
        while (ok && nextline(fp, line)) {
            std::array<char, NFILEN + 32> copy = line;
            uint64_t h;
            const char *p;
            if (parseline(copy.data(), h, p) && std::strcmp(p, path) != 0)
                ok = writeall(fd, line.data(), std::strlen(line.data()));
        }
    }
    std::fclose(fp);
    return ok;
}

// The name a message shows for a startup file: "./" before a bare name.
void shownname(const char *path, Path &out) {
    if (std::strchr(path, '/') != nullptr) {
        setfield(out, path);
        return;
    }
    const std::size_t n = strnlen(path, out.size() - 3);
    out[0] = '.';
    out[1] = '/';
    std::memcpy(out.data() + 2, path, n);
    out[2 + n] = '\0';
}

}  // namespace

uint64_t fnv1a(uint64_t h, const char *s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 1099511628211ull;
    }
    return h;
}

int filehash(const char *path, uint64_t &hash) {
    // Not blocked by a FIFO, and nothing but a plain file is read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FALSE;
    }
    uint64_t h = FNV_START;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FALSE;
        }
        if (n == 0)
            break;
        h = fnv1a(h, buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    hash = h;
    return TRUE;
}

int trusted(const char *path) {
    Path full{}, home{}, rhome{};
    if (!fullpath(path, full))
        return FALSE;
    if (homedir(home) && fullpath(home.data(), rhome)) {
        const char *slash = std::strrchr(full.data(), '/');
        const std::size_t dirlen = slash == full.data() ? 1 : static_cast<std::size_t>(slash - full.data());
        if (std::strlen(rhome.data()) == dirlen && std::strncmp(full.data(), rhome.data(), dirlen) == 0)
            return TRUE;
    }
    uint64_t hash;
    Path name{};
    if (filehash(full.data(), hash) != TRUE || !listname(name))
        return FALSE;
    std::FILE *fp = std::fopen(name.data(), "r");
    if (fp == nullptr)
        return FALSE;
    int found = FALSE;
    if (listsafe(fp)) {
        std::array<char, NFILEN + 32> line{};
        while (found == FALSE && nextline(fp, line)) {
            uint64_t h;
            const char *p;
            if (parseline(line.data(), h, p) && h == hash && std::strcmp(p, full.data()) == 0)
                found = TRUE;
        }
    }
    std::fclose(fp);
    return found;
}

int addtrust(const char *path, uint64_t hash) {
    Path full{}, name{};
    if (!fullpath(path, full)) {
        mlwrite("%%Cannot find %s: %s", path, std::strerror(errno));
        return FALSE;
    }
    if (std::strchr(full.data(), '\n') != nullptr) {
        mlwrite("%%A file name with a line break cannot be trusted");
        return FALSE;
    }
    if (!listname(name)) {
        mlwrite("%%No home directory for the trust list");
        return FALSE;
    }
    std::array<char, NFILEN + 8> tmp{};
    if (std::snprintf(tmp.data(), tmp.size(), "%s.XXXXXX", name.data()) >= static_cast<int>(tmp.size())) {
        mlwrite("%%File name too long");
        return FALSE;
    }
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        mlwrite("%%Cannot write the trust list: %s", std::strerror(errno));
        return FALSE;
    }
    std::array<char, NFILEN + 32> line{};
    const int n = std::snprintf(line.data(), line.size(), "%016llx %s\n",
                                static_cast<unsigned long long>(hash), full.data());
    const bool ok = fchmod(fd, 0600) == 0 && copyothers(name.data(), full.data(), fd) && n > 0 &&
                    static_cast<std::size_t>(n) < line.size() &&
                    writeall(fd, line.data(), static_cast<std::size_t>(n)) && fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 || !ok || ::rename(tmp.data(), name.data()) != 0) {
        const int why = ok ? errno : err;
        ::unlink(tmp.data());
        mlwrite("%%Cannot write the trust list: %s", std::strerror(why != 0 ? why : EIO));
        return FALSE;
    }
    return TRUE;
}

void untrusted_seen(const char *path) {
    if (!fullpath(path, seen))
        seen[0] = '\0';
}

int trustrc(int, int) {
    if (restflag)
        return resterr();
    Path file{}, shown{};
    setfield(file, seen[0] != '\0' ? seen.data() : pathname[0].data());
    shownname(file.data(), shown);
    uint64_t before;
    if (filehash(file.data(), before) != TRUE) {
        mlwrite("%%No startup file %s", shown.data());
        return FALSE;
    }
    Buffer *bp = nullptr;
    if (readmacro(file.data(), &bp) != TRUE) {
        if (bp != nullptr)
            zotbuf(bp);
        return FALSE;
    }
    // The file is shown in the current window while the question is asked.
    Buffer *old = curbp;
    int s = swbuffer(bp);
    const bool asked = s == TRUE;
    if (asked) {
        update(TRUE);
        // A long path is shown by its end, where the file's name is.
        std::array<char, NSTRING> question{};
        const std::string_view name(shown.data());
        const std::size_t fit = question.size() - 40;
        const bool cut = name.size() > fit;
        const std::string_view tail = cut ? name.substr(name.size() - fit) : name;
        std::size_t at = 0;
        for (const std::string_view part : {std::string_view("Run "), std::string_view(cut ? "..." : ""),
                                            tail, std::string_view(" at every start")}) {
            std::memcpy(question.data() + at, part.data(), part.size());
            at += part.size();
        }
        question[at] = '\0';
        s = mlyesno(question.data());
        swbuffer(old);
    }
    uint64_t after;
    if (s == TRUE && (filehash(file.data(), after) != TRUE || after != before)) {
        mlwrite("%%%s changed while it was shown", shown.data());
        s = FALSE;
    } else if (s == FALSE && asked) {
        mlwrite("[Not trusted]");
    }
    if (s != TRUE || addtrust(file.data(), before) != TRUE) {
        zotbuf(bp);
        return s == ABORT ? ABORT : FALSE;
    }
    mlwrite("[Trusted %s]", shown.data());
    return runmacro(bp);
}
