// The terminal driver record, the termcap driver's state, raw mode on the
// controlling terminal, and keyboard input with key-sequence translation.
#pragma once
#include <array>
#include <termios.h>
#include "text/core.h"

// The terminal in use; the termcap driver at start, replaced in tests.
extern TermDriver term;
// The termcap driver.
extern const TermDriver tcapdriver;
// TRUE when keyboard input is waiting: an entry in the queue, else the count
// of bytes the terminal holds (0 when that cannot be asked, or when the
// terminal is not open, as under another driver).
int typahead();

// ---- Output (the termcap driver, tcap.cpp) ----

// One capability string: its two-letter name and the fetched value (nullptr
// when the terminal lacks it; sending a missing string does nothing).
struct CapBind {
    const char *name;
    const char *value;
};
// cl cm ce se so is ks ke, then c0..c7 and d0..d7.
constexpr int NCAPS = 24;
extern std::array<CapBind, NCAPS> capbind;

extern int revexist;         // the terminal has both "so" and "se"
extern int eolexist;         // the terminal has "ce"
extern int bcexist;          // erasing and scrolling fill with the colour in force ("ut")
extern int cfcolor;          // colours last sent, -1 unknown
extern int cbcolor;
extern const char *os;       // "UNIX" once the terminal is open
extern std::array<char, 49> palstr;   // the last "$palette" value
extern const char *reset;    // the "is" string, written again at close

// Opens the terminal. Every failure prints one line on standard output and
// ends the program with status 1; returns 0 otherwise.
int scopen();
int scclose();
int sckopen();
int sckclose();
int scmove(int row, int col);
int sceeol();
int sceeop();
int scbeep();
int screv(int state);
int scfcol(int color);
int scbcol(int color);
// After a child had the terminal: the editor's own output state comes back
// (attributes and colours plain, insert mode off, the cursor normal, the
// whole screen the scrolling region) without anything that clears the
// screen, so that the child's output stays in view. Buffered.
void scafterchild();
// Sends a capability string through the padding output; a missing string
// sends nothing.
void putpad(const char *s);
// Fetches the capabilities of the terminal entry loaded by tgetent into
// capbind, reset, PC and UP, and fills the key-sequence map from the key
// capabilities (the trie is emptied first).
void tcapfetch();
// A palette command "KEYMAP key sequence" or "CLRMAP n string": 0 when done
// (or not a palette command at all), 1 when malformed. A colour string that
// cannot be copied for lack of memory is left missing.
int spal(const char *command);

// ---- The controlling terminal (tty.cpp) ----

// The output buffer holds 256 bytes; outbuft is its fill position.
constexpr int NOBUF = 256;
extern std::array<unsigned char, NOBUF> outbuf;
extern int outbuft;
// The line settings found at open, and the ones in force.
extern struct termios oldterm;
extern struct termios curterm;

int ttputc(int c);    // appends one byte, flushing first when the buffer is full
int ttflush();        // 0, or 1 when the output could not all be written

// Saves the line settings and switches to raw input: no signals, no line
// editing, no echo, carriage return arriving as 13, and no XON/XOFF flow
// control, so that C-s and C-q reach the editor. 0, or -1 after the system
// error printer reported "Cannot TCGETA" / "Cannot TCSETA" (then nothing is
// changed).
int ttopen();
// Writes the "is" string and restores the settings found by ttopen; -1 when
// restoring fails. Does nothing when raw mode is not in force.
int ttclose();
// TRUE while raw mode is in force (between ttopen and ttclose).
int ttisraw();
// Hands the terminal to a child: when raw mode is in force, the settings
// found at open come back (as ttclose does). Keypad mode is the caller's.
void ttgive();
// Takes the terminal back after ttgive, whatever the child left: the editor
// is the terminal's foreground again, its output state is restored
// (scafterchild; the screen is not cleared), and raw mode is exactly as before (the settings to restore at
// exit stay those found at open). 0, or -1 when the settings cannot be
// applied. Does nothing when raw mode was not in force at ttgive.
int tttake();
// Installs the handlers of the quit signals (SIGHUP, SIGTERM, SIGINT,
// SIGPIPE: see terminal/quit.h), SIGWINCH, the stops and the fatal signals.
// A fatal signal puts the terminal back before the process dies.
void ttsignals();
// Waits for one byte (blocking mode). End of input or a read error puts the
// terminal back, saves the changed buffers, prints
// "** Horrible read error occured **" and ends the program with status 1; a
// quit signal does the same without the message, and the process then dies
// of that signal. A window size change is adopted and the
// screen redrawn while waiting.
// The terminal's lines as last known (at open and after each size change).
extern int ttlines;
int scscroll(int top, int bottom, int n);
// Bytes already read from the terminal and not yet handed out.
std::size_t ttpending();
int grabwait();
// One byte within `esctime` milliseconds (timed mode), or -1 when none came.
int grabnowait();
// Adopts a terminal of lines x cols: the largest sizes grow to hold it, the
// screens are fitted to it and the display is redrawn, the message line
// (a prompt with its reply so far) shown again.
void ttresize(int lines, int cols);

// ---- Keyboard input and key-sequence translation (keyboard.cpp) ----

// Where cook() takes its bytes: the terminal, or a script in tests.
struct KeySource {
    int (*wait)();     // one byte, waiting as long as it takes
    int (*nowait)();   // one byte within the sequence timeout, or -1
};
extern KeySource keysource;
// How long the rest of a sequence is waited for after its first byte, in
// milliseconds ("$esctime", 500 at start; 0 to 10000): a lone ESC is the
// meta prefix once that has passed. Every byte of a sequence gets as long.
constexpr int MAXESCTIME = 10000;
extern int esctime;

// A node of the key-sequence trie. A node without child completes a
// sequence and carries its code; a node with a child never does.
struct KeyNode {
    KeyNode *sibling;
    KeyNode *child;
    unsigned char byte;
    int code;
};
constexpr int NKEYNODES = 300;
extern std::array<KeyNode, NKEYNODES> keymap;
extern int nxtkey;                              // next free node
extern std::array<unsigned char, 256> keyseq;   // byte begins a sequence

// The terminal key capabilities loaded into the map at open, in order.
struct KeyCap {
    const char *cap;
    int code;
};
constexpr int NKEYCAPS = 41;
extern const std::array<KeyCap, NKEYCAPS> keybind;

constexpr int NINBUF = 64;
extern std::array<int, NINBUF> inbuf;
extern int inbufh;
extern int inbuft;

// Stores a sequence (NUL-terminated, at least 2 bytes) with its key code.
// Nothing is stored when the sequence is a beginning of a stored one or
// equal to one, when a stored sequence is a beginning of it, or when the
// trie has too few free nodes left.
void addkey(const char *seq, int code);
// Empties the trie and the queue (terminal open, tests).
void keyreset();
// Appends an entry to the input queue; a full queue beeps and drops it.
void qin(int entry);
// Reads one byte and what follows it, queueing plain bytes or a key code.
// After ESC a sequence of the terminal's key table gives its code; any
// other sequence is read by its shape (CSI, SS3, the Linux console's
// function keys, the X10 mouse report) to its end, and gives the code of
// the xterm, VT220, rxvt or Linux console key it is (modifier parameters
// give S-, A- and ^: control-Left is FN^B), a mouse key, a paste, or
// nothing: an unknown key beeps, a report (focus, answers) is dropped
// quietly, and none of its bytes becomes text. ESC followed by a byte that
// begins no sequence, or by nothing within the wait, is the meta prefix.
void cook();
int ttgetc();

// ---- Mouse reports and bracketed paste of xterm-compatible terminals ----

// The terminal entry says the terminal reports the mouse as xterm does (its
// "Km" string begins with ESC [); set when the terminal is opened. Only then
// are mouse reporting and bracketed paste turned on and their sequences
// decoded.
extern int xtermkeys;
// Mouse reporting (modes 1000, 1002 and 1006) is on at the terminal.
extern int mousereport;
// Turns bracketed paste on, and mouse reporting when `mouseflag` is set;
// and both off. The keyboard open and close (term.kbdopen, term.kbdclose)
// call them, so exit, suspend and anything that hands the terminal to
// another program (shell commands) turn reporting off and back on.
void xterm_on();
void xterm_off();
// Sends the off sequences with write() alone: safe in a signal handler.
void xterm_off_now();
// Brings the terminal's mouse reporting in line with `mouseflag` (before
// each key is read).
void mousesync();

// A mouse report (SGR: ESC [ < b ; x ; y M for a press or motion, m for a
// release; X10: ESC [ M and three bytes; urxvt: ESC [ b ; x ; y M) becomes
// the coded key 0, flags, column, row, character of the mouse code: left
// press MSa, release MSb; middle MSc, MSd; right MSe, MSf; motion with a
// button held MSm; the wheel MSw (up) and MSx (down) (S- with shift, M- with
// meta, ^ with control). Button codes that run no command (the wheel's are
// kept), positions beyond the terminal and malformed reports are dropped,
// and every report while reporting is off.
//
// Bracketed paste: the text between ESC [ 200 ~ and ESC [ 201 ~ is kept in
// pastebuf, in pieces of at most NPASTE bytes, each handed out as the key
// KPASTE; `pastefirst` is set for the first piece of a paste. A paste whose
// end never comes ends, after half a second without input, at the first
// byte that is not text (a control character other than tab, carriage
// return and line feed), which is then read as a key: nothing is lost.
constexpr int KPASTE = 0x8000 | KFUNC | 'P';
constexpr int NPASTE = 65536;
extern std::array<char, NPASTE> pastebuf;
extern int pastelen;
extern int pastefirst;
extern int inpaste;   // a paste has begun and its end has not been seen
