// The buffer list: creating, finding, clearing, switching and deleting
// buffers. Buffers stay in ascending byte order of their names.
#include "text/buffer.h"

#include <cstdlib>

#include "command/bind.h"
#include "command/input.h"
#include "display/display.h"
#include "files/file.h"
#include "text/line.h"
#include "text/undo.h"

Buffer *blistp = nullptr;
Buffer *slistp = nullptr;
Buffer *ulistp = nullptr;
int32_t access_time = 0;

Buffer *bfind(const char *name, int cflag, int bflag) {
    for (Buffer *bp = bheadp; bp != nullptr; bp = bp->next)
        if (std::strcmp(bp->name.data(), name) == 0)
            return bp;
    if (!cflag)
        return nullptr;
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
    setfield(bp->name, name);
    // Insert in name order, after every buffer whose name is <= name.
    const char *key = bp->name.data();
    if (bheadp == nullptr || std::strcmp(bheadp->name.data(), key) > 0) {
        bp->next = bheadp;
        bheadp = bp;
    } else {
        Buffer *sb = bheadp;
        while (sb->next != nullptr && std::strcmp(sb->next->name.data(), key) <= 0)
            sb = sb->next;
        bp->next = sb->next;
        sb->next = bp;
    }
    return bp;
}

int bclear(Buffer *bp) {
    if ((bp->flags & (BUF_CHANGED | BUF_INVISIBLE)) == BUF_CHANGED) {
        const int s = mlyesno("Discard changes");
        if (s != TRUE)
            return s;
    }
    bp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    while (bp->header->next != bp->header)
        lfree(bp->header->next);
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
    std::free(bp->header);
    if (bheadp == bp) {
        bheadp = bp->next;
    } else {
        Buffer *sb = bheadp;
        while (sb->next != bp)
            sb = sb->next;
        sb->next = bp->next;
    }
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

static void take_positions(Window *wp, const Window *from) {
    wp->dotline = from->dotline;
    wp->dotpos = from->dotpos;
    wp->marklines = from->marklines;
    wp->markpos = from->markpos;
    wp->firstcol = from->firstcol;
}

int swbuffer(Buffer *bp) {
    execkey(&exbhook, FALSE, 1);
    if (--curbp->windows == 0)
        save_positions(curbp, curwp);
    ++access_time;
    curbp = bp;
    bp->lastaccess = access_time;
    if (bp->active != 1) {
        readin(bp->filename.data(), (bp->modes & MODE_VIEW) == 0);
        bp->dotline = bp->header->next;
        bp->dotpos = 0;
        bp->active = 1;
    }
    curwp->buffer = bp;
    curwp->topline = bp->header;
    curwp->flags |= WIN_FORCE | WIN_HARD | WIN_MODE;
    if (bp->windows++ == 0) {
        curwp->dotline = bp->dotline;
        curwp->dotpos = bp->dotpos;
        curwp->marklines = bp->marklines;
        curwp->markpos = bp->markpos;
        curwp->firstcol = bp->firstcol;
    } else {
        for (Screen *sp = first_screen; sp != nullptr; sp = sp->next)
            for (Window *wp = sp->windows; wp != nullptr; wp = wp->next)
                if (wp != curwp && wp->buffer == bp) {
                    take_positions(curwp, wp);
                    break;
                }
    }
    execkey(&bufhook, FALSE, 1);
    return TRUE;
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
