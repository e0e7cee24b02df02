// Abbreviations. The table is one list sorted by name; an entry and its
// expansion are one allocation. The word being typed is collected by the
// self-insert path and expanded there when a non-word character follows.
#include "edit/abbrev.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "command/bind.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/window.h"
#include "edit/random.h"
#include "edit/word.h"
#include "terminal/term.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

// Keeps a table that maps short names to longer texts and swaps a just-typed name for its text at
// the point. Typed characters gather in ab_word through ab_save, and ab_expand looks that word up,
// checks it against the buffer, deletes it and inserts the replacement. Every definition, whether
// prompted for or read from a buffer, goes through ab_insert, which keeps the order that ab_lookup
// relies on to stop early. Listing and saving walk the same table, and ins_abbrevs writes the line
// pairs that def_abbrevs reads.
Abbrev *ab_head = nullptr;
std::array<char, NABWORD + 1> ab_word{};
int ab_pos = 0;
int ab_bell = FALSE;
int ab_cap = FALSE;
int ab_quick = FALSE;

void ab_init() {
    ab_clean();
    ab_bell = ab_cap = ab_quick = FALSE;
    ab_pos = 0;
    ab_word[0] = '\0';
}

void ab_save(int c) {
    if (curbp == nullptr || (curbp->modes & MODE_ABBREV) == 0)
        return;
    // With the array full, the last 126 characters move down one place and the new one goes in at
    // index 126, so the terminator still fits at index 127.
    if (ab_pos >= NABWORD) {
        std::memmove(ab_word.data(), ab_word.data() + 1, NABWORD - 1);
        ab_pos = NABWORD - 1;
    }
    ab_word[ab_pos++] = static_cast<char>(c);
    ab_word[ab_pos] = '\0';
}

const char *ab_lookup(const char *name) {
    for (const Abbrev *ap = ab_head; ap != nullptr; ap = ap->next) {
        const int order = std::strcmp(ap->name.data(), name);
        if (order == 0)
            return ap->expansion;
        // Names ascend, so the first greater one proves a miss: looking up "cat" among "ant" and
        // "dog" stops at "dog".
        if (order > 0)
            break;
    }
    return nullptr;
}

int ab_pending() {
    return ab_pos > 0 && ab_lookup(ab_word.data()) != nullptr ? TRUE : FALSE;
}

namespace {

// The word must still be the text just before the point: after a motion
// made without the command loop (a macro, another buffer) it may not be,
// and then nothing is deleted.
bool word_before_point(int len) {
    const Line *lp = curwp->dotline;
    // Keeps the comparison below from starting before the line's text; a word of 5 characters
    // cannot end at offset 3.
    if (curwp->dotpos < len)
        return false;
    return std::memcmp(lp->text() + curwp->dotpos - len, ab_word.data(),
                       static_cast<std::size_t>(len)) == 0;
}

void empty_word() {
    ab_pos = 0;
    ab_word[0] = '\0';
}

// Inserts the expansion as if typed, wrapping before a space past the
// fill column in "WRAP" buffers.
int insert_expansion(const char *text) {
    for (const char *p = text; *p != '\0'; ++p) {
        // The column is tested before the space goes in, so a word that ends exactly at fillcol
        // stays on its line; with fillcol 72, the hook runs from column 73 on.
        if (*p == ' ' && (curwp->buffer->modes & MODE_WRAP) && fillcol > 0 &&
            getccol(FALSE) > fillcol)
            execkey(&wraphook, FALSE, 1);
        // The cast keeps bytes above 127 positive; a UTF-8 byte such as 0xC3 could otherwise
        // arrive as -61 where char is signed.
        if (linsert(1, static_cast<unsigned char>(*p)) != TRUE)
            return FALSE;
    }
    return TRUE;
}

}  // namespace

int ab_expand() {
    if (curbp == nullptr || (curbp->modes & MODE_ABBREV) == 0 || (curbp->modes & MODE_VIEW))
        return FALSE;
    const char *expansion = ab_pos > 0 ? ab_lookup(ab_word.data()) : nullptr;
    int status = FALSE;
    // The order matters: the text is compared before anything is deleted, and the expansion goes
    // in only after the deletion succeeded. The negative count deletes backwards from the point.
    if (expansion != nullptr && word_before_point(ab_pos) &&
        ldelete(-static_cast<long>(ab_pos), FALSE) == TRUE) {
        empty_word();   // the expansion's own characters are not a new word
        status = insert_expansion(expansion);
        if (ab_bell)
            term.beep();
    }
    empty_word();
    return status;
}

int ab_delete(const char *name) {
    // link addresses the pointer that leads to the entry, so unlinking the first entry needs no
    // special case.
    for (Abbrev **link = &ab_head; *link != nullptr; link = &(*link)->next) {
        Abbrev *ap = *link;
        if (std::strcmp(ap->name.data(), name) == 0) {
            *link = ap->next;
            std::free(ap);
            return TRUE;
        }
    }
    return FALSE;
}

int ab_clean() {
    while (ab_head != nullptr) {
        Abbrev *ap = ab_head;
        // The head moves on before the entry is freed, since next lies inside the freed memory.
        ab_head = ap->next;
        std::free(ap);
    }
    return TRUE;
}

int ab_insert(const char *name, const char *expansion) {
    std::array<char, NABNAME + 1> key{};
    setfield(key, name);
    if (key[0] == '\0')
        return FALSE;   // an empty word is never expanded
    // Dropping the old entry first keeps each name in the table once, so a redefinition replaces
    // instead of adding a duplicate.
    ab_delete(key.data());
    const std::size_t n = std::strlen(expansion);
    // One block holds the struct, the text and its terminator: for "the" that is sizeof(Abbrev) +
    // 4 bytes. A single free therefore releases both, and expansion must never be freed by itself.
    auto *ap = static_cast<Abbrev *>(room(sizeof(Abbrev) + n + 1));
    if (ap == nullptr) {
        mlwrite("%%Out of memory");
        return FALSE;
    }
    ap->name = key;
    ap->expansion = reinterpret_cast<char *>(ap + 1);
    std::memcpy(ap->expansion, expansion, n + 1);
    Abbrev **link = &ab_head;
    // Stops at the first name not below the key, or at the end of the list, and links the entry in
    // there; this keeps the ascending order.
    while (*link != nullptr && std::strcmp((*link)->name.data(), key.data()) < 0)
        link = &(*link)->next;
    ap->next = *link;
    *link = ap;
    return TRUE;
}

// ---- Commands ----

int add_abbrev(int f, int n) {
    std::array<char, NABNAME + 1> name{};
    int status = mlreply("Abbreviation to set: ", name.data(), static_cast<int>(name.size()));
    if (status != TRUE)
        return status;
    std::array<char, NSTRING> value{};
    // A numeric argument becomes the expansion itself, as decimal text: with 42 the name expands
    // to "42" and no value is asked for.
    if (f) {
        const int w = std::snprintf(value.data(), value.size(), "%d", n);
        if (w < 0 || static_cast<std::size_t>(w) >= value.size())
            return FALSE;
    } else {
        status = mlreply("Value: ", value.data(), static_cast<int>(value.size()));
        // Only an abort cancels here; an empty reply is accepted, unlike for the name above.
        if (status == ABORT)
            return ABORT;
    }
    return ab_insert(name.data(), value.data());
}

int del_abbrev(int, int) {
    std::array<char, NABNAME + 1> name{};
    const int status = mlreply("Abbreviation to delete: ", name.data(), static_cast<int>(name.size()));
    if (status != TRUE)
        return status;
    return ab_delete(name.data());
}

int kill_abbrevs(int, int) { return ab_clean(); }

int desc_abbrevs(int, int) {
    Buffer *bp = bfind("Abbreviation list", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display abbreviation list");
        return FALSE;
    }
    mlwrite("[Building Abbreviation list]");
    for (const Abbrev *ap = ab_head; ap != nullptr; ap = ap->next) {
        std::array<char, NSTRING> line{};
        std::size_t len = std::strlen(ap->name.data());
        std::memcpy(line.data(), ap->name.data(), len);
        // Pads short names with blanks so that their expansions line up from offset 20.
        while (len < 20)
            line[len++] = ' ';
        // The limit subtracts what the name field already takes, so a long expansion is cut to fit
        // the line array.
        bytecopy(line.data() + len, ap->expansion, static_cast<int>(NSTRING - 1 - len));
        if (addline(bp, line.data()) != TRUE)
            return FALSE;
    }
    if (wpopup(bp) != TRUE)
        return FALSE;
    mlerase();
    return TRUE;
}

int ins_abbrevs(int, int) {
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    // Name and expansion go on separate lines, so neither needs a separator or quoting.
    for (const Abbrev *ap = ab_head; ap != nullptr; ap = ap->next)
        if (addline(curbp, ap->name.data()) != TRUE || addline(curbp, ap->expansion) != TRUE)
            return FALSE;
    // The buffer may be shown in several windows, and each of them needs its text and mode line
    // redrawn.
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        if (wp->buffer == curbp)
            wp->flags |= WIN_HARD | WIN_MODE;
    return TRUE;
}

// The lines of a buffer in pairs: a name, then its expansion. A last line
// without a partner is left alone. Expansions are taken whole, so that
// what "insert-abbrevs" wrote reads back unchanged.
int def_abbrevs(int, int) {
    const Buffer *other = getdefb();
    Buffer *bp = getcbuf("Define Abbreviations in buffer",
                         other != nullptr ? other->name.data() : "main", TRUE);
    if (bp == nullptr)
        return ABORT;
    int status = TRUE;
    const Line *head = bp->header;
    // The line list is circular through the header, so reaching head means the end. Testing
    // lp->next as well stops before an unpaired line: five lines give two pairs, and the fifth is
    // not read.
    for (const Line *lp = head->next; lp != head && lp->next != head; lp = lp->next->next) {
        const Line *ep = lp->next;
        std::array<char, NABNAME + 1> name{};
        setfield(name, std::string_view(lp->text(), static_cast<std::size_t>(lp->length)));
        // Line text is measured by its length, while ab_insert expects a terminated string, hence
        // the temporary copy with one extra byte.
        auto *value = static_cast<char *>(room(static_cast<std::size_t>(ep->length) + 1));
        if (value == nullptr) {
            mlwrite("%%Out of memory");
            return FALSE;
        }
        std::memcpy(value, ep->text(), static_cast<std::size_t>(ep->length));
        value[ep->length] = '\0';
        status = ab_insert(name.data(), value);
        // ab_insert has made its own copy, so the temporary one can go after each pair.
        std::free(value);
    }
    return status;
}
