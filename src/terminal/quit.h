// The quit signals (hang-up, termination, interrupt, broken pipe) as long
// work sees them. The handler only notes the first one; the editor attends
// to it where it waits for a key, and long work (macro loops, keyboard-macro
// playback, searches, reading a file, waiting for a filter) calls
// quitcheck() where it looks, or could look, for the abort key, so that a
// hang-up or termination is acted on within a bounded time wherever the
// editor is. Acting on it means: the changed buffers are saved
// (emergency_save), the locks released, the terminal put back, and the
// process ended by that signal. Later quit signals change nothing.
#pragma once
#include <csignal>

// The first quit signal noted, 0 while none came.
extern volatile sig_atomic_t quit_signal;
// The emergency save has begun (quitcheck then does nothing).
extern volatile sig_atomic_t quit_saving;

// Acts on a noted quit signal as above; returns at once when none is noted
// or the save has begun. Never called from a signal handler.
void quitnow();
// The cheap look for long loops: one load and a branch when nothing came.
inline void quitcheck() {
    if (quit_signal != 0)
        quitnow();
}
// The terminal cannot be used again: saves, releases the locks, puts the
// terminal back as far as it answers and prints message (when given) on
// standard output; ends by the noted quit signal, else with status 1.
[[noreturn]] void ttlost(const char *message);
