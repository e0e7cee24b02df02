// Start-up, the command line, the command loop and the exit path.
#pragma once
#include "text/core.h"
#include "command/commands.h"

extern int eexitflag;   // an exit has been requested
extern int eexitval;    // the exit value requested
extern int gflags;      // 0x1: show the first file, drop "main"; 0x4: exit in progress
extern int restflag;    // restricted mode
extern int lastflag;    // CMD_ flags of the previous command
extern int thisflag;    // CMD_ flags of the current command
extern int prefix;      // KMETA / KCTLX to add to the next key
extern int predef;      // argument flag and argument given to the prefix
extern int prenum;
extern int exec_error;  // a macro error waits to be acknowledged
extern int gacount;     // keys left before the next auto-save
extern int gasave;      // keys between auto-saves
extern const char *mainbuf;

// Builds the first buffer, the list buffers and the first screen.
void edinit(const char *bname);
void dcline(int argc, char **argv, int firstflag);
int editloop();
int execute(int c, int f, int n);
int reqexit(int value);
// Start-up and the outer exit loop; returns the exit status.
int velmora_main(int argc, char **argv);

int rdonly();
int resterr();
