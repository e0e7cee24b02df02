// Windows of the current screen. This first version has no window commands
// yet; pop-ups are refused until the window module is built.
#include "display/window.h"

#include "display/display.h"

int wpopup(Buffer *) {
    mlwrite("[Not available yet]");
    return FALSE;
}
