// Insertion, deletion, tabs and indentation; modes, fences and odd commands.
#include "edit/random.h"

#include "command/bind.h"
#include "display/display.h"
#include "text/line.h"

// Display width of c at column col: a tab reaches the next stop, a control
// character or DEL takes two columns (^X), anything else one.
static int nextcol(int col, int c) {
    if (c == '\t' && tabsize > 0)
        return col + tabsize - col % tabsize;
    if (c < 0x20 || c == 0x7F)
        return col + 2;
    return col + 1;
}

int getccol(int bflg) {
    const Line *lp = curwp->dotline;
    int col = 0;
    for (int32_t i = 0; i < curwp->dotpos; ++i) {
        const int c = static_cast<unsigned char>(lp->text()[i]);
        if (bflg && c != ' ' && c != '\t')
            break;
        col = nextcol(col, c);
    }
    return col;
}

int getlinenum(Buffer *bp, Line *sline) {
    int n = 1;
    for (Line *lp = bp->header->next; lp != bp->header && lp != sline; lp = lp->next)
        ++n;
    return n;
}


int insbrace(int n, int c) { return linsert(n, c); }

int inspound() { return linsert(1, '#'); }

// Fence matching arrives with the modes and fences commands.
int fmatch(int) { return TRUE; }
