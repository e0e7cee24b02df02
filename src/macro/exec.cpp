// Command lines, procedures, macro files and buffer execution.
#include "macro/exec.h"

#include "command/bind.h"

int dofile(const char *) { return notavail(FALSE, 1); }
int dobuf(Buffer *) { return notavail(FALSE, 1); }
