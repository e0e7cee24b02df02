// Inserting pasted text, which bypasses everything typing does.
#include "edit/paste.h"

#include "command/main.h"
#include "edit/abbrev.h"
#include "terminal/term.h"
#include "text/line.h"
#include "text/undo.h"

int paste_insert() {
    const int first = pastefirst;
    pastefirst = FALSE;
    lastflag = 0;
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    if (first)
        undo_insert(UNDO_CMND, 0);
    ab_pos = 0;   // the word being typed ends where the paste begins
    ab_word[0] = '\0';
    static bool after_cr = false;   // a CR LF pair split across two pieces
    if (first)
        after_cr = false;
    for (int i = 0; i < pastelen; ++i) {
        const auto c = static_cast<unsigned char>(pastebuf[static_cast<std::size_t>(i)]);
        int status;
        if (c == '\n' && after_cr)
            status = TRUE;
        else if (c == '\r' || c == '\n')
            status = lnewline();
        else
            status = linsert(1, c);
        after_cr = c == '\r';
        if (status != TRUE)
            return FALSE;
    }
    return TRUE;
}
