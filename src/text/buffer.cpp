// The buffer list: creating, finding, clearing, switching, renaming, listing
// and deleting buffers, and the buffer commands. Buffers stay in ascending
// byte order of their names, except that "name-buffer" leaves a renamed
// buffer where it was.
#include "text/buffer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "files/file.h"
#include "files/lock.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/utf8.h"

Buffer *blistp = nullptr;
Buffer *slistp = nullptr;
Buffer *ulistp = nullptr;
int32_t access_time = 0;

namespace {

// During a batch of file names (see filebatch_begin) buffers are found by
// name through the batch's index and placed through its ordered array.
bool batchfind(const char *name, Buffer **found);
bool batchplace(Buffer *bp);

}  // namespace

Buffer *bfind(const char *name, int cflag, int bflag) {
    // The name as a buffer holds it, so that finding and creating agree.
    std::array<char, NBUFN> key{};
    setfield(key, name);
    Buffer *found = nullptr;
    if (!batchfind(key.data(), &found))
        for (Buffer *bp = bheadp; bp != nullptr && found == nullptr; bp = bp->next)
            if (std::strcmp(bp->name.data(), key.data()) == 0)
                found = bp;
    if (found != nullptr || !cflag)
        return found;
    auto *bp = static_cast<Buffer *>(room(sizeof(Buffer)));
    if (bp == nullptr)
        return nullptr;
    Line *lp = lalloc(0);
    if (lp == nullptr) {
        std::free(bp);
        return nullptr;
    }
    std::memset(static_cast<void *>(bp), 0, sizeof(Buffer));
    bp->header = lp;
    bp->dotline = lp;
    bp->active = 1;
    bp->flags = static_cast<uint8_t>(bflag);
    bp->modes = gmode;
    bp->argcount = -1;
    bp->lastaccess = access_time;
    bp->name = key;
    // Insert in name order, after every buffer whose name is <= name.
    if (batchplace(bp)) {
        // placed through the batch's ordered array
    } else if (bheadp == nullptr || std::strcmp(bheadp->name.data(), key.data()) > 0) {
        bp->next = bheadp;
        bheadp = bp;
    } else {
        Buffer *sb = bheadp;
        while (sb->next != nullptr && std::strcmp(sb->next->name.data(), key.data()) <= 0)
            sb = sb->next;
        bp->next = sb->next;
        sb->next = bp;
    }
    return bp;
}

// Frees a chain of lines hidden by narrowing. The chain is not part of the
// circular list and no window points into it, so its lines are released
// directly.
static void free_chain(Line *lp) {
    while (lp != nullptr) {
        Line *next = lp->next;
        lrelease(lp);
        lp = next;
    }
}

int bclear(Buffer *bp) {
    if ((bp->flags & (BUF_CHANGED | BUF_INVISIBLE)) == BUF_CHANGED) {
        const int s = mlyesno("Discard changes");
        if (s != TRUE)
            return s;
    }
    bp->flags &= static_cast<uint8_t>(~(BUF_CHANGED | BUF_NARROWED));
    while (bp->header->next != bp->header)
        lfree(bp->header->next);
    free_chain(bp->narrowtop);
    free_chain(bp->narrowbottom);
    bp->narrowtop = bp->narrowbottom = nullptr;
    bp->dotline = bp->header;
    bp->dotpos = 0;
    bp->marklines.fill(nullptr);
    bp->markpos.fill(0);
    bp->firstcol = 0;
    undo_zot(bp);
    return TRUE;
}

int zotbuf(Buffer *bp) {
    if (bp->windows != 0) {
        mlwrite("Buffer is being displayed");
        return FALSE;
    }
    if (bp->execs != 0) {
        mlwrite("%%Can not kill an executing buffer");
        return FALSE;
    }
    while (bp->arglist != nullptr) {
        ArgName *ap = bp->arglist;
        bp->arglist = ap->next;
        std::free(ap);
    }
    unbind_buf(bp);
    undo_zot(bp);
    const int s = bclear(bp);
    if (s != TRUE)
        return s;
    lrelease(bp->header);
    if (bheadp == bp) {
        bheadp = bp->next;
    } else {
        Buffer *sb = bheadp;
        while (sb->next != bp)
            sb = sb->next;
        sb->next = bp->next;
    }
    // The list buffers may be deleted like any other; their users find them
    // again by name.
    for (Buffer **list : {&blistp, &slistp, &ulistp})
        if (*list == bp)
            *list = nullptr;
    // The last buffer of a locked file gives its lock up.
    lockfree(bp->filename.data());
    filebatch_end();   // the index must not keep the freed buffer
    std::free(bp);
    return TRUE;
}

// Window and buffer positions: the point, the marks and the horizontal scroll.
static void save_positions(Buffer *bp, const Window *wp) {
    bp->dotline = wp->dotline;
    bp->dotpos = wp->dotpos;
    bp->marklines = wp->marklines;
    bp->markpos = wp->markpos;
    bp->firstcol = wp->firstcol;
}

static void take_saved(Window *wp, const Buffer *bp) {
    wp->dotline = bp->dotline;
    wp->dotpos = bp->dotpos;
    wp->marklines = bp->marklines;
    wp->markpos = bp->markpos;
    wp->firstcol = bp->firstcol;
}

static void take_positions(Window *wp, const Window *from) {
    wp->dotline = from->dotline;
    wp->dotpos = from->dotpos;
    wp->marklines = from->marklines;
    wp->markpos = from->markpos;
    wp->firstcol = from->firstcol;
}

int swbuffer(Buffer *bp) {
    // The hook may run any command, but not delete the buffer to be shown.
    ++bp->execs;
    execkey(&exbhook, FALSE, 1);
    --bp->execs;
    // A window "switched" to the buffer it already shows keeps its own point.
    const bool stays = curwp->buffer == bp;
    if (--curbp->windows == 0)
        save_positions(curbp, curwp);
    ++access_time;
    curbp = bp;
    bp->lastaccess = access_time;
    curwp->buffer = bp;
    curwp->topline = bp->header;
    curwp->flags |= WIN_FORCE | WIN_HARD | WIN_MODE;
    if (bp->windows++ == 0) {
        take_saved(curwp, bp);
    } else if (!stays) {
        // A later screen's window overrides an earlier one's.
        for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
            for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
                if (wp != curwp && wp->buffer == bp) {
                    take_positions(curwp, wp);
                    break;
                }
    }
    // The file is read once the window shows the buffer, so that the read
    // hook edits the buffer read and not the one the window showed before.
    if (bp->active != 1) {
        // The file is read into curbp, which may rename or rewrite its
        // file name meanwhile: read from a copy.
        std::array<char, NFILEN> fname = bp->filename;
        readin(fname.data(), (bp->modes & MODE_VIEW) == 0);
        bp->dotline = bp->header->next;
        bp->dotpos = 0;
        bp->active = 1;
    }
    execkey(&bufhook, FALSE, 1);
    return TRUE;
}

// ---- Finding a file's buffer ----

namespace {

// The absolute path of a file that need not exist: its directory resolved,
// then its last component. False when even the directory cannot be.
bool resolved(const char *fname, std::array<char, PATH_MAX> &out) {
    if (::realpath(fname, out.data()) != nullptr)
        return true;
    const char *slash = std::strrchr(fname, '/');
    std::array<char, NFILEN> dir{};
    if (slash == nullptr)
        setfield(dir, ".");
    else if (slash == fname)
        setfield(dir, "/");
    else
        setfield(dir, std::string_view(fname, static_cast<std::size_t>(slash - fname)));
    const char *base = slash != nullptr ? slash + 1 : fname;
    std::array<char, PATH_MAX> real{};
    if (::realpath(dir.data(), real.data()) == nullptr)
        return false;
    const std::size_t n = std::strlen(real.data());
    const std::size_t b = std::strlen(base);
    const bool root = n == 1;
    if (n + b + 2 > out.size())
        return false;
    std::memcpy(out.data(), real.data(), n);
    std::size_t o = n;
    if (!root)
        out[o++] = '/';
    std::memcpy(out.data() + o, base, b + 1);
    return true;
}

}  // namespace

int samefile(const char *a, const char *b) {
    if (std::strcmp(a, b) == 0)
        return TRUE;
    struct stat sa{}, sb{};
    const bool ea = ::stat(a, &sa) == 0;
    const bool eb = ::stat(b, &sb) == 0;
    if (ea || eb)
        return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? TRUE : FALSE;
    std::array<char, PATH_MAX> ra{}, rb{};
    return resolved(a, ra) && resolved(b, rb) && std::strcmp(ra.data(), rb.data()) == 0 ? TRUE
                                                                                        : FALSE;
}

// ---- The file index of a batch ----
//
// While the names of one command line are looked up, each buffer's file is
// found through a table keyed by what samefile compares (the device and
// inode of a file that exists, else the resolved name, else the name as
// given), so that n names cost n lookups instead of n * n comparisons. The
// files are taken as unchanged for the length of the batch; nothing else
// runs during it, and deleting a buffer ends it. Each hit is confirmed with
// samefile, so a collision of keys gives no wrong answer; without memory for
// the table the lookups scan the list as outside a batch.

namespace {

struct FileKey {
    uint64_t key;   // 0: a free slot
    Buffer *bp;
};

FileKey *fkeys = nullptr;
std::size_t fcap = 0;     // slots, a power of two
std::size_t fcount = 0;   // slots in use
bool fbatch = false;      // a batch is on
bool fscan = false;       // the table could not grow: scan instead
// Every buffer in list order, while the list is in byte order of the names
// (a renamed buffer can leave it otherwise; then there is no array).
Buffer **forder = nullptr;
std::size_t fordn = 0;
std::size_t fordcap = 0;

// The key of a buffer name: another family than the keys of files.
constexpr uint64_t NAMETAG = 4;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t namekey(uint64_t tag, const char *s) {
    uint64_t h = 14695981039346656037ULL ^ tag;
    for (; *s != '\0'; ++s)
        h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ULL;
    return h;
}

// The key of the file fname names, never 0.
uint64_t filekey(const char *fname) {
    struct stat st{};
    uint64_t h;
    std::array<char, PATH_MAX> real{};
    if (::stat(fname, &st) == 0)
        h = mix(mix(1, static_cast<uint64_t>(st.st_dev)), static_cast<uint64_t>(st.st_ino));
    else if (resolved(fname, real))
        h = namekey(2, real.data());
    else
        h = namekey(3, fname);
    return h == 0 ? 1 : h;
}

void fput(uint64_t key, Buffer *bp) {
    std::size_t i = key & (fcap - 1);
    while (fkeys[i].key != 0)
        i = (i + 1) & (fcap - 1);
    fkeys[i] = FileKey{key, bp};
    ++fcount;
}

// Room for one more key, the table kept at most half full. False when
// memory ran out (the batch then scans).
bool froom() {
    if (fscan)
        return false;
    if ((fcount + 1) * 2 <= fcap)
        return true;
    const std::size_t cap = fcap == 0 ? 1024 : fcap * 2;
    auto *nk = static_cast<FileKey *>(room(cap * sizeof(FileKey)));
    if (nk == nullptr) {
        fscan = true;
        return false;
    }
    std::memset(static_cast<void *>(nk), 0, cap * sizeof(FileKey));
    FileKey *old = fkeys;
    const std::size_t oldcap = fcap;
    fkeys = nk;
    fcap = cap;
    fcount = 0;
    for (std::size_t i = 0; i < oldcap; ++i)
        if (old[i].key != 0)
            fput(old[i].key, old[i].bp);
    std::free(old);
    return true;
}

bool holds(const Buffer *bp, const Buffer *except) {
    return bp != except && (bp->flags & BUF_INVISIBLE) == 0 && bp->filename[0] != '\0';
}

// The buffer the list shows first of a and b (either may be null).
Buffer *earlier(Buffer *a, Buffer *b) {
    if (a == nullptr || b == nullptr)
        return a != nullptr ? a : b;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (bp == a || bp == b)
            return bp;
    return a;
}

// bholding through the table: the buffers under fname's key that hold the
// file, the one named fname byte for byte first, else the first in list
// order, as the scan would answer.
Buffer *fsearch(const char *fname, const Buffer *except) {
    const uint64_t key = filekey(fname);
    Buffer *exact = nullptr;
    Buffer *same = nullptr;
    for (std::size_t i = key & (fcap - 1); fkeys[i].key != 0; i = (i + 1) & (fcap - 1)) {
        Buffer *bp = fkeys[i].bp;
        if (fkeys[i].key != key || !holds(bp, except))
            continue;
        if (std::strcmp(bp->filename.data(), fname) == 0)
            exact = earlier(exact, bp);
        else if (samefile(bp->filename.data(), fname))
            same = earlier(same, bp);
    }
    return exact != nullptr ? exact : same;
}

Buffer *fscanlist(const char *fname, const Buffer *except) {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (holds(bp, except) && std::strcmp(bp->filename.data(), fname) == 0)
            return bp;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (holds(bp, except) && samefile(bp->filename.data(), fname))
            return bp;
    return nullptr;
}

void dropforder() {
    std::free(forder);
    forder = nullptr;
    fordn = fordcap = 0;
}

// Room in the ordered array for one more buffer; false (and no array any
// more) when memory ran out.
bool orderroom() {
    if (fordn < fordcap)
        return true;
    const std::size_t cap = fordcap == 0 ? 1024 : fordcap * 2;
    auto *no = static_cast<Buffer **>(reroom(forder, cap * sizeof(Buffer *)));
    if (no == nullptr) {
        dropforder();
        return false;
    }
    forder = no;
    fordcap = cap;
    return true;
}

// The ordered array of the list as it is; none when the list is not in
// byte order or memory ran out.
void buildforder() {
    dropforder();
    const Buffer *prev = nullptr;
    for (Buffer *bp = bheadp; bp != nullptr; prev = bp, bp = bp->next) {
        if ((prev != nullptr && std::strcmp(prev->name.data(), bp->name.data()) > 0) ||
            !orderroom()) {
            dropforder();
            return;
        }
        forder[fordn++] = bp;
    }
}

void notename(Buffer *bp) {
    if (fbatch && froom())
        fput(namekey(NAMETAG, bp->name.data()), bp);
}

bool batchfind(const char *name, Buffer **found) {
    *found = nullptr;
    if (!fbatch || fscan || fcap == 0)
        return false;
    const uint64_t key = namekey(NAMETAG, name);
    for (std::size_t i = key & (fcap - 1); fkeys[i].key != 0; i = (i + 1) & (fcap - 1))
        if (fkeys[i].key == key && std::strcmp(fkeys[i].bp->name.data(), name) == 0) {
            *found = fkeys[i].bp;
            break;
        }
    return true;
}

// Links the new buffer bp in where the walk of bfind would: after every
// buffer whose name is <= its name. False when there is no ordered array.
bool batchplace(Buffer *bp) {
    if (!fbatch || forder == nullptr || !orderroom()) {
        notename(bp);
        return false;
    }
    Buffer **pos = std::upper_bound(
        forder, forder + fordn, bp, [](const Buffer *a, const Buffer *b) {
            return std::strcmp(a->name.data(), b->name.data()) < 0;
        });
    const std::size_t at = static_cast<std::size_t>(pos - forder);
    if (at == 0) {
        bp->next = bheadp;
        bheadp = bp;
    } else {
        bp->next = forder[at - 1]->next;
        forder[at - 1]->next = bp;
    }
    std::memmove(forder + at + 1, forder + at, (fordn - at) * sizeof(Buffer *));
    forder[at] = bp;
    ++fordn;
    notename(bp);
    return true;
}

}  // namespace

void filebatch_begin() {
    if (fbatch)
        return;
    fbatch = true;
    fscan = false;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        notename(bp);
        filebatch_add(bp);
    }
    buildforder();
}

void filebatch_add(Buffer *bp) {
    if (fbatch && holds(bp, nullptr) && froom())
        fput(filekey(bp->filename.data()), bp);
}

void filebatch_end() {
    std::free(fkeys);
    fkeys = nullptr;
    fcap = fcount = 0;
    fbatch = fscan = false;
    dropforder();
}

Buffer *bholding(const char *fname, const Buffer *except) {
    if (fbatch && !fscan && fcap > 0)
        return fsearch(fname, except);
    return fscanlist(fname, except);
}

Buffer *bfindfile(const char *fname) { return bholding(fname, nullptr); }

Buffer *getdefb() {
    if (curbp == nullptr)
        return nullptr;
    Buffer *bp = curbp->next;
    for (;;) {
        if (bp == nullptr)
            bp = bheadp;
        if (bp == curbp)
            return nullptr;
        if ((bp->flags & BUF_INVISIBLE) == 0)
            return bp;
        bp = bp->next;
    }
}

int anycb() {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if ((bp->flags & (BUF_CHANGED | BUF_INVISIBLE)) == BUF_CHANGED)
            return TRUE;
    return FALSE;
}

Buffer *getoldb() {
    Buffer *old = nullptr;
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (bp->lastaccess > 0 && (old == nullptr || bp->lastaccess < old->lastaccess))
            old = bp;
    return old;
}

// ---- The buffer list ----

int flong_asc(char *buf, int width, long long n) {
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && nd < 20);
    int o = 0;
    for (; o < width - nd; ++o)
        buf[o] = ' ';
    while (nd > 0)
        buf[o++] = digits[--nd];
    buf[o] = '\0';
    return o;
}

namespace {

// One line of the listing; long enough for every field at its widest.
struct ListLine {
    std::array<char, NFILEN + NBUFN + 160> text{};
    int len = 0;

    void add(char c) {
        if (len < static_cast<int>(text.size()) - 1)
            text[static_cast<std::size_t>(len++)] = c;
    }
    void add(const char *s) {
        while (*s != '\0')
            add(*s++);
    }
    // Pads to a display column: in UTF-8 mode a name's bytes are not its
    // columns.
    void pad_to(int col) {
        int at = utf8mode ? u8cols(text.data(), len) : len;
        for (; at < col; ++at)
            add(' ');
    }
    void number(int width, long long n) {
        char num[24];
        flong_asc(num, width, n < 0 ? 0 : n);
        add(num);
    }
    void modes(uint32_t bits) {
        for (int i = 0; i < NUMMODES; ++i)
            add((bits & (1u << i)) ? modecode[static_cast<std::size_t>(i)] : '.');
    }
    std::string_view view() const { return {text.data(), static_cast<std::size_t>(len)}; }
};

long long buffer_size(const Buffer *bp) {
    long long size = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next)
        size += lp->length + 1;
    return size;
}

int list_buffer(Buffer *list, const Buffer *bp) {
    ListLine l;
    l.add(bp->active == 1 ? '@' : ' ');
    l.add((bp->flags & BUF_CHANGED) ? '*' : ' ');
    l.add((bp->flags & BUF_TRUNCATED) ? '#' : ' ');
    l.add((bp->flags & BUF_NARROWED) ? '<' : ' ');
    l.add(' ');
    l.modes(bp->modes);
    l.add(' ');
    l.number(7, buffer_size(bp));
    l.add(' ');
    l.add(bp->name.data());
    l.add(' ');
    if (bp->filename[0] != '\0') {
        l.pad_to(41);
        l.add(bp->filename.data());
    }
    if (dispundo) {
        l.pad_to(50);
        l.number(5, bp->lastaccess);
        l.number(7, bp->undocount);
    }
    return addline(list, l.view());
}

}  // namespace

int makelist(int iflag) {
    if (blistp == nullptr && (blistp = bfind("[Buffers]", TRUE, BUF_INVISIBLE)) == nullptr)
        return FALSE;
    Buffer *list = blistp;
    list->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    const int s = bclear(list);
    if (s != TRUE)
        return s;
    list->filename[0] = '\0';
    if (addline(list, "ACTN   Modes        Size Buffer          File") != TRUE ||
        addline(list, "---- ----------- ------- --------------- ----") != TRUE)
        return FALSE;
    ListLine global;
    global.add("     ");
    global.modes(gmode);
    global.add("         Global Modes");
    if (addline(list, global.view()) != TRUE)
        return FALSE;
    for (const Buffer *bp = bheadp; bp != nullptr; bp = bp->next) {
        if ((bp->flags & BUF_INVISIBLE) && iflag != TRUE)
            continue;
        if (list_buffer(list, bp) != TRUE)
            return FALSE;
    }
    return TRUE;
}

// ---- The buffer commands ----

namespace {

// The name offered by the buffer prompts.
const char *default_name() {
    const Buffer *bp = getdefb();
    return bp != nullptr ? bp->name.data() : mainbuf;
}

}  // namespace

int usebuffer(int f, int) {
    Buffer *bp = getcbuf("Use buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    if (f)
        bp->flags |= BUF_INVISIBLE;
    return swbuffer(bp);
}

int nextbuffer(int, int n) {
    if (n <= 0)
        return FALSE;
    while (n-- > 0) {
        Buffer *bp = getdefb();
        if (bp == nullptr)
            return FALSE;
        const int s = swbuffer(bp);
        if (s != TRUE)
            return s;
    }
    return TRUE;
}

int killbuffer(int, int) {
    Buffer *bp = getcbuf("Kill buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    return zotbuf(bp);
}

int popbuffer(int f, int) {
    Buffer *bp = getcbuf("Pop buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    if (f)
        bp->flags |= BUF_INVISIBLE;
    return pop(bp);
}

int namebuffer(int, int) {
    std::array<char, NBUFN> name{};
    for (;;) {
        if (mlreply("Change buffer name to: ", name.data(), NBUFN) != TRUE || name[0] == '\0')
            return FALSE;
        const Buffer *other = bfind(name.data(), FALSE, 0);
        if (other == nullptr || other == curbp)
            break;
    }
    curbp->name = name;
    upmode();
    mlerase();
    return TRUE;
}

int unmark(int, int) {
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    upmode();
    return TRUE;
}

int listbuffers(int f, int) {
    const int s = makelist(f);
    if (s != TRUE)
        return s;
    return wpopup(blistp);
}
