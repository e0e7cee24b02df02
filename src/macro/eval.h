// Values, variables and the built-in functions of the macro language.
#pragma once
#include "text/core.h"

void varinit();
// Sets a variable named on the command line ("-i"): FALSE after
// "%No such variable as '%s'" when there is no such variable.
int cmdline_setvar(const char *name, const char *value, int *consumed);
