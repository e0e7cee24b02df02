/*
 * Reads and sets the editor's global state directly: lines are reached from the buffer header,
 * windows from wheadp, and killed text through the slot kill_index selects.
 */
#include "windows.h"

#include "text/kill.h"

namespace windows {

Line *line_at(int n) {
    Line *lp = curbp->header->next;
    // n = 3 follows two links; n below 2 gives the first line.
    while (--n > 0 && lp != curbp->header)
        lp = lp->next;
    return lp;
}

void set_point(int n, int pos) {
    curwp->dotline = line_at(n);
    curwp->dotpos = pos;
}

void set_mark(int n, int pos) {
    curwp->marklines[0] = line_at(n);
    curwp->markpos[0] = pos;
}

std::string current_kill() {
    std::string s(static_cast<std::size_t>(klength()) + 1, '\0');
    const int n = kcopy(s.data(), static_cast<int>(s.size()) - 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::vector<int> chunk_sizes() {
    std::vector<int> sizes;
    for (const KillChunk *cp = kbufh[kill_index]; cp != nullptr; cp = cp->next) {
        // The first chunk starts at kskip and the last ends at kused; a single chunk is both, so
        // kskip 3 and kused 10 give 7.
        const int from = cp == kbufh[kill_index] ? kskip[kill_index] : 0;
        const int to = cp == kbufp[kill_index] ? kused[kill_index] : KBLOCK;
        sizes.push_back(to - from);
    }
    return sizes;
}

std::vector<Window *> window_list() {
    std::vector<Window *> list;
    for (Window *wp = wheadp; wp != nullptr; wp = wp->next)
        list.push_back(wp);
    return list;
}

}  // namespace windows
