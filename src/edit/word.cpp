// Words, paragraphs and fill.
#include "edit/word.h"

#include "command/bind.h"
#include "text/char.h"

int fillcol = 72;

int isinword(int c) {
    return is_letter(c) || is_digit(c) || c == '_';
}

