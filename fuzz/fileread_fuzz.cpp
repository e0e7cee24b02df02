// The file reader over arbitrary bytes, and the writer after it: every line
// read and written back gives the file's bytes again, except that the
// carriage returns ending a line are dropped, a last line gains its newline
// and a last line of nothing but carriage returns goes. A line longer than
// the limit stops the reading with fionomem, and only then. The first byte
// picks the line limit and how many times the rest is repeated (to pass
// the reader's block of 256 KiB).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/fileio.h"
#include "headless.h"
#include "files.h"

namespace {

std::string dir;


std::string_view dropcr(std::string_view s) {
    while (!s.empty() && s.back() == '\r')
        s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (dir.empty()) {
        headless::start_editor();
        char tmpl[] = "/tmp/velmora-fuzz-read-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
    }
    if (size == 0)
        return 0;
    constexpr int32_t limits[] = {MAXLINE, 1, 7, 64, 300000, 1 << 20, 3, 1000};
    fio_maxline = limits[data[0] & 7];
    const int repeat = (data[0] & 0x80) ? 200 : 1;
    std::string bytes;
    for (int i = 0; i < repeat; ++i)
        bytes.append(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string in = dir + "/in", out = dir + "/out";
    spit(in, bytes);

    // What the reader must give: the lines up to the first that is too long.
    std::string expected;
    bool toolong = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t nl = bytes.find('\n', at);
        const std::string_view raw(bytes.data() + at, (nl == std::string::npos ? bytes.size() : nl) - at);
        if (raw.size() > static_cast<std::size_t>(fio_maxline)) {
            toolong = true;
            break;
        }
        const std::string_view line = dropcr(raw);
        if (nl != std::string::npos || !line.empty())
            expected.append(line).push_back('\n');
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }

    if (ffropen(in.c_str()) != fiook)
        std::abort();
    std::vector<std::string> lines;
    int32_t length = 0;
    int s;
    while ((s = ffgetline(&length)) == fiook) {
        if (length < 0 || length > fio_maxline || fline[length] != '\0')
            std::abort();
        lines.emplace_back(fline, static_cast<std::size_t>(length));
    }
    if (s != (toolong ? fionomem : fioeof))
        std::abort();
    ffclose();

    if (ffwopen(out.c_str(), "w") != fiook)
        std::abort();
    for (const std::string &line : lines)
        if (ffputline(line.data(), static_cast<int32_t>(line.size())) != fiook)
            std::abort();
    if (ffclose() != fiook || slurp(out) != expected)
        std::abort();
    fio_maxline = MAXLINE;
    return 0;
}
