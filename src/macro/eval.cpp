// Values and variables of the macro language.
#include "macro/eval.h"

#include "display/display.h"

void varinit() {}

// No variable exists until the macro language does.
int cmdline_setvar(const char *name, const char *, int *consumed) {
    *consumed = 0;
    mlwrite("%%No such variable as '%s'", name);
    return FALSE;
}
