// Directory scanning: the full names of a directory's entries, one at a time.
// The returned text lives in `rbuf`, which holds the directory part followed
// by the current entry's name.
#include "terminal/dirs.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

DIR *dirptr = nullptr;                // the open scan, nullptr when idle
std::array<char, NFILEN> rbuf{};      // directory part + entry name
std::size_t dirlen = 0;               // length of the directory part in rbuf

}  // namespace

void dirclose() {
    if (dirptr != nullptr)
        closedir(dirptr);
    dirptr = nullptr;
}

const char *getffile(const char *name) {
    dirclose();
    const std::size_t len = std::strlen(name);
    if (len >= NFILEN)
        return nullptr;
    const char *slash = std::strrchr(name, '/');
    dirlen = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    std::memmove(rbuf.data(), name, dirlen);   // name may be an earlier result
    rbuf[dirlen] = '\0';
    dirptr = opendir(dirlen == 0 ? "./" : rbuf.data());
    if (dirptr == nullptr)
        return nullptr;
    return getnfile();
}

const char *getnfile() {
    if (dirptr == nullptr)
        return nullptr;
    for (;;) {
        const dirent *dp = readdir(dirptr);
        if (dp == nullptr) {
            dirclose();
            return nullptr;
        }
        const std::size_t n = std::strlen(dp->d_name);
        // Room for the name, a "/" for a directory and the terminator.
        if (dirlen + n + 2 > NFILEN)
            continue;
        std::memcpy(rbuf.data() + dirlen, dp->d_name, n + 1);
        struct stat st;
        if (stat(rbuf.data(), &st) != 0)
            continue;
        // Only file types with one of the two high type bits set are listed:
        // this drops character devices and pipes.
        if ((st.st_mode & (S_IFREG | S_IFDIR)) == 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            rbuf[dirlen + n] = '/';
            rbuf[dirlen + n + 1] = '\0';
        }
        return rbuf.data();
    }
}
