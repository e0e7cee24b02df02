// The file commands.
#include "files/file.h"

#include "command/bind.h"
#include "text/buffer.h"

// The buffer name is the last component of the file name.
void makename(std::array<char, NBUFN> &bname, const char *fname) {
    const char *base = std::strrchr(fname, '/');
    setfield(bname, base != nullptr ? base + 1 : fname);
}

// A taken name gets a digit at its end, counting up until it is free.
void unqname(std::array<char, NBUFN> &name) {
    while (bfind(name.data(), FALSE, 0) != nullptr) {
        std::size_t n = std::strlen(name.data());
        if (n == 0 || n >= NBUFN - 1) {
            if (n == 0) {
                name[0] = '0';
                name[1] = '\0';
                continue;
            }
            --n;
        }
        char &last = name[n - 1];
        if (last >= '0' && last <= '8') {
            ++last;
        } else {
            name[n] = '0';
            name[n + 1] = '\0';
        }
    }
}

int readin(const char *, int) { return notavail(FALSE, 1); }

// Emergency saving arrives with the file commands; until then nothing is
// written and every changed buffer counts as unsaved.
int emergency_save() {
    int unsaved = 0;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if ((bp->flags & BUF_CHANGED) && bp->header->next != bp->header)
            ++unsaved;
    return unsaved;
}
