// The line primitives: every change to the text of a buffer passes through
// them. They work at the current window's point in the current buffer, keep
// every window's point, marks and top line valid, flag windows for redraw,
// log undo records and feed the kill ring on deletion.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// Undo argument word: the character handed to undo_insert by callers that
// replace a character in place.
extern int obj;

// A new unlinked line with capacity = length = used, or nullptr after
// "%Out of memory".
[[nodiscard]] Line *lalloc(int32_t used);
// A line like lalloc's for text that will rarely change (lines read from a
// file): carved from a shared block, with no allocator overhead of its own.
// It grows like any other line (into a line of its own allocation).
[[nodiscard]] Line *lalloc_packed(int32_t used);
// The characters lp can hold without reallocation: at least its length.
int32_t lcapacity(const Line *lp);
// Gives back the memory of an unlinked line that nothing points to, packed
// or not. Every line is released through here.
void lrelease(Line *lp);
// Blocks of packed lines in use (for tests).
long packed_blocks();
// The line number of sline in bp (1 for the first line; the header, the end
// of the buffer, counts one past the last), found from the last answer when
// it is near. Code that links or unlinks lines other than through the
// primitives here calls lines_changed() first.
int linenumber(const Buffer *bp, const Line *sline);
void lines_changed();
// Unlinks and frees lp, first moving every window's and saved buffer's
// pointers off it onto its next line (offset 0).
void lfree(Line *lp);
// Marks the current buffer changed and ORs flag into its windows.
void lchange(int flag);
// Inserts n copies of c at the point. FALSE (text unchanged) on refusal.
[[nodiscard]] int linsert(int n, int c);
// Inserts the n characters of s at the point as they are (13 is a character
// here, not a line break), in one step: as n calls of linsert would, but
// all or nothing, and one copy of the line at most.
[[nodiscard]] int linsert_text(const char *s, int32_t n);
// Replaces the dlength characters at the point, all on the point's line, by
// the n characters of s as they are (13 is a character here), in one step
// and one copy of the line at most, and logs it as one replacement
// (undo_replace). A point or mark of another window inside the replaced
// characters or at their end moves to their start, one after them shifts
// with the text; the current window's point ends after the new characters.
// FALSE, with nothing changed, when the characters are not all on the line,
// the line would pass its limit, or memory runs out ("%Out of memory").
[[nodiscard]] int lreplace(int32_t dlength, const char *s, int32_t n);
// Inserts s (13 = line break); stops at the first failure.
int linstr(const char *s);
// Breaks the line at the point; the point ends at the start of the second half.
[[nodiscard]] int lnewline();
// Overwrites the character under the point (a tab absorbs it unless the
// point is in the tab's last column).
int lowrite(int c);
int lover(const char *s);
// Deletes n characters forwards (n > 0) or -n backwards, into the kill ring
// when kflag. Stops with FALSE at the end or start of the buffer.
int ldelete(long n, int kflag);
// Joins the point's line with the next.
[[nodiscard]] int ldelnewline();
// The point's line, at most 127 characters; valid until the next call.
const char *getctext();
int putctext(const char *s);
// Appends a line to a buffer being built (listings); touches no window.
[[nodiscard]] int addline(Buffer *bp, std::string_view text);
