// Reading keys and replies.
#pragma once
#include "text/core.h"

extern int clexec;    // a macro command line is executing
extern int kbdmode;   // keyboard macro state

int tgetc();     // next key, from macro playback or the terminal
int getkey();    // next extended key code, control characters folded
int getcmd();    // a key combined with a following prefix
// Asks prompt + " [y/n]? "; TRUE, FALSE or ABORT.
int mlyesno(const char *prompt);
// Reads a reply of at most nbuf - 1 characters; TRUE, FALSE (empty), ABORT.
int mlreply(const char *prompt, char *buf, int nbuf);
