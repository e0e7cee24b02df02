// Shared fixture of the tag tests: a started editor and a fresh directory
// of source files and their tags file, removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "command/main.h"
#include "display/display.h"
#include "files/file.h"
#include "headless.h"
#include "search/tags.h"

namespace tagtest {

namespace fs = std::filesystem;

class TagsTest : public headless::EditorTest {
protected:
    std::string dir;

    void SetUp() override {
        EditorTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "velmora-tags-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        tags_reset();
        EditorTest::TearDown();
        fs::remove_all(dir);
    }
    void write(const std::string &name, const std::string &bytes) const {
        std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Opens a file of the directory in the current window.
    void open(const std::string &name) const {
        ASSERT_EQ(getfile((dir + "/" + name).c_str(), FALSE), TRUE);
    }
    // Puts the point on the first occurrence of text in the current buffer
    // (plus skip characters).
    static void point_at(const std::string &text, int skip = 0) {
        for (Line *lp = curbp->header->next; lp != curbp->header; lp = lp->next) {
            const std::string line(lp->text(), static_cast<std::size_t>(lp->length));
            const std::size_t at = line.find(text);
            if (at != std::string::npos) {
                curwp->dotline = lp;
                curwp->dotpos = static_cast<int32_t>(at) + skip;
                return;
            }
        }
        ADD_FAILURE() << "no " << text;
    }
    // The point's line and what follows the point on it.
    static std::string at_point() {
        const Line *lp = curwp->dotline;
        return std::string(lp->text() + curwp->dotpos,
                           static_cast<std::size_t>(lp->length - curwp->dotpos));
    }
    static std::string file_of_buffer() {
        return fs::path(curbp->filename.data()).filename().string();
    }
    static std::string message() { return lastmesg.data(); }
    // Runs a tag command after feeding keys for its prompt.
    static int run(CmdFn fn, std::string_view keys = "") {
        headless::rec.keys.clear();
        headless::rec.next = 0;
        headless::feed(keys);
        return fn(FALSE, 1);
    }
};

}  // namespace tagtest
