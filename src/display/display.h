// The display: the virtual screen (what the windows should show) and the
// physical screen (what the terminal is believed to show), the update that
// sends only their differences, the mode lines drawn into the virtual screen
// and the message line written straight to the terminal.
#pragma once
#include <array>
#include <cstdint>
#include "text/core.h"
#include "command/commands.h"

// The program's name and version text, shown on every mode line.
constexpr const char *PROGNAME = "Velmora";
constexpr const char *VERSION = "1.0";

// Row flags.
constexpr uint32_t VR_STALE = 0x01;     // physical: the terminal's row is unknown
constexpr uint32_t VR_CHANGED = 0x02;   // virtual: compare and send this row
constexpr uint32_t VR_EXTENDED = 0x04;  // virtual: the point's line shifted left

// No highlight: hlstart is 999 and hlend 0.
constexpr int32_t HL_NONE_START = 999;
constexpr int32_t HL_NONE_END = 0;

// One text row of an image: these fields, then one character per column of
// the image's width (term.maxcols when it was allocated), then in UTF-8 mode
// CELLX more bytes per column for the columns whose character is not one
// printable ASCII byte. Such a column holds a kind byte below 0x20 (never a
// character of its own: controls are drawn as "^X"):
//   CELL_UTF  the column's character is the UTF-8 text in its extra bytes
//             (NUL-padded); a wide one is followed by a CELL_CONT column
//   CELL_CONT the right half of the wide character on its left
//   CELL_REV  the ASCII character in its first extra byte, in reverse video
//             (the visible form of bytes that are not text)
struct VideoRow {
    uint32_t flags;
    int32_t curfg;    // colours the row was last written with
    int32_t curbg;
    int32_t wantfg;   // colours it should be written with
    int32_t wantbg;
    int32_t hlstart;  // first highlighted column
    int32_t hlend;    // column after the last highlighted one
    int32_t hlstate;  // virtual: the highlighter's state at the start of the
                      // line drawn in the row, -1 when not highlighted
    char *text() { return reinterpret_cast<char *>(this + 1); }
    const char *text() const { return reinterpret_cast<const char *>(this + 1); }
};

// After the extra bytes, one colour byte per column: the foreground of the
// column's character, CELL_ROWFG for the row's own (wantfg), else a colour
// code plus one. Only highlighted text has colours of its own.
constexpr int CELLX = 16;
constexpr uint8_t CELL_ROWFG = 0;
constexpr char CELL_CONT = 0x00;
constexpr char CELL_UTF = 0x01;
constexpr char CELL_REV = 0x02;

// The images: vrows rows of vcols characters each (0 before the first
// allocation). Every loop covers term.rows rows and term.cols columns.
extern VideoRow **vscreen;
extern VideoRow **pscreen;
extern int vrows;
extern int vcols;

extern int vtrow, vtcol;     // virtual write position
extern int ttrow, ttcol;     // terminal cursor as last sent; 1000: unknown
extern int currow, curcol;   // the point's screen position
extern int lbound;           // left shift of the extended line
extern int taboff;           // tab expansion offset while drawing shifted
extern int sgarbf;           // a full redraw is pending
extern int mpresf;           // the message line holds text
extern int sscroll;          // smooth scrolling
extern int hscroll;          // whole-window horizontal scrolling
extern int hjump;            // columns per horizontal scroll step
extern int disphigh;         // show high-bit characters as ^!
extern int hilite;           // first of the two marks bounding the highlight
extern int tabsize;          // hard tab width; 0 shows tabs as ^I
extern int modeflag;         // mode lines are shown
extern int flickcode;        // "$flicker": kept and reported only
extern int discmd;           // messages and prompts are shown
extern int disinp;           // typed input is echoed
extern int timeflag;         // time on the bottom mode line
extern int dispundo;         // undo count on the current mode line
extern int posflag;          // line and column on the current mode line
extern std::array<char, 6> lasttime;          // the time last shown, "hh:mm"
extern std::array<char, NSTRING> lastmesg;    // the last message composed
extern int lastptr;                           // write position in lastmesg

// Terminal abilities set by the terminal driver when it opens: reverse video
// ("so" and "se") and erase to end of line ("ce").
extern int revexist;
extern int eolexist;
// A key pushed back for the next read (a pop-up listing ended by a key other
// than space leaves that key here).
extern int cpending;
extern int charpending;

// Asked before and during an update whether a key is waiting; typahead by
// default (tests put in their own).
extern int (*keywaiting)();

// Opens the terminal and builds the images; an allocation failure requests
// the exit with status 1. TRUE, or FALSE after requesting the exit.
int vtinit();
// Erases the message line, parks the cursor there and closes the terminal.
void vttidy();
// (Re)allocates both images for the terminal's maxrows × maxcols (and at
// least rows × cols); every physical row becomes stale and a full redraw is
// requested. FALSE when memory ran out: the old images stay as they were.
int vtsize();
// Frees the images and puts every display global back to its start value.
void vtreset();

void vtmove(int row, int col);
void vtputc(int c);
void vteeol();

// Brings the terminal up to date; force: even with keys waiting. FALSE only
// when the images could not be made to cover the terminal.
int update(int force);
void reframe(Window *wp);
void updone(Window *wp);
void updall(Window *wp);
void updpos();
void upddex();
void updext();
void update_hilite();
void updgar();
// Moves rows of windows whose text shifted with the terminal's own
// scrolling, when it has one, so that updupd sends only the new rows.
void updscroll();
void updupd(int force);
void update_line(int row, VideoRow *vp, VideoRow *pp);
void update_size();
// Shows bp over the windows a page at a time ("--- more ---"); TRUE.
int pop(Buffer *bp);
// The display width of the first pos characters of lp, as drawn.
int dispcol(const Line *lp, int32_t pos);
// The offset in lp of the character drawn over display column col (counted
// from the line's start, as drawn: wide characters, combining marks, tabs,
// two-column control characters, the character mode in force); lp's length
// when the line ends before that column.
int32_t dispoffset(const Line *lp, long col);
// Work counters, never reset by the display: bytes of text handed to vtputs
// (or, for a row drawn in UTF-8 mode, looked at before it reached the right
// edge), and bytes of line text stepped over while counting columns. A row of a
// line of megabytes costs what reaches into the window, and the point's
// line is counted through at most once an update.
extern long vtrendered;
extern long colcounted;
// The extra bytes of column col of an image row.
char *cellextra(VideoRow *vp, int col);
const char *cellextra(const VideoRow *vp, int col);
// The colour bytes of an image row, one per column.
uint8_t *cellcolours(VideoRow *vp);
const uint8_t *cellcolours(const VideoRow *vp);
// What column col of vp shows, as UTF-8 text ("" for the right half of a
// wide character); valid until the next call. For tests and listings.
const char *celltext(const VideoRow *vp, int col);
// Draws n bytes of text at the virtual write position: byte by byte with
// vtputc outside UTF-8 mode, character by character in it.
void vtputs(const char *s, int n);

// Mode lines.
void modeline(Window *wp);
void getdtime(std::array<char, 6> &dst);
// TRUE when the clock text shown on the mode line is out of date.
int timechanged();
void upmode();   // redraw the mode lines of the current screen
void upwind();   // redraw every window of the current screen

// The message line. mlwrite directives: %d %o %x (int), %D (long), %s,
// %f (int scaled by 100); "%" before any other character shows it.
void movecursor(int row, int col);
// Shows a message. It never moves the terminal's rows: a line break in fmt
// (or anywhere in a forced message) puts the text before it on the row
// above the message line until the next update, and goes on below; other
// control characters, and line breaks inside "%s" arguments, show as "^"
// and a letter.
void mlwrite(const char *fmt, ...);
void mlforce(const char *s);   // verbatim, even when discmd is off
void mlabort(const char *s);   // the same, for failures
void mlerase();
void mlferase();
void mlout(int c);
// Shows byte c of message-line text at ttcol and advances ttcol by the
// columns it takes; the last column is never written, and with show false
// only the columns are counted. A byte is shown in its form (byteform):
// a control character as "^" and a letter, 0x80-0x9F outside UTF-8 mode as
// two hex digits in reverse video, never sent as it is. In UTF-8 mode the
// bytes of a character are gathered and shown whole, in its width, and a
// byte of no character or a character with no printable form shows as hex
// digits.
void mlshow(int c, int show);
// Ends a character mlshow is still gathering: its bytes show as bytes of no
// character (shown or counted). Returns how many bytes there were.
int mlshowend(int show);
// Forgets a character mlshow is gathering; returns how many bytes it had.
int mlshowdrop();
void mlputs(const char *s);
void mlputi(int i, int radix);
void mlputli(long l, int radix);
void mlputf(int s);
