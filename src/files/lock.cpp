// File locking. No file is locked until the locking release.
#include "files/lock.h"

int lockchk(const char *) { return TRUE; }
int lockrel() { return TRUE; }
