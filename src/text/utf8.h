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
