// The current-record globals shared by every module.
#include "text/core.h"

Buffer *bheadp = nullptr;
Buffer *curbp = nullptr;
Window *curwp = nullptr;
Window *wheadp = nullptr;
Screen *first_screen = nullptr;
uint32_t gmode = 0;
int gfcolor = COLOR_DEFAULT;
int gbcolor = COLOR_DEFAULT;
