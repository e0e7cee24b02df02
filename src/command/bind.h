// Key codes and their text form, the binding table, the command names, the
// hooks, and the file search used for startup, help and macro files.
#pragma once
#include <array>
#include <string_view>
#include "text/core.h"

constexpr int KB_EMPTY = 0;
constexpr int KB_COMMAND = 1;
constexpr int KB_BUFFER = 2;

struct KeyBinding {
    int16_t code;
    int16_t kind;
    CmdFn function;   // KB_COMMAND
    Buffer *buffer;   // KB_BUFFER
};

// 300 slots, used ones contiguous from slot 0; at most 299 bindings.
constexpr int NBINDS = 300;
extern std::array<KeyBinding, NBINDS> keytab;

extern KeyBinding cmdhook, readhook, wraphook, writehook, bufhook, exbhook, exithook;

// Keys that prompts and the loop treat specially; kept in step with bindings.
extern int reptc, abortc, quotec, sterm, isterm;

struct CommandName {
    std::string_view name;
    CmdFn function;
};

// Puts the binding table, hooks and special keys in their start-up state.
void bindinit();
KeyBinding *getbind(int c);
int execkey(KeyBinding *kp, int f, int n);
CmdFn fncmatch(std::string_view name);
// The i-th command name in byte order, or nullptr past the last.
const char *namval(int i);
const char *getfname(const KeyBinding *kp);
// The shared body of every command that a later release builds: beeps, shows
// "[Not available yet]" and returns FALSE.
int notavail(int f, int n);
// Removes every binding that runs the procedure buffer bp.
void unbind_buf(Buffer *bp);
int startup(const char *name);
const char *flook(const char *name, int hflag);
char *cmdstr(int c, char *out);
int stock(char *s);
