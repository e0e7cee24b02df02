// The kill ring.
#include "text/kill.h"

void kinit() {}

// The ring keeps nothing yet; deletions that feed it still succeed.
int kinsert(int, int) { return TRUE; }
