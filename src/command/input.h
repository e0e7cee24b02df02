// Everything the editor reads from the user: single keys, yes/no questions,
// replies typed on the message line, and names read with completion of
// command, buffer and file names.
#pragma once
#include "text/core.h"

extern int clexec;        // a macro command line is executing
// The keyboard macro: one recording of the keys tgetc delivered, played back
// through tgetc as if typed again. kbdm[0..kbdend) is the recording; kbdptr
// is the next key to store (recording) or to deliver (playing); kbdrep the
// passes still to play, the one in progress included. A recording holds at
// most NKBDM - 1 keys.
constexpr int NKBDM = 4096;
extern int kbdmode;       // keyboard macro state: 0 stopped, 1 playing, 2 recording
extern std::array<uint16_t, NKBDM> kbdm;
extern int kbdptr;
extern int kbdend;
extern int kbdrep;
extern int lastkey;       // the last key read by tgetc
extern int cpending;      // charpending is the next key to read
extern int charpending;
extern int xpos;          // column and row of the last mouse event
extern int ypos;

// Completion kinds.
constexpr int CMP_BUFFER = 0;
constexpr int CMP_COMMAND = 1;
constexpr int CMP_FILENAME = 2;

// Raw character to extended code and back: 0 <-> 0x0120, 1..31 and 127 <->
// KCONTROL with the character XOR 0x40. ectoc drops KFUNC (keeping the low
// byte) and leaves other flags in place.
int ctoec(int c);
int ectoc(int c);

// Next key: from a playing keyboard macro, else the pushed-back key, else the
// terminal; sets lastkey; stored while a keyboard macro is recorded.
int tgetc();
// Gives back the key tgetc just gave, for the next read: a key of a playing
// keyboard macro goes back into the macro (played again in its place, never
// after the playback), any other becomes the pushed-back key; a key being
// recorded stays recorded once.
void ungetkey(int c);
// Looks at the terminal without waiting (long work does, every so often):
// TRUE when the abort key was typed, which also stops a playing keyboard
// macro; any other key typed waits to be read, after the keys of a playing
// macro. FALSE at once while a pushed-back key waits.
int abortpeek();
// In UTF-8 mode, when the key c is a byte that begins a multi-byte UTF-8
// sequence, reads the rest of the sequence (tgetc) into seq (8 bytes) and
// returns its length; a key that does not continue it is pushed back for
// the next read, and the bytes read so far are returned as they are. 0
// when c begins no such sequence (or outside UTF-8 mode).
int getu8rest(int c, char *seq);
// Next extended key code; control characters get KCONTROL. While a keyboard
// macro plays, the abort key typed on the terminal stops the playback and
// is the key returned (looked for every 64 keys).
int getkey();
// Waits for one whole key that only ends a hold ("[End]" after a shell
// command, a macro error's report): a mouse report, a function key or a
// UTF-8 character is read to its end from source (tgetc, or the terminal
// alone, term.readchar), so that none of it runs afterwards as keys. The
// wheel does not scroll here. Returns the key's code (a mouse event also
// sets xpos and ypos).
int holdkey(int (*source)());
// The key c read after a prefix key, its character upper-cased. In UTF-8
// mode a byte of a multi-byte character is kept as it is: a key holds one
// byte, so the rest of the character is read and dropped, and none of it
// reaches the text.
int prefixkey(int c);
// A key; after a key bound to "meta-prefix" or "ctlx-prefix" one more key is
// read, its low byte upper-cased and KMETA or KCTLX added.
int getcmd();
// Asks prompt + " [y/n]? " on the keyboard (always, even from a command
// line). TRUE for y or Y, ABORT for the abort key (no message), else FALSE.
int mlyesno(const char *prompt);

// The next argument of the command line being executed, evaluated, into tok
// (at most size - 1 characters): TRUE, or FALSE when its token has no value.
// An exhausted line gives the empty reply (TRUE). Defined with the command
// lines (macro/exec.cpp). macarg_cut tells whether the last argument was
// longer than the token or than tok and so was cut.
int macarg(char *tok, int size);
extern int macarg_cut;
// The answer to a prompt: from the running command line while clexec is set,
// else typed after the prompt (shown when given and "$discmd" is on) and read
// by getstring. TRUE, FALSE (empty) or ABORT.
int nextarg(const char *prompt, char *buf, int size, int terminator);
// nextarg with Return as the terminator.
int mlreply(const char *prompt, char *buf, int nbuf);
// Reads a reply of at most size - 1 characters after whatever prompt is shown,
// with the editing keys; TRUE for a non-empty reply (or control-K), FALSE for
// an empty one, ABORT after "[Aborted]". buf is always terminated.
int getstring(char *buf, int size, int terminator);

// Reads a name with completion; maxlen is the size of the reply field (the
// reply keeps at most maxlen - 1 characters, and never more than a file name
// holds). Returns the reply or the default (for an empty reply), valid until
// the next completion prompt, or nullptr when aborted.
const char *complete(const char *prompt, const char *defval, int type, int maxlen);
// A command name read with completion; nullptr when aborted or unknown.
CmdFn getname(const char *prompt);
// A buffer name read with completion, then bfind(name, cflag, 0); nullptr when
// aborted, empty, or the buffer cannot be found or made.
Buffer *getcbuf(const char *prompt, const char *defval, int cflag);
// A file name read with completion; the current buffer's file name is the
// default. nullptr when aborted.
const char *gtfilename(const char *prompt);

// Shows a search prompt: prompt, "[default]" (cut with "$" at column 64) and
// "<terminator>: ". Returns the column where the reply starts; 0 and nothing
// shown when "$discmd" is off.
int mlprompt(const char *prompt, const char *dflt, int terminator);
// Shows text on the message line from col, one echochar each; at the limit a
// "$" ends it. Returns the column after the last character shown.
int echostring(const char *text, int col, int limit);
// Shows one reply character: carriage return as "<NL>" (4), other control
// characters and DEL as "^" and the character XOR 0x40 (2), others as
// themselves (1). Returns the width; the output is flushed.
int echochar(int c);
// Each character of text on the message line, when "$disinp" (outstring) or
// "$discmd" (ostring) is on.
void outstring(const char *text);
void ostring(const char *text);
