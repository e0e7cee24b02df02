// Syntax highlighting: a table of languages, each a record of its words,
// comment and string delimiters, number forms and line rule; a scanner that
// gives the class of every byte of one line from the state at its start;
// and the states at line starts, kept for lines spaced through the part of
// each buffer that has been looked at, so that a change is followed down
// only as far as the states it really changes. The display asks for the
// classes of one line at a time (hlline) and turns them into colours; the
// text and every command's result are untouched.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "text/core.h"

// Classes of text, in the order of hlclassname and of the colours in
// "$syncolors" (which names those after plain).
constexpr int HL_PLAIN = 0;
constexpr int HL_KEYWORD = 1;
constexpr int HL_TYPE = 2;
constexpr int HL_COMMENT = 3;
constexpr int HL_STRING = 4;
constexpr int HL_NUMBER = 5;
constexpr int HL_PREPROC = 6;    // preprocessor lines, headings, diff hunks
constexpr int HL_ADDED = 7;      // added lines of a diff
constexpr int HL_REMOVED = 8;    // removed lines of a diff
constexpr int NHLCLASS = 9;
constexpr std::array<std::string_view, NHLCLASS> hlclassname = {
    "plain", "keyword", "type", "comment", "string", "number", "preproc", "added", "removed"};

// Line rules: what a line's first characters make of the line.
constexpr int RULE_NONE = 0;
constexpr int RULE_DIRECTIVE = 1;  // the rule character first on the line, and its word
constexpr int RULE_HEADING = 2;    // a line starting with the rule character: a heading
constexpr int RULE_DIFF = 3;       // "+", "-", "@@", "diff", "index" lines of a patch
constexpr int RULE_TARGET = 4;     // "name:" at the start of a line: a make target
constexpr int NRULE = 5;
constexpr std::array<std::string_view, NRULE> rulename = {
    "none", "directive", "heading", "diff", "target"};

// Field sizes, terminator included.
constexpr int NLANGNAME = 16;
constexpr int NLANGPAT = 128;     // file-name and first-line patterns
constexpr int NLANGWORDS = 1024;  // keywords, types
constexpr int NLANGDELIM = 8;     // one comment or string delimiter
constexpr int NLANGWORDIDX = 192; // words a list can index
constexpr int NLANGS = 24;        // built-in and user languages together

// One language. Lists are words separated by spaces. A block pair opens
// and closes a span of its class that may cross line ends: a comment, or a
// string such as Python's triple quotes. quotes are the characters that
// open and close a string on one line (and across lines when strlines).
struct Language {
    std::array<char, NLANGNAME> name;
    std::array<char, NLANGPAT> files;       // "*.c *.h", matched against the file's base name
    std::array<char, NLANGPAT> firstlines;  // "#!/bin/sh", a prefix of the first line
    std::array<char, NLANGWORDS> keywords;
    std::array<char, NLANGWORDS> types;
    std::array<char, NLANGDELIM> linecomment;    // "//"; "#" only at the start of a word
    std::array<char, NLANGDELIM> linecomment2;
    std::array<std::array<char, NLANGDELIM>, 2> blockopen;
    std::array<std::array<char, NLANGDELIM>, 2> blockclose;
    std::array<uint8_t, 2> blockclass;           // HL_COMMENT or HL_STRING
    std::array<char, NLANGDELIM> quotes;         // "\"'"
    std::array<char, NLANGDELIM> rawquotes;      // those of quotes inside which escape does nothing
    std::array<char, NLANGDELIM> sigils;         // "$%&": a word after one is a type
    char escape;                                 // '\\', 0: none
    uint8_t nested;                              // block comments nest
    uint8_t strlines;                            // strings go on past a line end
    uint8_t numbers;                             // digits make numbers
    uint8_t rule;                                // RULE_ value
    char rulechar;                               // the character the rule looks for
    std::array<char, NLANGDELIM> wordextra;      // word characters beyond letters, digits, "_"
    // Offsets into keywords and types of their words, sorted; rebuilt by
    // hlindex whenever a list changes.
    std::array<uint16_t, NLANGWORDIDX> kwidx;
    std::array<uint16_t, NLANGWORDIDX> tyidx;
    uint16_t nkw;
    uint16_t nty;
    // Also rebuilt by hlindex: the bytes that can open a comment or a
    // string; the bytes of words; and for each byte, whether a keyword (1)
    // or a type name (2) starts with it.
    std::array<uint8_t, 256> wake;
    std::array<uint8_t, 256> wordch;
    std::array<uint8_t, 256> wordfirst;
    // The bytes that may begin a token longer than themselves (a word, a
    // number, a sigil's variable; TOK_SIGIL for a sigil): the scan that
    // wants only the state steps over the others at once and reads these a
    // token at a time, as the scan that gives classes does.
    std::array<uint8_t, 256> tokch;
    // For each first byte, bit k set when a keyword or type name of k bytes
    // (1 to 31; bit 0 for longer ones) starts with it: most words are told
    // from the lists without looking them up.
    std::array<uint32_t, 256> wordlens;
};
constexpr uint8_t TOK_START = 1;
constexpr uint8_t TOK_SIGIL = 2;

extern std::array<Language, NLANGS> langs;
extern int nlangs;
// "$synflag": highlighting on (TRUE by default; it shows only on a terminal
// with colours).
extern int synflag;
// The colour of each class, a colour number (0-15) or -1 for the row's own
// colour; "$syncolors" lists them by name.
constexpr std::array<int, NHLCLASS> HLCOLORS = {-1, 3, 2, 6, 5, -1, 4, 2, 1};
extern std::array<int, NHLCLASS> hlcolors;

// Fills langs with the built-in records (langs.cpp); TRUE.
int hlinit();
// Rebuilds the word indexes and the opening bytes of lg; FALSE when a list holds more words than
// an index takes (the words past it are not found).
int hlindex(Language &lg);
// The language named name, or nullptr.
Language *hlfind(std::string_view name);
// The language for a file of that name whose first line is first (either
// may be empty), or -1 when none knows it.
int hlpick(std::string_view filename, std::string_view first);

// Scans n bytes of a line of lg from state (0: outside every comment and
// string), storing the class of each byte in cls (nullptr: only the state
// is wanted, which is found faster). Returns the state at the line's end.
int hlscan(const Language &lg, const char *s, int n, int state, uint8_t *cls);

// ---- Buffers ----

// The language of bp's text (its index in langs), deciding it from the file
// name and first line the first time it is asked; -1 for none, and -1 when
// highlighting is off globally or for the buffer.
int hlbuflang(Buffer *bp);
// bp's language is to be decided again (its file name or "$hlang" changed).
void hlredecide(Buffer *bp);
// Line lp of bp has changed or is about to (its text, or lines linked or
// unlinked around it): the states below it are checked at the next
// display. When the list of changed lines is full the ones listed are
// checked at once, so a line must not be reported ahead of its change
// while another reported line is still to change.
void hlchanged(Buffer *bp, Line *lp);
// Everything kept for bp is forgotten (its lines were replaced wholesale,
// or narrowing changed what lies above them).
void hlforget(Buffer *bp);
// lp is about to be unlinked from its buffer (it is still linked).
void hlunlinked(const Line *lp);
// lp is about to be released: nothing may point to it any more.
void hlrelease(const Line *lp);
// newlp has taken oldlp's place in its buffer (a line moved to a larger
// allocation): what was kept for oldlp is now newlp's.
void hlreplaced(const Line *oldlp, Line *newlp);
// Brings bp's kept states up to date after changes; call before asking
// for states.
void hlsync(Buffer *bp);
// The state at the start of lp in bp (walking back to the nearest kept
// state and scanning from there, keeping states on the way).
int hlstartstate(Buffer *bp, const Line *lp);
// The state the display draws lp from: hlstartstate's when a known state
// lies a few thousand lines above lp at most; otherwise a guess from the
// lines just above it (guessed is set), which costs no more than a screen
// or two and is checked later by hlidle.
int hlviewstate(Buffer *bp, const Line *lp, bool &guessed);
// Some window of the current screen was drawn from a guessed state.
int hlbehind();
// One step of the exact scan behind a window drawn from a guessed state,
// for the time no key is waiting (a step scans at most a few milliseconds'
// worth of lines). TRUE when a window turned out to be drawn from a wrong
// guess: it is marked to be drawn again.
int hlidle();
// The classes of the bytes of lp (cls holds lp->length bytes) from state;
// returns the end state. When exact (state is lp's true start state, as
// for a row the display draws from a state that is not a guess) the state
// at the start of the next line is kept: every row shown is then kept, and
// a change on a shown line is checked from that line down.
int hlline(Buffer *bp, const Line *lp, int state, uint8_t *cls, bool exact);
// Work counters for tests and the bench: lines scanned for their state only,
// and lines scanned for their classes.
extern long hlstatelines;
extern long hlclasslines;
// ---- The macro language ----

// "define-language": a field of a language, the language made when new.
int deflang(int f, int n);
// What it does once the three answers are given: FALSE after the message
// ("%No such language field", "%Bad value for FIELD", "%Too many words",
// "%Bad language name", "%No room for another language"), nothing changed.
int hlsetfield(std::string_view name, std::string_view field, std::string_view value);
// "$synlang": the current buffer's language ("" for none); setting it
// chooses one for the buffer ("" turns highlighting off there). FALSE with
// "%No such language" for a name no record has.
const char *synlangname();
int setsynlang(const char *v);
// "$synflag" set: redraws when it changes.
int setsynflag(int on);
// "$syncolors": the colour names of the classes after plain, "-" for the
// row's own colour. Setting takes a list of the same form (a shorter one
// leaves the rest); FALSE with "%No such color", nothing changed.
const char *syncolornames();
int setsyncolors(const char *v);

// Lines scanned from a kept state before the next is kept (where the rows
// shown are not all kept): a state wanted there costs at most this many
// lines.
constexpr int HLKEEPSTEP = 16;
// Kept states in use, and the state kept for lp or -1 (for tests).
long hlkept();
int hlkeptstate(const Line *lp);
