// The core records: a Line holds the characters of one text line, a Buffer a
// circular list of lines with its name, file name, modes and saved positions,
// a Window shows part of one buffer on a band of terminal rows with its own
// point and marks, and a Screen is a complete layout of windows. Also the
// status codes, the flag and mode bits, the fixed field sizes and the global
// "current" pointers that every module relies on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Statuses of every command and most operations.
constexpr int FALSE = 0;
constexpr int TRUE = 1;
constexpr int ABORT = 2;

// Fixed field sizes, terminator included.
constexpr int NFILEN = 4096;   // file names: the system's path limit
constexpr int NBUFN = 128;     // buffer names
constexpr int NKEY = 128;      // encryption keys
constexpr int NSTRING = 128;   // messages, replies, patterns
constexpr int NLINE = 256;     // command lines (255 characters)
constexpr int MARKCOUNT = 16;  // numbered marks per window and buffer

// A line holds at most this many characters; an insertion that would pass it
// is refused, so no count ever wraps.
constexpr int32_t MAXLINE = 1 << 30;

// The character that stands for a line break inside strings handed to the
// line primitives, in the kill ring and in pattern matching.
constexpr int LINEBREAK = 13;

struct Buffer;
struct UndoRec;

// These fields, then the line's characters; the text carries no terminator.
// The record is packed, 20 bytes with no alignment of its own, so that the
// lines of a file, carved one after another from shared blocks, cost their
// record and their text and almost nothing more (a million lines of a file
// are a million records). How many characters a line can hold without
// reallocation, its capacity, is kept by the line primitives (lcapacity in
// text/line.h). The header line of a buffer has capacity 0 and holds no text.
struct __attribute__((packed)) Line {
    Line *next;
    Line *prev;
    int32_t length;   // 0 <= length <= lcapacity(line)
    char *text() { return reinterpret_cast<char *>(this + 1); }
    const char *text() const { return reinterpret_cast<const char *>(this + 1); }
};
static_assert(sizeof(Line) == 20 && alignof(Line) == 1);

// Buffer flags.
constexpr uint8_t BUF_INVISIBLE = 0x01;
constexpr uint8_t BUF_CHANGED = 0x02;
constexpr uint8_t BUF_TRUNCATED = 0x04;
constexpr uint8_t BUF_NARROWED = 0x08;

// Mode bits, in the order of `modename` and `modecode`.
constexpr uint32_t MODE_WRAP = 0x001;
constexpr uint32_t MODE_CMODE = 0x002;
constexpr uint32_t MODE_SPELL = 0x004;
constexpr uint32_t MODE_EXACT = 0x008;
constexpr uint32_t MODE_VIEW = 0x010;
constexpr uint32_t MODE_OVER = 0x020;
constexpr uint32_t MODE_MAGIC = 0x040;
constexpr uint32_t MODE_CRYPT = 0x080;
constexpr uint32_t MODE_ASAVE = 0x100;
constexpr uint32_t MODE_REP = 0x200;
constexpr uint32_t MODE_ABBREV = 0x400;
constexpr int NUMMODES = 11;
constexpr std::array<std::string_view, NUMMODES> modename = {
    "WRAP", "CMODE", "SPELL", "EXACT", "VIEW", "OVER",
    "MAGIC", "CRYPT", "ASAVE", "REP", "ABBREV"};
constexpr std::string_view modecode = "WCSEVOMYARB";
static_assert(modecode.size() == NUMMODES);

// What a buffer knows of its file on disk, taken when the file was read or
// saved: a save compares it with the file as it is now, so that a file
// changed by another program is not overwritten unasked.
constexpr uint8_t STAMP_NONE = 0;     // no file read or written yet
constexpr uint8_t STAMP_KNOWN = 1;    // the fields below describe the file
constexpr uint8_t STAMP_UNREAD = 2;   // the file exists but could not be read
struct FileStamp {
    uint64_t dev;
    uint64_t ino;
    int64_t size;
    int64_t mtime_sec;
    int64_t mtime_nsec;
    uint64_t name;                // hash of the file name it was taken for
    uint8_t state;                // STAMP_ value
};

// A parameter name of a stored procedure.
struct ArgName {
    ArgName *next;
    char name[1];   // allocated as long as the name needs
};

struct Buffer {
    Buffer *next;                 // buffer list, ascending byte order of name
    Line *dotline;                // saved point, valid while no window shows it
    int32_t dotpos;
    std::array<Line *, MARKCOUNT> marklines;   // nullptr: mark not set
    std::array<int32_t, MARKCOUNT> markpos;
    int32_t firstcol;             // saved horizontal scroll
    Line *header;                 // the circular list's header line
    Line *narrowtop;              // lines hidden above while narrowed
    Line *narrowbottom;           // lines hidden below while narrowed
    uint8_t active;               // 0: file named but not read yet
    int16_t windows;              // windows on all screens showing it
    int16_t execs;                // macro executions in progress
    uint8_t flags;                // BUF_ flags
    uint32_t modes;               // MODE_ bits
    std::array<char, NFILEN> filename;
    std::array<char, NBUFN> name;
    std::array<char, NKEY> cryptkey;   // kept in its enciphered form
    int32_t argcount;             // -1: no parameter count set yet
    ArgName *arglist;
    UndoRec *undolist;            // newest record first
    int32_t undocount;
    int32_t lastaccess;           // `access_time` when it last became current
    FileStamp stamp;              // the file as last read or saved
    // What the highlighter keeps of the buffer (highlight/highlight.h).
    uint8_t hlang;                // 0: not decided; HLANG_NONE; else language + 1
    uint8_t hlforced;             // hlang was set through "$hlang"
    uint8_t hlndirty;             // changed lines listed in hldirty; HLDIRTY + 1: more
    std::array<Line *, 8> hldirty;
    Line *hlfront;                // the furthest line whose start state is kept
    uint32_t hlnamehash;          // hash of the file name hlang was decided for
};
constexpr uint8_t HLANG_NONE = 255;
constexpr int HLDIRTY = 8;

// Window update flags.
constexpr uint8_t WIN_FORCE = 0x01;
constexpr uint8_t WIN_MOVE = 0x02;
constexpr uint8_t WIN_EDIT = 0x04;
constexpr uint8_t WIN_HARD = 0x08;
constexpr uint8_t WIN_MODE = 0x10;
constexpr uint8_t WIN_COLOR = 0x20;

struct Window {
    Window *next;                 // next window of the screen, top to bottom
    Buffer *buffer;
    Line *topline;                // line on the window's first row
    Line *dotline;                // the point
    int32_t dotpos;
    std::array<Line *, MARKCOUNT> marklines;
    std::array<int32_t, MARKCOUNT> markpos;
    int16_t toprow;               // terminal row of the first text row
    int16_t rows;                 // text rows, mode line not counted
    int16_t force;                // reframe row: 0 centre, >0 from top, <0 from bottom
    uint8_t flags;                // WIN_ flags
    int8_t fcolor;
    int8_t bcolor;
    int32_t firstcol;             // first text column displayed
    uint8_t hlguessed;            // the colours were drawn from a guessed state
    uint8_t hlguess;              // the state guessed for topline
};

struct Screen {
    Screen *next;                 // the current screen is always first
    Window *windows;
    Window *curwin;
    char *name;                   // allocated copy
    int16_t roworg;
    int16_t colorg;
    int16_t nrows;                // index of the message line
    int16_t ncols;
};

// A command: f is non-zero when a numeric argument was given, n is the
// argument (1 when none). Returns TRUE, FALSE or ABORT.
using CmdFn = int (*)(int f, int n);

// Extended key code flags above the character in the low byte.
constexpr int KCONTROL = 0x0100;
constexpr int KMETA = 0x0200;
constexpr int KCTLX = 0x0400;
constexpr int KFUNC = 0x0800;
constexpr int KMOUSE = 0x1000;
constexpr int KSHIFT = 0x2000;
constexpr int KALT = 0x4000;

// The mouse wheel's letters in a mouse code (KMOUSE | letter, with the
// modifier flags of the report). The presses and releases of the buttons
// use 'a' to 'f' and a move 'm'. No default binding names the wheel: an
// unbound wheel code scrolls the window under the pointer.
constexpr int MOUSE_WHEELUP = 'w';
constexpr int MOUSE_WHEELDOWN = 'x';

// Command result flags in `thisflag` / `lastflag`.
constexpr int CMD_LINEMOVE = 0x1;
constexpr int CMD_KILL = 0x2;
constexpr int CMD_HUNT = 0x4;
constexpr int CMD_YANK = 0x8;

// The terminal: its sizes and a table of operations. `rows` is the index of
// the message line (terminal lines - 1).
struct TermDriver {
    short maxrows;
    short rows;
    short maxcols;
    short cols;
    short roworg;
    short colorg;
    short margin;       // columns kept before an extended line is shifted
    short scrollsize;   // columns an extended line is shifted by
    int pause;          // length of the fence-match pause
    int (*open)();
    int (*close)();
    int (*kbdopen)();
    int (*kbdclose)();
    int (*readchar)();
    int (*writechar)(int c);
    int (*flush)();
    int (*move)(int row, int col);
    int (*eraseeol)();
    int (*eraseeop)();
    int (*cleardesk)();
    int (*beep)();
    int (*reverse)(int state);
    int (*resolution)(int n);
    int (*setfg)(int color);
    int (*setbg)(int color);
    // Moves rows top..bottom of the terminal up by n rows (down when n is
    // negative); the rows uncovered are blank and the cursor is left
    // anywhere. nullptr when the terminal cannot scroll a part of itself.
    int (*scroll)(int top, int bottom, int n);
};

// The current records.
extern Buffer *bheadp;        // first buffer of the buffer list
extern Buffer *curbp;         // current buffer, the buffer of curwp
extern Window *curwp;         // current window, on the current screen
extern Window *wheadp;        // first window of the current screen
extern Screen *first_screen;  // the screen list; the current screen first
extern uint32_t gmode;        // modes new buffers start with
// A colour is one of the 16 colour names (0-15) or COLOR_DEFAULT, the
// terminal's own foreground or background, whatever the user set it to.
// Nothing set by the user (a startup file, "set", a mode colour) leaves
// every cell in the terminal's own colours: no colour string is sent.
constexpr int COLOR_DEFAULT = 16;
extern int gfcolor;           // colours of new windows, COLOR_DEFAULT at start
extern int gbcolor;
extern int32_t access_time;   // raised on every buffer switch

// Fills a fixed field; always terminates. Returns false when src was cut.
template <std::size_t N>
bool setfield(std::array<char, N> &dst, std::string_view src) {
    std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst.data(), src.data(), n);
    dst[n] = '\0';
    return n == src.size();
}

// Copies at most max characters of src (stopping at its end) into dst and
// terminates it; dst needs max + 1 bytes. Returns dst.
char *bytecopy(char *dst, const char *src, int max);
// A newly allocated copy of s, or nullptr when memory is exhausted (the caller
// reports it).
char *copystr(const char *s);
