// State that the display reads but the terminal driver and the key reader
// own: whether the terminal has reverse video and erase to end of line, and
// the key pushed back for the next read. The definitions here are weak, so
// that the owners' own definitions take their place once those modules
// define them; until then these start values stand.
#include "display/display.h"

[[gnu::weak]] int revexist = FALSE;
[[gnu::weak]] int eolexist = TRUE;
