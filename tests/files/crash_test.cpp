// Saves that survive a crash at any moment. A helper program saves a
// buffer under strace; the test first traces one whole save, then runs it
// again once for every call of the save that can change a file or a
// directory, killed with SIGKILL as it enters that call (strace's fault
// injection), and looks at the directory afterwards: the file holds the
// whole old text or the whole new one, never a mixture, is never missing,
// and nothing half-written is left beside it. A kill at a call that changes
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

void spit(const fs::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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

struct Case {
    const char *name;
    const char *mode;       // the helper's way of saving
    bool hardlink;          // f has a second name g
    const char *text;       // the buffer's text
    int repeat;             // times over
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case cases[] = {
    {"SaveLonger", "save", false, LONGER, 1},
    {"SaveShorter", "save", false, SHORTER, 1},
    {"InPlaceLonger", "save", true, LONGER, 1},
    {"InPlaceShorter", "save", true, SHORTER, 1},
    // More than one block of writing.
    {"Append", "append", false, LONGER, 2000},
    {"Emergency", "emergency", false, LONGER, 1},
};

class SaveCrash : public ::testing::TestWithParam<Case> {
protected:
    fs::path dir;

    void SetUp() override {
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace cannot trace here";
        char tmpl[] = "/tmp/velmora-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }

    // A fresh scratch directory d with the old file (and its second name).
    fs::path prepare(const std::string &name) const {
        const fs::path d = dir / name;
        fs::create_directories(d / "tmp");
        fs::create_directories(d / "home");
        spit(d / "f", OLD);
        if (GetParam().hardlink)
            fs::create_hard_link(d / "f", d / "g");
        return d;
    }

    // Runs the helper in d under strace with the given options; the status
    // as the shell reports it (137: killed).
    int run(const fs::path &d, const std::string &options) const {
        const std::string cmd = "cd '" + d.string() + "' && TMPDIR='" + (d / "tmp").string() +
                                "' HOME='" + (d / "home").string() +
                                // The leak checker cannot work under a tracer.
                                "' ASAN_OPTIONS=detect_leaks=0 strace " + options +
                                " -- " SAVECRASH_HELPER " " + GetParam().mode + " '" +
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

TEST_P(SaveCrash, EveryCallLeavesTheOldOrTheNewText) {
    const Case &c = GetParam();
    std::string newtext = std::string(c.mode) == "append" ? OLD : "";
    for (int i = 0; i < c.repeat; ++i)
        newtext += c.text;
    // The whole save, traced with the files the descriptors name.
    const fs::path whole = prepare("whole");
    ASSERT_EQ(run(whole, "-y -o '" + (dir / "trace").string() + "'"), 0);
    const std::string saved = std::string(c.mode) == "emergency" ? "f.save" : "f";
    EXPECT_EQ(slurp(whole / saved), newtext);
    const std::vector<Call> all = readtrace(dir / "trace");
    std::size_t first = 0;
    const std::vector<Call> calls = window(all, &first);
    ASSERT_FALSE(calls.empty());

    // Where a call may leave the new text under a second name: after the
    // temporary file got its name, up to the rename.
    const std::size_t named = find(calls, "linkat", "");
    const std::size_t renamed = find(calls, "rename", "");

    // The order a power cut needs.
    const std::string d = whole.string();
    if (std::string(c.mode) == "save" && !c.hardlink) {
        ASSERT_NE(named, std::string::npos) << "the temporary file is made nameless";
        ASSERT_NE(renamed, std::string::npos);
        ASSERT_LT(named, renamed);
        const std::size_t lastwrite = [&] {
            std::size_t w = 0;
            for (std::size_t i = 0; i < named; ++i)
                if (calls[i].name == "write")
                    w = i;
            return w;
        }();
        const std::size_t sync = find(calls, "fsync", "", lastwrite);
        EXPECT_LT(sync, named) << "the text is synced before it is named";
        const std::size_t dirsync = find(calls, "fsync", "<" + d + ">", renamed);
        EXPECT_NE(dirsync, std::string::npos) << "the directory is synced after the rename";
    } else if (c.hardlink) {
        // The private copy is synced before the file is touched, the file
        // before the copy goes.
        const std::size_t overwrite = find(calls, "write", "<" + d + "/f>");
        ASSERT_NE(overwrite, std::string::npos);
        EXPECT_NE(find(calls, "fsync", "<" + d + "/tmp/"), std::string::npos);
        EXPECT_LT(find(calls, "fsync", "<" + d + "/tmp/"), overwrite);
        const std::size_t gone = find(calls, "unlink", d + "/tmp/");
        EXPECT_LT(find(calls, "fsync", "<" + d + "/f>", overwrite), gone);
    } else if (std::string(c.mode) == "append") {
        const std::size_t w = find(calls, "write", "<" + d + "/f>");
        ASSERT_NE(w, std::string::npos);
        EXPECT_EQ(find(calls, "write", "<" + d + "/f>", w + 1), std::string::npos)
            << "the appended text goes out in one write";
        EXPECT_NE(find(calls, "fsync", "<" + d + "/f>", w), std::string::npos);
    } else {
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

        const std::string f = slurp(k / "f");
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(k))
            names.insert(e.path().filename().string());
        std::set<std::string> expected = {"f", "tmp", "home"};
        if (c.hardlink)
            expected.insert("g");
        if (std::string(c.mode) == "emergency") {
            EXPECT_EQ(f, OLD);
            if (names.count("f.save")) {
                EXPECT_EQ(slurp(k / "f.save"), newtext) << "no half-written emergency file";
                expected.insert("f.save");
            }
        } else if (c.hardlink) {
            EXPECT_EQ(slurp(k / "g"), f) << "both names keep one file";
            if (f != OLD && f != newtext) {
                // A file with other names cannot be replaced in one step:
                // while it is rewritten, the whole text is in the private
                // copy, which stays.
                bool kept = false;
                for (const auto &e : fs::directory_iterator(k / "tmp"))
                    kept = kept || slurp(e.path()) == newtext;
                EXPECT_TRUE(kept) << "a mixed file has its text kept in the copy";
            }
        } else {
            EXPECT_TRUE(f == OLD || f == newtext) << "file holds: " << f;
        }
        for (const std::string &n : names) {
            if (expected.count(n))
                continue;
            // Only between naming the synced temporary file and the rename
            // may it be seen, holding the whole text.
            EXPECT_TRUE(named != std::string::npos && i > named && i <= renamed)
                << "left behind: " << n;
            EXPECT_EQ(slurp(k / n), newtext) << "left behind: " << n;
        }
        EXPECT_TRUE(fs::is_empty(k / "home")) << "nothing saved in the home directory";
    }
    EXPECT_GT(kills, 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveCrash, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
