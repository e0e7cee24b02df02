// Cursor motion and marks.
#include "edit/basic.h"

#include "command/main.h"

int backchar(int f, int n) {
    if (n < 0)
        return forwchar(f, -n);
    while (n-- > 0) {
        if (curwp->dotpos == 0) {
            Line *lp = curwp->dotline->prev;
            if (lp == curbp->header)
                return FALSE;
            curwp->dotline = lp;
            curwp->dotpos = lp->length;
            curwp->flags |= WIN_MOVE;
        } else {
            --curwp->dotpos;
        }
    }
    return TRUE;
}

int forwchar(int f, int n) {
    if (n < 0)
        return backchar(f, -n);
    while (n-- > 0) {
        Line *lp = curwp->dotline;
        if (curwp->dotpos == lp->length) {
            if (lp == curbp->header)
                return FALSE;
            curwp->dotline = lp->next;
            curwp->dotpos = 0;
            curwp->flags |= WIN_MOVE;
        } else {
            ++curwp->dotpos;
        }
    }
    return TRUE;
}

// Moves n lines down (up when negative), to offset 0; stops at the ends.
static int movelines(int n) {
    Line *lp = curwp->dotline;
    while (n > 0 && lp != curbp->header) {
        lp = lp->next;
        --n;
    }
    while (n < 0 && lp->prev != curbp->header) {
        lp = lp->prev;
        ++n;
    }
    curwp->dotline = lp;
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    return n == 0 ? TRUE : FALSE;
}

int forwline(int, int n) {
    thisflag |= CMD_LINEMOVE;
    return movelines(n);
}

int backline(int, int n) {
    thisflag |= CMD_LINEMOVE;
    return movelines(-n);
}

int gotoline(int f, int n) {
    if (!f || n < 1)
        return FALSE;
    curwp->dotline = curbp->header->next;
    curwp->dotpos = 0;
    curwp->flags |= WIN_MOVE;
    return movelines(n - 1);
}
