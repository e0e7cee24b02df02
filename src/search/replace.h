// Replace and query-replace: the compiled replacement of MAGIC mode, the
// substitution of one match, and the question asked for each match.
// The replacement fields themselves (rpat, rmcpat, rmagical) are declared
// with the search globals in search/search.h.
#pragma once
#include "search/search.h"

// Compiles rpat into rmcpat. FALSE after "%Out of memory", nothing compiled.
int rmcstr();
// Releases rmcpat and the text kept for undoing a queried replacement.
void rmcclear();
// Replaces the dlength characters at the point by instr (use_rmc: by the
// compiled replacement in MAGIC mode); the point ends after the inserted
// text. On failure the text is as it was before, and a message says why.
int delins(int dlength, const char *instr, int use_rmc);
// Shows the question of query-replace for the current match.
void mlrquery();
// The body of both commands.
int replaces(int query, int f, int n);
