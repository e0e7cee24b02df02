// The lock table and the questions around it: taking a lock when a file is
// read for editing, asking when someone else holds it (and taking over the
// lock of a holder that is gone), releasing every lock at exit and a file's
// lock when its last buffer goes.
#include "files/lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "command/input.h"
#include "display/display.h"
#include "text/undo.h"

char *lname[NLOCKS] = {};
int numlocks = 0;

namespace {

// Appends src to a fixed field, cutting it to the field; false when cut.
template <std::size_t N>
bool addfield(std::array<char, N> &dst, std::string_view src) {
    const std::size_t used = std::strlen(dst.data());
    const std::size_t n = std::min(src.size(), N - 1 - used);
    std::memcpy(dst.data() + used, src.data(), n);
    dst[used + n] = '\0';
    return n == src.size();
}

int findlock(const char *fname) {
    for (int i = 0; i < numlocks; ++i)
        if (std::strcmp(lname[i], fname) == 0)
            return i;
    return -1;
}

// The two names lead to the same lock file: the same base name in the same
// directory, however the directory is spelt ("a.txt", "./a.txt", "/d/a.txt").
bool samelock(const char *a, const char *b) {
    if (std::strcmp(parse_name(a), parse_name(b)) != 0)
        return false;
    std::array<char, NFILEN> da{}, db{};
    parse_path(da, a);
    parse_path(db, b);
    std::array<char, PATH_MAX> ra{}, rb{};
    return ::realpath(da.data(), ra.data()) != nullptr && ::realpath(db.data(), rb.data()) != nullptr &&
           std::strcmp(ra.data(), rb.data()) == 0;
}

// This editor holds the lock of fname, under that name or another.
bool ourlock(const char *fname) {
    if (findlock(fname) >= 0)
        return true;
    for (int i = 0; i < numlocks; ++i)
        if (samelock(lname[i], fname))
            return true;
    return false;
}

}  // namespace

void lckerror(const char *text) {
    const int err = errno;
    std::array<char, NSTRING> msg{};
    setfield(msg, text);
    addfield(msg, " - ");
    const char *sys = err != 0 ? std::strerror(err) : nullptr;
    addfield(msg, sys != nullptr ? sys : "[can not get system error message]");
    mlwrite("%s", msg.data());
    update(TRUE);
}

int xlock(const char *fname) {
    const char *result = dolock(fname);
    if (result == nullptr)
        return TRUE;
    if (std::strncmp(result, "LOCK", 4) == 0) {
        lckerror(result);
        return ABORT;
    }
    // A holder that is gone cannot give the lock back: going on takes it.
    const bool gone = lockgone == TRUE;
    std::array<char, NSTRING> question{};
    setfield(question, "File in use by ");
    addfield(question, result);
    if (gone)
        addfield(question, " (no longer running)");
    addfield(question, ", overide?");
    if (mlyesno(question.data()) != TRUE)
        return ABORT;
    if (!gone)
        return FALSE;
    const char *taken = takelock(fname);
    if (taken == nullptr)
        return TRUE;
    // Someone else has taken it meanwhile, or it cannot be replaced: the
    // answer still holds, without the lock.
    if (std::strncmp(taken, "LOCK", 4) == 0)
        lckerror(taken);
    return FALSE;
}

int xunlock(const char *fname) {
    const char *result = undolock(fname);
    if (result == nullptr)
        return TRUE;
    lckerror(result);
    return FALSE;
}

int lockchk(const char *fname) {
    if (ourlock(fname))
        return TRUE;
    if (numlocks >= NLOCKS) {
        mlwrite("LOCK ERROR: Lock table full");
        return ABORT;
    }
    const int s = xlock(fname);
    if (s == ABORT)
        return ABORT;
    if (s == FALSE)
        return TRUE;   // another's lock, overridden: not ours to remove
    const std::size_t n = std::strlen(fname) + 1;
    char *copy = static_cast<char *>(room(n));
    if (copy == nullptr) {
        undolock(fname);
        mlwrite("Cannot lock, out of memory");
        return ABORT;
    }
    std::memcpy(copy, fname, n);
    lname[numlocks++] = copy;
    return TRUE;
}

int lockrel() {
    int status = TRUE;
    while (numlocks > 0) {
        char *name = lname[--numlocks];
        lname[numlocks] = nullptr;
        if (xunlock(name) != TRUE)
            status = FALSE;
        std::free(name);
    }
    return status;
}

int lockfree(const char *fname) {
    const int i = findlock(fname);
    if (i < 0)
        return TRUE;
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (std::strcmp(bp->filename.data(), fname) == 0)
            return TRUE;   // still edited in another buffer
    // No display update here: buffers are deleted from places where the
    // windows are being rebuilt. A lock file someone else removed already is
    // simply forgotten.
    errno = 0;
    const char *err = undolock(fname);
    if (err != nullptr && errno != ENOENT) {
        mlwrite("%s - %s", err, std::strerror(errno));
        return FALSE;
    }
    std::free(lname[i]);
    lname[i] = lname[--numlocks];
    lname[numlocks] = nullptr;
    return TRUE;
}

void lockforget() {
    while (numlocks > 0) {
        std::free(lname[--numlocks]);
        lname[numlocks] = nullptr;
    }
}
