// Running the macro language without a terminal ("-b script"): a terminal
// driver that draws nothing, writes each message to standard error and
// answers every request for a key with the abort key, so that nothing ever
// waits for a person.
#pragma once
#include "text/core.h"

extern int batchmode;   // the editor runs a script without a terminal

// TRUE when the command line asks for batch mode: an argument beginning
// with "-b" or "-B".
int batch_requested(int argc, char **argv);
// Installs the batch driver as `term`; batchmode := TRUE.
void batch_install();
// The "-b" option's value: the script to run once the files are loaded.
// Returns the number of extra arguments consumed (1, or 0 when none
// follows).
int batch_option(const char *script);
// Runs the script with messages going to standard error (not at all when an
// exit was requested already) and releases every lock, whatever the end;
// returns the exit status: the value the script requested, else 0 after
// success and 1 after a failure (whose report names the buffer and line) or
// when a lock could not be removed.
int batch_run();
