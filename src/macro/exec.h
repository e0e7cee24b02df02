// Command lines, procedures, macro files, buffer execution and the
// debugger.
#pragma once
#include <array>
#include "text/core.h"
#include "command/commands.h"

extern const char *execstr;   // the unread rest of the running command line
extern int cmdstatus;         // status of the last command run by docmd
extern int mstore;            // lines are being stored into bstore
extern Buffer *bstore;
extern int execlevel;         // depth of false conditionals being skipped
extern int macbug;            // "$debug": the debugger is on
extern std::array<char, NSTRING> golabel;   // label of the last "!goto"

// Runaway bounds. Buffer executions nest through procedures at most
// MAXEXEC deep and command lines MAXCMD deep; past that the line fails with
// "%Macro nesting too deep". While maxsteps is non-zero, an execution that
// has run that many lines in total since the outermost one began stops with
// "%Macro step limit reached" (set by the fuzz target; 0 in normal use).
constexpr int MAXEXEC = 64;
constexpr int MAXCMD = 128;
extern long maxsteps;
extern long macsteps;   // lines run since the outermost execution began

// Cuts one token from src into tok (at most size - 1 characters): blanks
// skipped, quoting from the first double quote (the quote kept, the closing
// one dropped), "~" escapes. Returns the position after the token; tokcut
// tells whether characters were dropped because tok was full.
const char *token(const char *src, char *tok, int size);
extern int tokcut;
// The existing procedure buffer "[" name "]", or nullptr.
Buffer *procbuf(const char *name);
// Runs one command line; the command's status.
int docmd(const char *cline);
// Reads a macro file into a temporary buffer and executes it; the buffer is
// kept when the execution fails, so that the report can name it.
int dofile(const char *fname);
// dofile's two halves: the file read into a new buffer in "VIEW" mode
// (*bpp, kept even when the read fails), then executed and, after success,
// deleted unless a window shows it.
int readmacro(const char *fname, Buffer **bpp);
int runmacro(Buffer *bp);
// Executes a buffer line by line.
int dobuf(Buffer *bp);
// Reports an execution error at line number lineno of bp: "msg in <
// name> at line n", forced on the message line; sets exec_error.
void errormesg(const char *msg, Buffer *bp, int lineno);
// The message the first failing line showed before its report (the
// reason, "[No such function]" and the like), "" when it showed none.
// Cleared when the report has been acknowledged.
extern std::array<char, NSTRING> execreason;
// While the report waits for a key: the reason is drawn on the row above
// the report, and every window is marked for redrawing afterwards.
void showreason();

// The debugger's stop before a line: TRUE to run it, FALSE to abort.
int debug(Buffer *bp, const char *line, int *stepped);
// Forgets the tracking expression (start-up).
void debug_reset();
// Shows what a variable command does while the debugger is on and waits
// for a key: FALSE after "[Macro aborted]" when it was the abort key.
int debug_show(const char *text);
// Long work outside a macro (reading a file or a device) asks this between
// blocks: true when the abort key was typed; any other key waits to be
// read.
bool longwork_aborted();
