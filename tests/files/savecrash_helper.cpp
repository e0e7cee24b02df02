// The program the crash test stops at each system call of a save: in the
// current directory, the buffer holds the text of argv[2], repeated argv[3]
// times, for the file "f" and is saved the way argv[1] names ("save",
// "append" or "emergency"); "read" reads "f" instead, as the next editor
// started on it would.
// The save lies between two markers the test finds in the trace of the
// calls: access("velmora-begin") and access("velmora-end").
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file.h"
#include "headless.h"
#include "text/core.h"

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    headless::start_editor();
    if (std::strcmp(argv[1], "read") == 0) {
        const bool ok = readin("f", FALSE) == TRUE;
        headless::reset_editor();
        return ok ? 0 : 1;
    }
    std::string text;
    for (int i = std::atoi(argv[3]); i > 0; --i)
        text += argv[2];
    headless::set_text(text);
    setfield(curbp->filename, "f");
    curbp->flags |= BUF_CHANGED;
    (void)::access("velmora-begin", F_OK);
    bool ok = false;
    if (std::strcmp(argv[1], "save") == 0)
        ok = writeout("f", "w") == TRUE;
    else if (std::strcmp(argv[1], "append") == 0)
        ok = writeout("f", "a") == TRUE;
    else if (std::strcmp(argv[1], "emergency") == 0)
        ok = emergency_save() == 0;
    (void)::access("velmora-end", F_OK);
    headless::reset_editor();
    return ok ? 0 : 1;
}
