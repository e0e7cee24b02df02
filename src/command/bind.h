// Key codes and their text form, the binding table, the command names, the
// hooks, the commands that inspect and change bindings, help, and the file
// search used for startup, help and macro files.
#pragma once
#include <array>
#include <string_view>
#include "text/core.h"

constexpr int KB_EMPTY = 0;
constexpr int KB_COMMAND = 1;
constexpr int KB_BUFFER = 2;

struct KeyBinding {
    int16_t code;     // extended key code; compared sign-extended
    int16_t kind;     // KB_EMPTY, KB_COMMAND or KB_BUFFER
    CmdFn function;   // KB_COMMAND
    Buffer *buffer;   // KB_BUFFER: the procedure buffer
};

// 300 slots, used ones contiguous from slot 0 and unordered; the first empty
// slot ends the table, so at most 299 bindings exist and no two used slots
// share a code.
constexpr int NBINDS = 300;
extern std::array<KeyBinding, NBINDS> keytab;

// Bindings without a key, run at fixed moments with execkey(&hook, FALSE, 1).
extern KeyBinding cmdhook, readhook, wraphook, writehook, bufhook, exbhook, exithook;

// Keys that prompts and the loop treat specially; "bind-to-key" keeps them in
// step with the bindings of "universal-argument", "abort-command",
// "quote-character" and "meta-prefix".
extern int reptc, abortc, quotec, sterm, isterm;

// The default startup file, the help file, and the directories flook tries
// after the current directory and PATH (the empty entry tries the name once
// more as it stands).
constexpr std::array<std::string_view, 5> pathname = {
    ".velmorarc", "velmora.hlp", "/etc/velmora/", "/usr/lib/velmora/", ""};

// The room the text form of any key code needs, terminator included:
// "^XA-S-MSM-FN^c".
constexpr int NKEYTEXT = 16;

struct CommandName {
    std::string_view name;
    CmdFn function;
};

// Puts the binding table, hooks and special keys in their start-up state.
void bindinit();

// The text form of key code c in out (NKEYTEXT bytes); returns out.
char *cmdstr(int c, char *out);
// The key code of a text form: "M-x" and "^Xa" give 0x0258 and 0x0441, "^a"
// gives 0x0161, "^@" 0x0120. Characters of 0x80 and above are plain
// characters. The empty text reads as a raw NUL: 0x0140, a code that no
// key produces.
int stock(const char *s);

// The first used slot with code c, or nullptr.
KeyBinding *getbind(int c);
// What a binding runs: the first command name with its function, or the name
// of its procedure buffer while that buffer exists; nullptr otherwise
// (also for kp == nullptr).
const char *getfname(const KeyBinding *kp);
// The name bound to the key whose text form is text, or "ERROR".
const char *transbind(const char *text);
// Runs a binding n times for a procedure buffer (0: nothing, negative: until
// a run fails), once with (f, n) for a command after an undo boundary.
// An empty binding does nothing and succeeds.
int execkey(KeyBinding *kp, int f, int n);
// Points a hook at name: "" empties it, a command name or an existing
// procedure buffer "[name]" binds it. Unknown names: "[No such function]",
// FALSE, hook unchanged.
int setkey(KeyBinding *kp, const char *name);
// A key for the binding commands: while a command line executes, its next
// argument read as key text; otherwise one raw key (mflag TRUE) or a key
// combined with a following prefix. -1 when no key could be read (the reply
// failed or was empty).
int getckey(int mflag);
// Removes the binding of c, moving the last used slot into its place.
// FALSE when c was not bound.
int unbindchar(int c);
// Removes every binding that runs the procedure buffer bp, and empties the
// hooks that run it, so that nothing refers to bp once it is freed.
void unbind_buf(Buffer *bp);

// Binary search of the command names (exact bytes); nullptr when absent.
CmdFn fncmatch(std::string_view name);
// The i-th command name in byte order, or nullptr past the last.
const char *namval(int i);

// Runs a startup file: name (".cmd" added when it has no "."), or the default
// ".velmorarc" when name is empty. TRUE when no file is found; otherwise what
// running it returned. A default file found in the current directory or a
// PATH element that others may write, or that belongs to another user (root
// excepted), is passed over with "[Startup file not run: unsafe owner or
// permissions]".
int startup(const char *name);
// The file startup(name) would run, by the same rules, or nullptr (also for
// a name of more than 127 characters). Valid until the next search.
const char *startlook(const char *name);
// Searches a readable file: name alone when it holds "/", "\" or ":"; else
// HOME (when hflag), the current directory, each PATH element, the system
// directories and the install directory. Returns name or a path in a static
// buffer valid until the next search; nullptr when not found.
const char *flook(const char *name, int hflag);
