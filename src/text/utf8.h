// UTF-8 text. When the locale's character set is UTF-8 the editor is in
// UTF-8 mode: a valid UTF-8 sequence is one character, drawn in as many
// columns as the system's wcwidth gives it, and a base character with the
// combining (zero-width) marks that follow it counts as one character for
// motion and deletion. A byte that is not part of a valid sequence is one
// character by itself. Outside UTF-8 mode every byte is one character, as it
// always was. Text is never converted: these functions only measure it.
//
// The raw functions (u8...) work on any bytes whatever the mode; the line
// functions (lnextc, lprevc) follow the mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include "text/core.h"

// Non-zero in UTF-8 mode. Set at start-up by utf8init and changed through
// setutf8 (the macro language's variable calls getutf8/setutf8).
extern int utf8mode;

// Call after setlocale(LC_CTYPE, ""): UTF-8 mode is on when the codeset of
// the locale is UTF-8. Returns the new mode.
int utf8init();
int getutf8();
// Turns UTF-8 mode on (non-zero) or off; every window is redrawn from
// scratch. Returns TRUE.
int setutf8(int on);

// No character: an invalid byte, for u8decode.
constexpr int32_t U8_INVALID = -1;

// The length of the UTF-8 sequence at s (n bytes available, n >= 1) when it
// is valid (shortest form, not a surrogate, at most U+10FFFF), with its code
// point in *cp; otherwise 1, with *cp = U8_INVALID.
int u8decode(const char *s, int n, int32_t *cp);
// Writes cp as UTF-8 into out (4 bytes at least); returns the length, 0
// when cp is not a character.
int u8encode(int32_t cp, char *out);
// Columns a code point takes on a UTF-8 terminal: 1 or 2, 0 for combining
// and other zero-width marks, -1 for one that has no printable form
// (controls, unassigned code points).
int u8width(int32_t cp);
// True for a code point drawn together with the character before it.
bool u8mark(int32_t cp);
// True when no character whose UTF-8 form begins with the byte lead is a
// mark (U+0080-U+02FF, U+0380-U+047F, U+4000-U+9FFF): a character followed
// by one of these has no marks to gather.
inline bool u8nomarks(int lead) {
    return (lead >= 0xC2 && lead <= 0xCB) || (lead >= 0xCE && lead <= 0xD1) ||
           (lead >= 0xE4 && lead <= 0xE9);
}

// One character of a text: a base character and the marks that follow it.
struct U8Char {
    int32_t cp;   // the base's code point, U8_INVALID for an invalid byte
    int base;     // bytes of the base (1 for an invalid byte)
    int len;      // bytes of the whole character, marks included
    int width;    // columns: the base's width (a lone run of marks: 1);
                  // -1 when it has no printable form (controls, invalid)
};
// The character starting at pos in s[0, len) (pos < len). Marks attach only
// to a printable base; a run of marks with no base is a character of its
// own. pos inside a sequence reads as an invalid byte.
U8Char u8char(const char *s, int len, int pos);
// The offset after the character at pos (pos < len).
int u8next(const char *s, int len, int pos);
// The offset of the character that ends at pos (pos > 0).
int u8prev(const char *s, int len, int pos);

// The start of the single sequence (or byte of none) that ends at pos
// (pos > 0), marks not gathered. From the end of a character that a forward
// walk found, it finds that character's start.
int u8back(const char *s, int pos);

// The columns s[0, n) takes when drawn in UTF-8 mode without tabs: a
// printable ASCII byte one, a control character two ("^X"), a character
// its width, a byte of no character and a character with no printable form
// two per byte (hex digits).
int u8cols(const char *s, int n);

// How a byte is shown on a terminal: the one rule of the text rows, the
// mode and message lines, prompts, completion and pop-ups. A control
// character below space and DEL show as "^" and the byte XOR 0x40 ("^[" for
// ESC); 0x80-0x9F, the C1 controls that an 8-bit terminal obeys (0x9B is
// CSI there), as two hex digits (in reverse video on the screen); every
// other byte as it is. Outside UTF-8 mode this holds for every byte, in it
// for ASCII; there a byte of no character and a character with no
// printable form (the C1 code points U+0080-U+009F among them) are hex.
enum class Form { plain, caret, hex };
constexpr Form byteform(int c) {
    c &= 0xFF;
    if (c < 0x20 || c == 0x7F)
        return Form::caret;
    return c >= 0x80 && c < 0xA0 ? Form::hex : Form::plain;
}
// The columns byte c takes in its form: 1 or 2.
constexpr int formcols(int c) { return byteform(c) == Form::plain ? 1 : 2; }

// The text s[0, n) in the form safe to write as plain text to any
// terminal, for what goes to standard error: "^X" for a control character,
// "\xHH" for a byte that is no text (0x80-0x9F; in UTF-8 mode also a byte
// of no character and the bytes of a C1 code point), every other character
// as it is. Written into out (size bytes, size >= 1, always terminated);
// a form that does not fit whole ends it. Needs no allocation and no
// locale: an emergency save calls it. Returns the bytes written.
std::size_t textform(const char *s, std::size_t n, char *out, std::size_t size);

// Changes the case of the character of len bytes at s in place: to upper
// case when upper, else to lower case (towupper/towlower). Only when the
// other form has the same UTF-8 length; TRUE when it changed.
int u8case(char *s, int len, bool upper);
// The code point that case-insensitive comparison uses (towlower); cp
// itself when it has none.
int32_t u8fold(int32_t cp);

// The offset after the character at pos in lp (pos < length), and the
// offset where the character before pos starts (pos > 0): one byte outside
// UTF-8 mode.
int32_t lnextc(const Line *lp, int32_t pos);
int32_t lprevc(const Line *lp, int32_t pos);
