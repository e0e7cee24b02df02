// Shell commands and filters: running the user's shell or one command line
// with the terminal handed to it, capturing a command's output in the
// buffer "command", passing the current buffer through a command, and the
// clock text. All commands that run programs are refused in restricted
// mode.
#pragma once
#include "text/core.h"
#include "command/commands.h"

// Called with TRUE just before a child gets the terminal (after the last
// output of the editor) and with FALSE once the editor has it back (raw
// mode and keypad mode restored, before the redraw). nullptr: nothing to
// do. Modules that switch terminal features on (mouse reporting) set it.
extern void (*handoffhook)(int giving);

// The date and time as ctime gives it, without its line feed; valid until
// the next call.
const char *timeset();
// Runs cmd through "/bin/sh -c" with the terminal handed back. TRUE when it
// exits with status 0; FALSE when it fails, dies of a signal or cannot be
// started. Whatever the child did to the terminal's settings, raw mode and
// the settings to restore at exit come back as they were, and the whole
// screen is redrawn at the next update.
int callout(const char *cmd);
// callout with the child's standard input and output on the given
// descriptors (-1: the terminal's).
int calloutfd(const char *cmd, int infd, int outfd);
