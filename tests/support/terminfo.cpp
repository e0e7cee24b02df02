/*
 * Writes the terminfo source into a fresh temporary directory and compiles it there with tic; the
 * destructor deletes the directory.
 */
#include "terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vpty {

TermEntries::TermEntries(const char *source) {
    char templ[] = "/tmp/velmora-terms-XXXXXX";
    if (mkdtemp(templ) == nullptr)
        return;
    // Set before the later steps can fail, so the destructor cleans up even then.
    dir_ = templ;
    const std::string src = dir_ + "/entries.src";
    FILE *f = std::fopen(src.c_str(), "w");
    if (f == nullptr)
        return;
    std::fputs(source, f);
    std::fclose(f);
    ok_ = std::system(("tic -o " + dir_ + " " + src + " >/dev/null 2>&1").c_str()) == 0;
}

TermEntries::~TermEntries() {
    // With ec a failed removal is not thrown out of the destructor.
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

}  // namespace vpty
