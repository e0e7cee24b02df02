// The tag commands. A tags file is a sorted text file of lines
// "tag<TAB>file<TAB>address", the address a search pattern ("/^text$/",
// possibly followed by ';"' and more fields) or a line number. Each tags file
// is opened once per directory, kept open, and indexed by initial on first
// use, so that a lookup reads only the lines that can hold the word.
#include "search/tags.h"

#include "text/utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "edit/word.h"
#include "files/file.h"
#include "text/buffer.h"
#include "text/undo.h"

TagFile *theadp = nullptr;
TagFile *curtp = nullptr;

namespace {

int thisfile = FALSE;   // the last tag was in the file it was asked from
int tagvalid = FALSE;   // the last tag-word found its tag

// A line of a tags file as read: at most this many bytes are kept, the
// rest of a longer line is skipped.
constexpr int NTAGLINE = 1024;
constexpr int NTAGPAT = 64;   // characters of the defining line searched for

struct TagLine {
    std::array<char, NTAGLINE> text;
    int length;
};

// Reads one line (without its newline); false at the end of the file.
// A NUL byte ends what is kept, as if the line ended there.
bool readline(std::FILE *fp, TagLine &line) {
    int c = std::getc(fp);
    if (c == EOF)
        return false;
    line.length = 0;
    bool kept = true;
    for (; c != EOF && c != '\n'; c = std::getc(fp)) {
        if (c == '\0')
            kept = false;
        if (kept && line.length < NTAGLINE - 1)
            line.text[static_cast<std::size_t>(line.length++)] = static_cast<char>(c);
    }
    line.text[static_cast<std::size_t>(line.length)] = '\0';
    return true;
}

int newtags(const char *dir) {
    auto *tp = static_cast<TagFile *>(room(sizeof(TagFile)));
    if (tp == nullptr) {
        mlwrite("[OUT OF MEMORY]");
        return ABORT;
    }
    std::array<char, NFILEN + 8> path{};
    setfield(path, dir);
    std::size_t n = std::strlen(path.data());
    std::memcpy(path.data() + n, "tags", 5);
    // Only a regular file has lines to seek to, and an end: a pipe (whose
    // open would wait for a writer) or a device is refused.
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st{};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        std::free(tp);
        mlwrite("%%The tags file is not a regular file: %s", path.data());
        return ABORT;
    }
    const int fl = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    tp->tagstream = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (tp->tagstream == nullptr) {
        if (fd >= 0)
            ::close(fd);
        std::free(tp);
        return FALSE;
    }
    setfield(tp->tagdir, dir);
    tp->next = theadp;
    theadp = curtp = tp;
    tp->tagfname = curbp->filename;
    tp->tagword[0] = '\0';
    tp->indexed = 0;
    tp->index.fill(-1);
    return TRUE;
}

// The tags file of the current buffer's directory becomes curtp. FALSE
// when there is none, ABORT when memory ran out or the tags file is no
// regular file (reported).
int lookup() {
    std::array<char, NFILEN> dir{};
    const char *fname = curbp->filename.data();
    const char *slash = std::strrchr(fname, '/');
    if (slash == nullptr)
        setfield(dir, "./");
    else
        setfield(dir, std::string_view(fname, static_cast<std::size_t>(slash - fname + 1)));
    for (TagFile *tp = theadp; tp != nullptr; tp = tp->next)
        if (std::strcmp(tp->tagdir.data(), dir.data()) == 0) {
            curtp = tp;
            return TRUE;
        }
    return newtags(dir.data());
}

void fix_index() {
    if (curtp->indexed)
        return;
    mlwrite("[Indexing 'tags' file, please wait...]");
    std::FILE *fp = curtp->tagstream;
    std::rewind(fp);
    TagLine line{};
    int last = -1;
    for (long at = std::ftell(fp); readline(fp, line); at = std::ftell(fp)) {
        const int slot = tagslot(static_cast<unsigned char>(line.text[0]));
        if (slot >= 0 && slot != last)
            curtp->index[static_cast<std::size_t>(slot)] = at;
        if (slot >= 0)
            last = slot;
    }
    std::clearerr(fp);
    curtp->indexed = 1;
}

// The word at the point, from its start, into the tag word; the point
// stays where it was.
void restword(std::array<char, NTAGWORD> &word) {
    // Whole characters: in UTF-8 mode a letter of several bytes is one
    // word character, and a word is never cut inside one.
    const Line *lp = curwp->dotline;
    int32_t start = curwp->dotpos;
    while (start > 0 && wordat(lp, lprevc(lp, start)))
        start = lprevc(lp, start);
    std::size_t n = 0;
    for (int32_t i = start; i < lp->length && wordat(lp, i);) {
        const int32_t next = lnextc(lp, i);
        if (n + static_cast<std::size_t>(next - i) > NTAGWORD - 2)
            break;
        for (; i < next; ++i)
            word[n++] = lp->text()[i];
    }
    word[n] = '\0';
}

// What a found line says: the file, and either the text that starts the
// defining line or its number.
struct TagAddress {
    std::array<char, NFILEN> file;
    std::array<char, NTAGPAT + 1> text;
    bool anchored;    // the text starts its line
    bool numbered;    // the address is a line number, not text
    long lineno;      // that number (LONG_MAX when it does not fit)
    std::array<char, 24> digits;   // as written, for the message
};

// The pattern between its delimiters: a doubled backslash is one
// backslash, a backslash before anything else is dropped; a "^" first
// anchors, a "$" last is dropped; only the first 64 characters count.
bool alterpattern(const char *p, TagAddress &ta) {
    const char delim = *p++;
    ta.anchored = *p == '^';
    if (ta.anchored)
        ++p;
    std::size_t n = 0;
    for (; *p != '\0' && *p != delim; ++p) {
        if (*p == '\\' && p[1] != '\0')
            ++p;
        if (*p == '$' && p[1] == delim)
            continue;
        if (n < NTAGPAT)
            ta.text[n++] = *p;
    }
    ta.text[n] = '\0';
    return n > 0;
}

// Splits "tag<TAB>file<white>address"; false when a field is missing or
// cannot be used.
bool parseline(const char *line, TagAddress &ta) {
    const char *p = std::strchr(line, '\t');
    if (p == nullptr)
        return false;
    while (*p == '\t' || *p == ' ')
        ++p;
    const char *fend = std::strchr(p, '\t');
    if (fend == nullptr)
        fend = std::strchr(p, ' ');
    if (fend == nullptr || fend == p)
        return false;
    const std::string_view name(p, static_cast<std::size_t>(fend - p));
    // A bare name lives beside the tags file.
    ta.file[0] = '\0';
    if (name.find('/') == std::string_view::npos && std::strcmp(curtp->tagdir.data(), "./") != 0)
        setfield(ta.file, curtp->tagdir.data());
    const std::size_t used = std::strlen(ta.file.data());
    if (used + name.size() >= ta.file.size())
        return false;
    std::memcpy(ta.file.data() + used, name.data(), name.size());
    ta.file[used + name.size()] = '\0';
    p = fend;
    while (*p == '\t' || *p == ' ')
        ++p;
    ta.numbered = false;
    if (*p == '/' || *p == '?')
        return alterpattern(p, ta);
    if (*p < '0' || *p > '9')
        return false;
    ta.numbered = true;
    std::size_t n = 0;
    while (p[n] >= '0' && p[n] <= '9')
        ++n;
    setfield(ta.digits, std::string_view(p, n));
    errno = 0;
    ta.lineno = std::strtol(p, nullptr, 10);
    if (errno == ERANGE)
        ta.lineno = LONG_MAX;   // beyond the end of any file
    return true;
}

void setdot(Line *lp, int32_t pos) {
    curwp->dotline = lp;
    curwp->dotpos = pos;
    curwp->flags |= WIN_MOVE;
}

// Finds the defining line in the current buffer and puts the point on the
// tag word in it.
bool findtag(const TagAddress &ta, const char *word) {
    const Line *head = curbp->header;
    Line *found = nullptr;
    int32_t at = 0;
    if (ta.numbered) {
        Line *lp = ta.lineno > 0 ? head->next : curbp->header;
        for (long i = 1; i < ta.lineno && lp != head; ++i)
            lp = lp->next;
        if (lp == head)
            return false;
        found = lp;
    } else {
        const std::size_t n = std::strlen(ta.text.data());
        for (Line *lp = head->next; lp != head && found == nullptr; lp = lp->next) {
            const std::string_view text(lp->text(), static_cast<std::size_t>(lp->length));
            const std::size_t pos = ta.anchored ? (text.substr(0, n) == ta.text.data() ? 0 : text.npos)
                                                : text.find(ta.text.data());
            if (pos != text.npos) {
                found = lp;
                at = static_cast<int32_t>(pos);
            }
        }
        if (found == nullptr)
            return false;
    }
    const std::string_view text(found->text(), static_cast<std::size_t>(found->length));
    const std::size_t w = text.find(word, static_cast<std::size_t>(at));
    setdot(found, w == text.npos ? at : static_cast<int32_t>(w));
    return true;
}

// The next line of the tags file that is the tag curtp->tagword, read from
// where the file stands; false when the lines pass the word.
bool nextentry(TagLine &line) {
    const char *word = curtp->tagword.data();
    const std::size_t n = std::strlen(word);
    while (readline(curtp->tagstream, line)) {
        const int order = std::strncmp(word, line.text.data(), n);
        if (order > 0)
            continue;
        if (order == 0 && (line.text[n] == '\t' || line.text[n] == '\0'))
            return true;   // a line of the tag alone is a broken entry for it
        return false;
    }
    std::clearerr(curtp->tagstream);
    return false;
}

// Goes back after a tag that could not be reached.
void goback(Buffer *bp, Line *lp, int32_t pos) {
    if (curbp != bp)
        swbuffer(bp);
    setdot(lp, pos);
}

int tagger(const char *notfound, int retag) {
    const char *word = curtp->tagword.data();
    mlwrite("[Tagging '%s'...]", word);
    TagLine line{};
    if (!nextentry(line)) {
        mlwrite(notfound, word);
        return FALSE;
    }
    TagAddress ta{};
    if (!parseline(line.text.data(), ta)) {
        mlwrite("[Bad tags entry for '%s']", word);
        return FALSE;
    }
    if (access(ta.file.data(), R_OK) != 0) {
        mlwrite("[Can not read %s for '%s']", ta.file.data(), word);
        return FALSE;
    }
    Buffer *frombp = curbp;
    Line *fromline = curwp->dotline;
    const int32_t frompos = curwp->dotpos;
    thisfile = std::strcmp(ta.file.data(), curbp->filename.data()) == 0 ? TRUE : FALSE;
    if (!thisfile && getfile(ta.file.data(), TRUE) != TRUE)
        return FALSE;
    if (thisfile && !retag) {
        curwp->marklines[0] = fromline;   // back-from-tag-word returns here
        curwp->markpos[0] = frompos;
    }
    if (findtag(ta, word))
        return TRUE;
    goback(frombp, fromline, frompos);
    if (ta.numbered)
        mlwrite("[No line %s in %s for '%s']", ta.digits.data(), ta.file.data(), word);
    else
        mlwrite("[Failed to tag '%s']", word);
    return FALSE;
}

}  // namespace

int tagslot(int c) {
    if (c >= 'a' && c <= 'z')
        return c - 70;
    if (c >= 'A' && c <= 'Z')
        return c - 64;
    return c == '_' ? 0 : -1;
}

void tags_reset() {
    while (theadp != nullptr) {
        TagFile *tp = theadp;
        theadp = tp->next;
        std::fclose(tp->tagstream);
        std::free(tp);
    }
    curtp = nullptr;
    thisfile = tagvalid = FALSE;
}

int tagword(int, int) {
    if (restflag)
        return resterr();
    const int found = lookup();
    if (found != TRUE) {
        if (found == FALSE)
            mlwrite("[Sorry, can't find any 'tags']");
        return FALSE;
    }
    const Line *lp = curwp->dotline;
    if (wordat(lp, curwp->dotpos)) {
        restword(curtp->tagword);
    } else {
        std::array<char, NTAGWORD> reply{};
        if (mlreply("Word to tag: ", reply.data(), NTAGWORD) != TRUE)
            return FALSE;
        curtp->tagword = reply;
    }
    fix_index();
    const char *word = curtp->tagword.data();
    const int slot = tagslot(static_cast<unsigned char>(word[0]));
    if (slot < 0 || curtp->index[static_cast<std::size_t>(slot)] < 0) {
        tagvalid = FALSE;
        mlwrite("[No tag entry for '%s' found]", word);
        return FALSE;
    }
    std::fseek(curtp->tagstream, curtp->index[static_cast<std::size_t>(slot)], SEEK_SET);
    curtp->tagfname = curbp->filename;
    tagvalid = tagger("[No tag entry for '%s' found]", FALSE);
    return tagvalid;
}

int retagword(int, int) {
    if (restflag)
        return resterr();
    if (curtp == nullptr || curtp->tagfname[0] == '\0' || !tagvalid)
        return FALSE;
    return tagger("[No additional tag entry for '%s' found]", TRUE);
}

int backtagword(int, int) {
    if (restflag)
        return resterr();
    if (curtp != nullptr && curtp->tagfname[0] != '\0') {
        if (thisfile)
            swapmark(FALSE, 0);
        else
            getfile(curtp->tagfname.data(), TRUE);
        curtp->tagfname[0] = '\0';
    }
    return TRUE;
}
