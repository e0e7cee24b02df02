// Values, variables and the built-in functions of the macro language.
//
// Every value is a NUL-terminated string: numbers are their decimal text,
// truth values "TRUE" and "FALSE", failures "ERROR". Values are handed out
// as pointers into storage the evaluating function owns (a static area per
// function, or a constant); a caller that keeps one copies it at once.
#pragma once
#include <array>
#include <cstdint>
#include "edit/word.h"   // wordlist, wlflag: the word characters of "$wchars"
#include "text/core.h"
#include "command/commands.h"

// A token and each function argument hold at most 127 characters; a
// function result at most 255.
constexpr int NTOKEN = NSTRING;
constexpr int NRESULT = 256;

// Token kinds, decided by the first character of a token.
enum TokenKind {
    tok_empty,
    tok_prompt,     // @
    tok_bufline,    // #
    tok_uservar,    // %
    tok_envvar,     // $
    tok_func,       // &
    tok_directive,  // !
    tok_label,      // *
    tok_number,     // a digit
    tok_string,     // a double quote
    tok_word,       // anything else
};

extern const char *const errorm;   // "ERROR"
extern const char *const truem;    // "TRUE"
extern const char *const falsem;   // "FALSE"

extern int32_t seed;                         // "$seed", initially 1

// Evaluation depth: tokens, functions and command lines nest through each
// other; past this many levels a token fails with "%Expression too deep"
// instead of the C++ stack growing without bound.
constexpr int MAXEVAL = 200;

TokenKind gettyp(const char *token);
// The value of one token, or nullptr when it has none (an aborted prompt, a
// missing buffer, a directive or label, an expression nested too deep).
const char *getval(const char *token);
// Calls the built-in function named fname (the text after "&"), its
// arguments taken from the running command line. "ERROR" on failure.
const char *gtfun(const char *fname);

int asc_int(const char *s);
const char *int_asc(int i);     // valid until the next call
const char *long_asc(long i);   // the same, for 32-bit counters
int stol(const char *s);
const char *ltos(int b);
const char *fixnull(const char *s);
char *mkupper(char *s);
char *mklower(char *s);
char *trimstr(char *s);
int absv(int x);
int ernd();
int sindex(const char *source, const char *pattern);
// Translates each character of source found in lookup into trans's
// character at the same position (a position past trans's end keeps the
// character). dst holds NRESULT bytes.
char *xlat(char *dst, const char *source, const char *lookup, const char *trans);
void setwlist(const char *s);
const char *getwlist();
int is_num(const char *s);
// Binary search in byte order; the index of key or -1.
int binary(const char *key, const char *(*name)(int i), int count);
// Appends spaces to s (a field of size bytes) until it has width characters.
void pad(char *s, int size, int width);

// ---- Variables ----

constexpr int NVSIZE = 16;    // significant characters of a user variable name
constexpr int NUVARS = 512;   // slots of the global block

struct VarSlot {
    std::array<char, NVSIZE + 4> name;   // without "%"; empty: unused
    char *value;                         // allocated; nullptr reads "ERROR"
};

// One block of user variables; the slots follow the record.
struct VarBlock {
    VarBlock *next;    // the enclosing block; nullptr for the global block
    int32_t count;
    Buffer *owner;     // the executing buffer; nullptr for the global block
    VarSlot *slots() { return reinterpret_cast<VarSlot *>(this + 1); }
};

extern VarBlock *uv_global;
extern VarBlock *uv_head;

constexpr int VAR_NONE = 0;
constexpr int VAR_USER = 1;
constexpr int VAR_ENV = 2;

struct VarRef {
    int kind;
    int index;
    VarBlock *block;
};

constexpr int SCOPE_FIND = 0;
constexpr int SCOPE_LOCAL = 1;
constexpr int SCOPE_GLOBAL = 2;

// A fresh block of count slots owned by owner, or nullptr (out of memory).
VarBlock *uv_new(int count, Buffer *owner);
void uv_init(VarBlock *vb);
// Releases the values of the used slots.
void uv_clean(VarBlock *vb);
// Frees every value and the global block, then makes a new empty one; puts
// the module's settings back to their start values.
void varinit();

const char *gtusr(const char *name);
const char *gtenv(const char *name);
const char *getkill();
void findvar(const char *name, VarRef *ref, int size, int scope);
int svar(VarRef *ref, const char *value);

// The number of environment variables and the i-th name (without "$").
int envcount();
const char *envname(int i);
int funccount();
const char *funcname(int i);

// Sets a variable named on the command line ("-i"): FALSE after
// "%No such variable as '%s'" when there is no such variable; *consumed is
// 1 when the value was used.
int cmdline_setvar(const char *name, const char *value, int *consumed);
