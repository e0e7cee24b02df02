// The tags file reader over arbitrary bytes: the word under the point is
// looked up in a tags file of the input's bytes (the word is the start of
// the input's first line), then the next definitions and the way back.
// Never a crash, every command gives TRUE, FALSE or ABORT, and after each
// every window, point and mark is valid. Inputs naming files outside the
// scratch directory (an absolute path, "..") are skipped: reading them is
// the file reader's business, not the tags reader's.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/commands.h"
#include "files/lock.h"
#include "headless.h"
#include "search/tags.h"
#include "text/buffer.h"

namespace {

std::string dir;

void spit(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

// Whether a line names a file outside the scratch directory: its file field
// (after the first tabs) starts with "/" or holds "..".
bool outside(const std::string &bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        std::size_t f = line.find('\t');
        if (f == std::string::npos)
            continue;
        f = line.find_first_not_of("\t ", f);
        if (f == std::string::npos)
            continue;
        const std::string field = line.substr(f, line.find_first_of("\t ", f) - f);
        if (field[0] == '/' || field.find("..") != std::string::npos)
            return true;
    }
    return false;
}

void checked(int status) {
    if (status != TRUE && status != FALSE && status != ABORT)
        std::abort();
    const std::string fault = headless::windows_fault();
    if (!fault.empty()) {
        std::fprintf(stderr, "tags fuzz: %s\n", fault.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (dir.empty()) {
        char tmpl[] = "/tmp/velmora-fuzz-tags-XXXXXX";
        // No chdir: the fuzzer's corpus paths may be relative.
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
        spit(dir + "/a.c", "int alpha;\nvoid beta(void)\n{\n}\n#define GAMMA 3\n");
        spit(dir + "/b.c", "static int alpha = 2;\n\tbeta();\n");
    }
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (outside(bytes))
        return 0;
    headless::start_editor();
    spit(dir + "/tags", bytes);
    std::string word = bytes.substr(0, bytes.find_first_of("\t\n"));
    word = word.substr(0, word.find('\0'));
    headless::set_text(word + " rest\n");
    setfield(curbp->filename, (dir + "/x.c").c_str());

    checked(tagword(FALSE, 1));
    for (int i = 0; i < 3; ++i)
        checked(retagword(FALSE, 1));
    checked(backtagword(FALSE, 1));
    checked(tagword(FALSE, 1));
    checked(backtagword(FALSE, 1));

    lockrel();
    tags_reset();
    headless::reset_editor();
    return 0;
}
