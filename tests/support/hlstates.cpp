/*
 * Records each line's entry state before hlscan turns it into the next line's, starting from 0.
 */
#include "hlstates.h"

std::vector<int> hlscanned(const Buffer *bp, const Language &lg) {
    std::vector<int> states;
    int state = 0;
    for (const Line *lp = bp->header->next; lp != bp->header; lp = lp->next) {
        states.push_back(state);
        state = hlscan(lg, lp->text(), lp->length, state, nullptr);
    }
    return states;
}
