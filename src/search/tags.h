// Tags: the "tags" file of a source directory lists, for each name defined
// there, the file that defines it and how to find the defining line. The tag
// commands jump from a word to its definition, on to the next definition of
// the same word, and back.
#pragma once
#include <array>
#include <cstdio>
#include "text/core.h"
#include "command/commands.h"

constexpr int NTAGWORD = 31;    // the word looked up, 29 characters from the text
constexpr int NTAGINDEX = 53;   // "_", "A".."Z", "a".."z"

// One per directory whose tags file was opened; never released.
struct TagFile {
    TagFile *next;
    std::array<char, NFILEN> tagdir;     // ends in "/" ("./": the current directory)
    std::FILE *tagstream;                // open for the rest of the run
    std::array<char, NTAGWORD> tagword;
    std::array<char, NFILEN> tagfname;   // where the last tag-word began; "" none
    int indexed;
    std::array<long, NTAGINDEX> index;   // offset of the first line per initial, or -1
};

extern TagFile *theadp;   // newest first
extern TagFile *curtp;    // in use; nullptr before the first tag command

// The index slot of a tag's first character, or -1.
int tagslot(int c);
// Closes and frees every tags file (tests).
void tags_reset();
