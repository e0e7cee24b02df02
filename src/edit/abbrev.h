// Abbreviations: a global table of names and their expansions, the word
// collected as the user types in "ABBREV" buffers, its expansion, and the
// commands that define, delete, list, save and load abbreviations.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

// One entry: the expansion is allocated with the entry, just after it.
struct Abbrev {
    Abbrev *next;                    // ascending byte order of names
    std::array<char, 33> name;       // at most 32 characters
    char *expansion;
};
constexpr int NABNAME = 32;          // longest name
constexpr int NABWORD = 127;         // longest word collected

extern Abbrev *ab_head;                          // the table, sorted, each name once
extern std::array<char, NABWORD + 1> ab_word;    // the word being typed
extern int ab_pos;                               // where its next character goes
extern int ab_bell;    // "$abbell": beep after an expansion
extern int ab_cap;     // "$abcap": kept and shown only; expansions go in as defined
extern int ab_quick;   // "$abquick": expand as soon as the word is an abbreviation

// Start-up state: no entries, the three flags off, no word.
void ab_init();
// Adds a typed word character to the word (only in an "ABBREV" buffer); a
// word of 127 characters loses its first one.
void ab_save(int c);
// Replaces the word just typed by its expansion when it is an abbreviation
// and the text before the point still ends with it, then empties the word.
// Nothing happens (the word is kept) outside "ABBREV" or in "VIEW" buffers.
// TRUE when the word was expanded.
int ab_expand();
// TRUE when the word collected so far is an abbreviation.
int ab_pending();
// The expansion of name (exact, case-sensitive), or nullptr.
const char *ab_lookup(const char *name);
// Defines or redefines name (cut to 32 characters). FALSE after
// "%Out of memory" (the old definition of that name is gone then) or for an
// empty name.
int ab_insert(const char *name, const char *expansion);
// Removes name; FALSE when there was no such entry.
int ab_delete(const char *name);
// Removes every entry; TRUE.
int ab_clean();
