// Saves that survive a crash at any moment. A helper program saves a
// buffer under strace; the test first traces one whole save, then runs it
// again once for every call of the save that can change a file or a
// directory, killed with SIGKILL as it enters that call (strace's fault
// injection), and looks at the directory afterwards, and again after the
// next editor has read the file: then the file holds the whole old text or
// the whole new one, never a mixture, is never missing, and nothing is left
// beside it, in $TMPDIR or in the home directory. Straight after the kill a
// file with two names may be mixed, but only while its whole new text is
// in a copy beside it. A kill at a call that changes
// nothing on disk (a read, a stat) leaves what a kill at the next changing
// call leaves, so those points add nothing. The trace of the whole save
// shows the order of the syncs that a power cut needs: the text synced
// before it takes the file's name, the directory after.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

const char *const OLD = "old first line\nold second line\nold third line\n";
const char *const LONGER = "new one\nnew two\nnew three\nnew four, longer than any old line\n";
const char *const SHORTER = "short\n";

// One call of the trace: its name and the whole line (with strace -y, a
// descriptor shows the file it names, as 3</dir/f>).
struct Call {
    std::string name;
    std::string line;
};

std::vector<Call> readtrace(const fs::path &p) {
    std::vector<Call> calls;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        const auto open = line.find('(');
        if (line.empty() || line[0] == '+' || line[0] == '-' || open == std::string::npos)
            continue;
        calls.push_back(Call{line.substr(0, open), line});
    }
    return calls;
}

// The calls through which a save can change what is on the disk.
const std::set<std::string> changing = {
    "openat", "open", "creat", "write", "pwrite64", "writev", "fsync", "fdatasync",
    "close", "ftruncate", "fallocate", "fchmod", "fchown", "chmod", "chown", "link",
    "linkat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "copy_file_range",
};

// How f is reached: a plain file, a second hard link g, a symbolic link to
// r, or a plain file in a directory the saving user may not write (the
// helper then runs as nobody, and the copy of a rewrite in place goes to
// $TMPDIR).
enum class Link { none, hard, sym, lockeddir };

struct Case {
    const char *name;
    const char *mode;       // the helper's way of saving
    Link link;              // f has a second name g, or is a link to r
    const char *text;       // the buffer's text
    int repeat;             // times over
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case cases[] = {
    {"SaveLonger", "save", Link::none, LONGER, 1},
    {"SaveShorter", "save", Link::none, SHORTER, 1},
    {"SymlinkLonger", "save", Link::sym, LONGER, 1},
    {"InPlaceLonger", "save", Link::hard, LONGER, 1},
    {"InPlaceShorter", "save", Link::hard, SHORTER, 1},
    // More than one block of writing.
    {"InPlaceMuchLonger", "save", Link::hard, LONGER, 2000},
    {"LockedDirectory", "save", Link::lockeddir, LONGER, 1},
    {"Append", "append", Link::none, LONGER, 2000},
    {"Emergency", "emergency", Link::none, LONGER, 1},
};

class SaveCrash : public ::testing::TestWithParam<Case> {
protected:
    fs::path dir;

    void SetUp() override {
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace cannot trace here";
        if (GetParam().link == Link::lockeddir &&
            (geteuid() != 0 || std::system("setpriv --reuid=65534 --regid=65534 --clear-groups "
                                           "true >/dev/null 2>&1") != 0))
            GTEST_SKIP() << "cannot run the helper as another user";
        char tmpl[] = "/tmp/velmora-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::permissions(dir, fs::perms(0755));
    }
    void TearDown() override {
        std::error_code ec;
        if (dir.empty())
            return;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec))
                fs::permissions(e.path(), fs::perms(0755), ec);
        fs::remove_all(dir, ec);
    }

    // A fresh scratch directory d with the old file (and its second name).
    fs::path prepare(const std::string &name) const {
        const fs::path d = dir / name;
        fs::create_directories(d / "tmp");
        fs::create_directories(d / "home");
        const Link link = GetParam().link;
        spit(d / (link == Link::sym ? "r" : "f"), OLD);
        if (link == Link::hard)
            fs::create_hard_link(d / "f", d / "g");
        if (link == Link::sym)
            fs::create_symlink("r", d / "f");
        if (link == Link::lockeddir) {
            fs::permissions(d / "f", fs::perms(0666));
            fs::permissions(d / "tmp", fs::perms(0777));
            fs::permissions(d / "home", fs::perms(0777));
            fs::permissions(d, fs::perms(0555));
        }
        return d;
    }

    // Whether the file is rewritten in place, its copy kept meanwhile.
    bool inplace() const {
        return GetParam().link == Link::hard || GetParam().link == Link::lockeddir;
    }
    // Where that copy is kept.
    fs::path copydir(const fs::path &d) const {
        return GetParam().link == Link::lockeddir ? d / "tmp" : d;
    }

    // The names the directory d holds when nothing is left over.
    std::set<std::string> clean() const {
        std::set<std::string> names = {"f", "tmp", "home"};
        if (GetParam().link == Link::hard)
            names.insert("g");
        if (GetParam().link == Link::sym)
            names.insert("r");
        return names;
    }

    // Runs the helper in d, under strace with the given options unless they
    // are empty, saving the case's way or as mode says; the status as the
    // shell reports it (137: killed).
    int run(const fs::path &d, const std::string &options, const char *mode = nullptr) const {
        const bool nobody = GetParam().link == Link::lockeddir;
        const std::string tracer =
            options.empty() ? (nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "")
                            : "strace " + std::string(nobody ? "-u nobody " : "") + options + " -- ";
        const std::string cmd = "cd '" + d.string() + "' && TMPDIR='" + (d / "tmp").string() +
                                "' HOME='" + (d / "home").string() +
                                // The leak checker cannot work under a tracer.
                                "' ASAN_OPTIONS=detect_leaks=0 " + tracer + SAVECRASH_HELPER " " +
                                (mode != nullptr ? mode : GetParam().mode) + " '" +
                                GetParam().text + "' " + std::to_string(GetParam().repeat) +
                                " >/dev/null 2>&1";
        const int s = std::system(cmd.c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
};

// The calls between the markers; first and last are their indexes in all.
std::vector<Call> window(const std::vector<Call> &all, std::size_t *first) {
    std::size_t b = all.size(), e = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].line.find("\"velmora-begin\"") != std::string::npos)
            b = i;
        if (all[i].line.find("\"velmora-end\"") != std::string::npos)
            e = i;
    }
    *first = b + 1;
    if (b >= e)
        return {};
    return std::vector<Call>(all.begin() + static_cast<long>(b) + 1,
                             all.begin() + static_cast<long>(e));
}

// Index in calls of the first call named name at or after from whose line
// holds what (npos when none).
std::size_t find(const std::vector<Call> &calls, const std::string &name, const std::string &what,
                 std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].name == name && calls[i].line.find(what) != std::string::npos)
            return i;
    return std::string::npos;
}

// The names in directory d.
std::set<std::string> entries(const fs::path &d) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(d))
        names.insert(e.path().filename().string());
    return names;
}

// The index of the last call named name before end (npos when none).
std::size_t lastbefore(const std::vector<Call> &calls, const std::string &name, std::size_t end) {
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i < end && i < calls.size(); ++i)
        if (calls[i].name == name)
            at = i;
    return at;
}

TEST_P(SaveCrash, EveryCallLeavesTheOldOrTheNewText) {
    const Case &c = GetParam();
    const std::string mode = c.mode;
    std::string newtext = mode == "append" ? OLD : "";
    for (int i = 0; i < c.repeat; ++i)
        newtext += c.text;
    // The whole save, traced with the files the descriptors name.
    const fs::path whole = prepare("whole");
    ASSERT_EQ(run(whole, "-y -o '" + (dir / "trace").string() + "'"), 0);
    const std::string saved = mode == "emergency" ? "f.save" : "f";
    EXPECT_EQ(slurp(whole / saved), newtext);
    std::set<std::string> after = clean();
    if (mode == "emergency")
        after.insert("f.save");
    EXPECT_EQ(entries(whole), after);
    EXPECT_TRUE(fs::is_empty(whole / "tmp"));
    const std::vector<Call> all = readtrace(dir / "trace");
    std::size_t first = 0;
    const std::vector<Call> calls = window(all, &first);
    ASSERT_FALSE(calls.empty());

    // The synced text gets its first name here.
    const std::size_t named = find(calls, "linkat", "");
    const std::size_t renamed = find(calls, "rename", "");

    // The order a power cut needs.
    const std::string d = whole.string();
    const std::string target = d + (c.link == Link::sym ? "/r" : "/f");
    if (mode == "save") {
        ASSERT_NE(named, std::string::npos) << "the copy is made nameless";
        ASSERT_NE(renamed, std::string::npos);
        ASSERT_LT(named, renamed);
        const std::size_t lastwrite = lastbefore(calls, "write", named);
        EXPECT_LT(find(calls, "fsync", "", lastwrite), named)
            << "the text is synced before it is named";
        EXPECT_NE(find(calls, "fsync", "<" + copydir(whole).string() + ">", renamed),
                  std::string::npos)
            << "the directory is synced after the rename";
    }
    if (inplace()) {
        // The copy is complete under its name before the file is touched,
        // the file synced before the copy goes.
        const std::string cd = copydir(whole).string();
        const std::size_t overwrite = find(calls, "write", "<" + target + ">");
        ASSERT_NE(overwrite, std::string::npos);
        EXPECT_LT(renamed, overwrite);
        EXPECT_LT(find(calls, "fsync", "<" + cd + ">", renamed), overwrite);
        const std::size_t gone = find(calls, "unlink", cd + "/.velmora-save-", overwrite);
        ASSERT_NE(gone, std::string::npos);
        EXPECT_LT(find(calls, "fsync", "<" + target + ">", overwrite), gone);
    } else if (mode == "append") {
        const std::size_t w = find(calls, "write", "<" + d + "/f>");
        ASSERT_NE(w, std::string::npos);
        EXPECT_EQ(find(calls, "write", "<" + d + "/f>", w + 1), std::string::npos)
            << "the appended text goes out in one write";
        EXPECT_NE(find(calls, "fsync", "<" + d + "/f>", w), std::string::npos);
    } else if (mode == "emergency") {
        ASSERT_NE(named, std::string::npos) << "the emergency file is made nameless";
        EXPECT_LT(find(calls, "fsync", ""), named);
        EXPECT_NE(find(calls, "fsync", "<" + d + ">", named), std::string::npos);
    }

    // Each call that can change the disk, in turn: the n-th call of its
    // name since the helper started.
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < first; ++i)
        ++seen[all[i].name];
    int kills = 0;
    int mixed = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string &name = calls[i].name;
        const int nth = ++seen[name];
        if (changing.count(name) == 0)
            continue;
        SCOPED_TRACE("killed entering call " + std::to_string(i) + ": " + calls[i].line);
        const fs::path k = prepare("kill" + std::to_string(i));
        const fs::path ktrace = dir / ("trace" + std::to_string(i));
        ASSERT_EQ(run(k, "-o '" + ktrace.string() + "' -e trace=access," + name + " -e inject=" +
                             name + ":signal=KILL:when=" + std::to_string(nth)),
                  137);
        // The kill came inside the save.
        const std::string kt = slurp(ktrace);
        ASSERT_NE(kt.find("\"velmora-begin\""), std::string::npos);
        ASSERT_EQ(kt.find("\"velmora-end\""), std::string::npos);
        ++kills;

        // Straight after the kill.
        const std::string f = slurp(k / "f");
        if (c.link == Link::hard) {
            EXPECT_EQ(slurp(k / "g"), f) << "both names keep one file";
        }
        if (mode == "emergency") {
            EXPECT_EQ(f, OLD);
            if (fs::exists(k / "f.save")) {
                EXPECT_EQ(slurp(k / "f.save"), newtext) << "no half-written emergency file";
            }
        } else if (f != OLD && f != newtext) {
            // Only a file rewritten in place can be mixed, and only while
            // its whole new text is in the copy beside it.
            ++mixed;
            EXPECT_TRUE(inplace()) << "file holds: " << f;
            bool kept = false;
            for (const std::string &n : entries(copydir(k)))
                kept = kept || (n.rfind(".velmora-save-", 0) == 0 && slurp(copydir(k) / n) == newtext);
            EXPECT_TRUE(kept) << "a mixed file has its whole text in a copy";
        }
        // Whatever is left is a complete copy.
        for (const std::string &n : entries(k)) {
            if (clean().count(n) || n == "f.save")
                continue;
            EXPECT_EQ(slurp(k / n), newtext) << "half-written: " << n;
        }
        for (const std::string &n : entries(k / "tmp")) {
            EXPECT_EQ(c.link, Link::lockeddir) << "in $TMPDIR: " << n;
            EXPECT_EQ(slurp(k / "tmp" / n), newtext) << "half-written: " << n;
        }

        // The next editor on the file.
        EXPECT_EQ(run(k, "", "read"), 0);
        const std::string now = slurp(k / "f");
        if (mode == "emergency") {
            EXPECT_EQ(now, OLD);
        } else {
            EXPECT_TRUE(now == OLD || now == newtext) << "file holds: " << now;
        }
        // A save that had finished stays done; one whose copy was
        // complete may be finished now.
        if (f == newtext) {
            EXPECT_EQ(now, newtext);
        }
        if (c.link == Link::hard) {
            EXPECT_EQ(slurp(k / "g"), now);
        }
        std::set<std::string> left = entries(k);
        if (mode == "emergency" && left.erase("f.save") == 1) {
            EXPECT_EQ(slurp(k / "f.save"), newtext);
        }
        EXPECT_EQ(left, clean()) << "nothing is left beside the file";
        EXPECT_TRUE(fs::is_empty(k / "tmp")) << "nothing in $TMPDIR";
        EXPECT_TRUE(fs::is_empty(k / "home")) << "nothing saved in the home directory";
    }
    EXPECT_GT(kills, 3);
    // The kills during a rewrite in place found it mixed.
    if (inplace()) {
        EXPECT_GT(mixed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveCrash, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
