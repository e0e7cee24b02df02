// The lock-file reader over arbitrary bytes: a file found locked by a lock
// file of any content is never taken over (the lock file stays as it was),
// and the report is one line of plain text: the holder "user@host at time"
// from a well-formed file, "LOCK ERROR -- " and the reason otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/lock.h"
#include "headless.h"
#include "files.h"

namespace {

std::string dir;

// The holder a well-formed lock file names: four lines of printable text,
// the first a process number, none with white space at its end, and no NUL
// after them; "" when the bytes are not that.
std::string holder(const std::string &bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (lines.size() < 4) {
        const std::size_t nl = bytes.find('\n', at);
        if (nl == std::string::npos)
            return "";
        lines.push_back(bytes.substr(at, nl - at));
        at = nl + 1;
    }
    if (bytes.size() > 4 * NLOCKLINE || bytes.find('\0') != std::string::npos)
        return "";   // a NUL anywhere in what is read marks the file damaged
    for (const std::string &l : lines) {
        if (l.size() >= NLOCKLINE - 1 || (!l.empty() && (l.back() == ' ' || l.back() == '\t')))
            return "";
        for (const char c : l)
            if (c < 32 || c == 127)
                return "";
    }
    if (lines[0].empty() || lines[0].find_first_not_of("0123456789") != std::string::npos ||
        lines[1].empty() || lines[3].empty())
        return "";
    return (lines[1] + "@" + lines[2] + " at " + lines[3]).substr(0, NSTRING - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (dir.empty()) {
        headless::start_editor();
        char tmpl[] = "/tmp/velmora-fuzz-lock-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
        ::mkdir((dir + "/_xlk").c_str(), 0777);
    }
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string lockfile = dir + "/_xlk/f";
    const int fd = ::open(lockfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);

    const char *got = dolock((dir + "/f").c_str());
    if (got == nullptr || slurp(lockfile) != bytes)
        std::abort();   // someone else's lock taken over
    const std::string report = got;
    if (report.size() >= NSTRING)
        std::abort();
    for (const char c : report)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            std::abort();
    const std::string expected = holder(bytes);
    if (!expected.empty() && report != expected)
        std::abort();
    return 0;
}
