// Abbreviations. The table is empty until the abbreviation commands exist,
// so no word is ever an abbreviation.
#include "edit/abbrev.h"

int ab_quick = FALSE;

void ab_init() {}
void ab_save(int) {}
int ab_expand() { return FALSE; }
int ab_pending() { return FALSE; }
