// The tags file reader over arbitrary bytes: the word under the point is
// looked up in a tags file of the input's bytes (the word is the start of
// the input's first line), then the next definitions and the way back.
// Never a crash, every command gives TRUE, FALSE or ABORT, and after each
// every window, point and mark is valid. File names with "/" and ".." are
// read as the reader reads them, but kept inside the scratch directory: a
// name with a "/" is made to start with the directory (an absolute one as
// it stands after it), and the directory lies deep enough below a scratch
// root of its own that the ".." of the name cannot climb out of it; only a
// name with more ".." than that depth is skipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/commands.h"
#include "files/lock.h"
#include "files.h"
#include "headless.h"
#include "search/tags.h"
#include "text/buffer.h"

namespace {

std::string dir;

// Scratch root, and the directory DEPTH levels below it where the tags
// file and the source files lie.
constexpr int DEPTH = 8;
std::string root;

// How far the components of name climb above where it starts (0 when it
// never goes above).
int climb(const std::string &name) {
    int depth = 0, lowest = 0;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (part == "..")
            lowest = std::min(lowest, --depth);
        else if (!part.empty() && part != ".")
            ++depth;
        at = end + 1;
    }
    return -lowest;
}

// The bytes with every file field that holds a "/" moved under dir; false
// when a name climbs out of the scratch root. The field is found as the
// reader finds it: after the first tab, past tabs and blanks, up to the
// next tab (or blank when the line has no more tabs).
bool confine(const std::string &bytes, std::string &out) {
    out.clear();
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        const bool nl = end != std::string::npos;
        if (!nl)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        std::size_t f = line.find('\t');
        if (f != std::string::npos)
            f = line.find_first_not_of("\t ", f);
        if (f != std::string::npos) {
            std::size_t fe = line.find('\t', f);
            if (fe == std::string::npos)
                fe = line.find(' ', f);
            const std::size_t len = fe == std::string::npos ? std::string::npos : fe - f;
            const std::string field = line.substr(f, len);
            if (field.find('/') != std::string::npos && fe != std::string::npos) {
                // After the directory an absolute name climbs from the root.
                if (climb(field) > (field[0] == '/' ? 0 : DEPTH))
                    return false;
                const std::string moved = (field[0] == '/' ? root : dir + "/") + field;
                line.replace(f, field.size(), moved);
            }
        }
        out += line;
        if (nl)
            out += '\n';
    }
    return true;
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
        root = dir = tmpl;
        for (int i = 0; i < DEPTH; ++i) {
            dir += "/d" + std::to_string(i);
            if (::mkdir(dir.c_str(), 0700) != 0)
                std::abort();
            spit(dir + "/a.c", "int alpha;\n");
        }
        spit(dir + "/a.c", "int alpha;\nvoid beta(void)\n{\n}\n#define GAMMA 3\n");
        spit(dir + "/b.c", "static int alpha = 2;\n\tbeta();\n");
    }
    std::string bytes;
    if (!confine(std::string(reinterpret_cast<const char *>(data), size), bytes))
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
