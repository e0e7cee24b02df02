// Shared fixture of the file tests: a started editor and a fresh temporary
// directory, removed afterwards, with helpers to make and read real files.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "display/display.h"
#include "files/file.h"
#include "text/kill.h"
#include "files/fileio.h"
#include "headless.h"
#include "text/buffer.h"
#include "files.h"

namespace filetest {

inline std::string msg() { return lastmesg.data(); }

// The names in a directory.
inline std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Runs fn in a child process and returns what it returned ("" for success).
// With unprivileged set and the tests running as root, the child first
// becomes the user nobody, so that permission bits apply to it.
inline std::string in_child(bool unprivileged, const std::function<std::string()> &fn) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            out = "cannot drop privileges";
        else
            out = fn();
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " (child ended abnormally)";
    return out;
}

class FileTest : public headless::EditorTest {
protected:
    std::string dir;

    void SetUp() override {
        headless::EditorTest::SetUp();
        char tmpl[] = "/tmp/velmora-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The children of in_child that give up root must reach it.
        chmod(dir.c_str(), 0777);
    }

    void TearDown() override {
        std::error_code ec;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (e.is_directory() && !e.is_symlink())
                chmod(e.path().c_str(), 0755);
        chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir, ec);
        ssave = TRUE;
        yankflag = FALSE;
        lterm.fill('\0');
        fio_maxline = MAXLINE;
        fio_maxspecial = int64_t{64} << 20;
        fio_fail_at = 0;
        unsetenv("TMPDIR");
        cryptflag = FALSE;
        ffclose();
        headless::EditorTest::TearDown();
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string make(const std::string &name, const std::string &bytes) const {
        spit(path(name), bytes);
        return path(name);
    }
};

}  // namespace filetest
