// The terminal driver. This first version refuses to open: the termcap
// driver arrives with the terminal release.
#include "terminal/term.h"

#include <cstdio>
#include <unistd.h>

static int nothing() { return 0; }
static int nothing1(int) { return 0; }
static int nothing2(int, int) { return 0; }
static int refuse() {
    std::fputs("velmora: no terminal driver in this build\n", stdout);
    return 1;
}
static int eof_key() { return -1; }

const TermDriver tcapdriver = {
    24, 23, 80, 80, 0, 0, 8, 64, 10,
    refuse, nothing, nothing, nothing, eof_key, nothing1, nothing,
    nothing2, nothing, nothing, nothing, nothing, nothing1, nothing1,
    nothing1, nothing1,
};

TermDriver term = tcapdriver;

int typahead() { return FALSE; }
