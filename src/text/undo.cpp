// The undo log and the allocator.
#include "text/undo.h"

#include <cstdlib>

int undoflag = TRUE;
int undoing = FALSE;
long alloc_fail_countdown = 0;

// Consumes one step of the test countdown; true when this call must fail.
static bool injected_failure() {
    if (alloc_fail_countdown <= 0)
        return false;
    return --alloc_fail_countdown == 0;
}

void *room(std::size_t n) {
    if (injected_failure())
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

void *reroom(void *p, std::size_t n) {
    if (p == nullptr)
        return room(n);
    if (injected_failure())
        return nullptr;
    return std::realloc(p, n == 0 ? 1 : n);
}

// The log records nothing yet: the undo commands arrive with the editing
// commands.
void undo_insert(int, long, int) {}
void undo_insert(int, long, const char *) {}

void undo_zot(Buffer *bp) {
    while (bp->undolist != nullptr) {
        UndoRec *up = bp->undolist;
        bp->undolist = up->next;
        std::free(up);
    }
    bp->undocount = 0;
}
