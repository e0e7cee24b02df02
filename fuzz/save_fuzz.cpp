// The save over arbitrary text and settings: writeout with its copy, link
// and rename (or the rewrite in place of a file with two names), the line
// terminator, the cipher, appending, and failures injected part way through
// a rewrite in place. The first byte picks the kind of file (new, plain,
// reached through a symbolic link, with a second hard link), CRYPT mode,
// append, the terminator (a newline, CR LF, CR, or the key's bytes) and
// safe save; the second, when its top bit is set, an injected failure; the
// key follows (second byte & 15 bytes), then the text. Checked after each save:
// - the file holds the old text or exactly what the save should write: each
//   line, then the terminator; enciphered, a line keeps its length and
//   every byte outside 32..126 where it was, and the file read back in
//   CRYPT mode with the same key gives the lines again;
// - a second hard link shows the same bytes, a symbolic link stays one;
// - after a failure the next read of the file finishes the save from its
//   copy, so the file holds the new text then, or the old when the copy
//   could not be made;
// - the directory holds nothing but the files it started with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "files/crypt.h"
#include "files/file.h"
#include "files/fileio.h"
#include "files/lock.h"
#include "headless.h"
#include "text/buffer.h"

namespace {

std::string dir;

std::set<std::string> entries() {
    std::set<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        std::abort();
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.insert(e->d_name);
    ::closedir(d);
    return names;
}

void fail(const char *what) {
    std::fprintf(stderr, "save fuzz: %s\n", what);
    std::abort();
}

enum Kind { NEWFILE, PLAIN, SYMLINK, HARDLINK };

// The terminators tried; the last choice takes the key's bytes instead.
const char *const terminators[] = {"", "\r\n", "\r"};

// The lines set_text makes of text.
std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return lines;
}

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

// Whether written is what the lines give with the terminator: in clear the
// same bytes, enciphered the same length with every other byte in place.
bool written_as(const std::string &written, const std::vector<std::string> &lines,
                const std::string &lterm_text, bool crypt) {
    const std::string term = lterm_text.empty() ? "\n" : lterm_text;
    std::size_t at = 0;
    for (const std::string &line : lines) {
        if (written.size() < at + line.size() + term.size())
            return false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto w = static_cast<unsigned char>(written[at + i]);
            const auto c = static_cast<unsigned char>(line[i]);
            if (crypt ? (printable(c) != printable(w) || (!printable(c) && c != w)) : c != w)
                return false;
        }
        at += line.size();
        if (written.compare(at, term.size(), term) != 0)
            return false;
        at += term.size();
    }
    return at == written.size();
}

// The lines read back through the file reader come out as written when no
// line holds a newline or ends in a carriage return and the terminator is
// one the reader splits at.
bool readable_back(const std::vector<std::string> &lines, const std::string &term) {
    if (term != "" && term != "\r\n")
        return false;
    for (const std::string &line : lines)
        if (!line.empty() && line.back() == '\r')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (dir.empty()) {
        char tmpl[] = "/tmp/velmora-fuzz-save-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        dir = tmpl;
    }
    if (size < 2)
        return 0;
    const int kind = data[0] & 3;
    const bool crypt = (data[0] & 4) != 0;
    const bool append = (data[0] & 8) != 0 && kind != NEWFILE;
    const int termchoice = (data[0] >> 4) & 3;
    ssave = (data[0] & 0x40) ? FALSE : TRUE;
    const bool inject = (data[1] & 0x80) != 0;
    const std::size_t keylen = std::min<std::size_t>(data[1] & 15, size - 2);
    std::string key(reinterpret_cast<const char *>(data + 2), keylen);
    key = key.substr(0, key.find('\0'));
    if (key.empty())
        key = "k";
    const std::string term = termchoice < 3 ? terminators[termchoice] : key;
    const std::string text(reinterpret_cast<const char *>(data + 2 + keylen), size - 2 - keylen);

    const std::string old = "the old first line\nand the second\n";
    const std::string f = dir + "/f", real = dir + "/real", other = dir + "/g";
    for (const std::string &n : entries())
        ::unlink((dir + "/" + n).c_str());
    if (kind == PLAIN || kind == HARDLINK)
        spit(f, old);
    if (kind == HARDLINK && ::link(f.c_str(), other.c_str()) != 0)
        std::abort();
    if (kind == SYMLINK) {
        spit(real, old);
        if (::symlink("real", f.c_str()) != 0)
            std::abort();
    }
    const std::set<std::string> before = kind == NEWFILE ? std::set<std::string>{"f"} : entries();

    headless::start_editor();
    headless::set_text(text);
    setfield(curbp->filename, f.c_str());
    curbp->flags |= BUF_CHANGED;
    if (crypt) {
        curbp->modes |= MODE_CRYPT;
        crypt_storekey(curbp->cryptkey, key.c_str());
    }
    setfield(lterm, term);
    // Only a rewrite in place reads the failure: it stops after that many
    // bytes over the file.
    fio_fail_at = inject ? 1 + (data[1] & 0x7F) * 3 : 0;
    const int s = writeout(f.c_str(), append ? "a" : "w");
    fio_fail_at = 0;
    if (s != TRUE && s != FALSE)
        fail("status");

    const std::vector<std::string> lines = split(text);
    const std::string base = append ? old : "";
    const std::string got = slurp(f);
    const bool whole = got.size() >= base.size() && got.compare(0, base.size(), base) == 0 &&
                       written_as(got.substr(base.size()), lines, term, crypt);
    const bool unchanged = kind == NEWFILE ? ::access(f.c_str(), F_OK) != 0 : got == old;
    if (s == TRUE && !whole)
        fail("a save that succeeded wrote something else");
    if (kind == HARDLINK && slurp(other) != got)
        fail("the second name shows other bytes");
    struct stat st{};
    if (kind == SYMLINK && (::lstat(f.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)))
        fail("the symbolic link was replaced");

    // The next read of the file: a save stopped in the middle is finished.
    curbp->flags &= static_cast<uint8_t>(~BUF_CHANGED);
    setfield(lterm, "");
    if (s != TRUE) {
        if (!unchanged && !whole && !(kind == HARDLINK && inject))
            fail("only a rewrite in place may be left part way");
        readin(f.c_str(), FALSE);
        const std::string now = slurp(f);
        const bool isnew = now.compare(0, base.size(), base) == 0 &&
                           written_as(now.substr(base.size()), lines, term, crypt);
        if (!isnew && (kind == NEWFILE ? ::access(f.c_str(), F_OK) == 0 : now != old))
            fail("after a failed save and a read the file holds neither text");
    }
    if (entries() != before)
        fail("the directory holds something more or less than before");

    // Enciphered text reads back as it was.
    if (s == TRUE && crypt && !append && readable_back(lines, term)) {
        curbp->modes |= MODE_CRYPT;
        crypt_storekey(curbp->cryptkey, key.c_str());
        if (readin(f.c_str(), FALSE) != TRUE)
            fail("the saved file cannot be read");
        std::string back;
        for (const Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next)
            back.append(lp->text(), static_cast<std::size_t>(lp->length)).push_back('\n');
        std::string want;
        for (const std::string &line : lines)
            want.append(line).push_back('\n');
        if (back != want)
            fail("the enciphered file reads back otherwise");
    }

    lockrel();
    ssave = TRUE;
    setfield(lterm, "");
    headless::reset_editor();
    return 0;
}
