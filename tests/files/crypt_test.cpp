// Enciphered files: the cipher's own properties, the key command and its
// prompt, and files written in CRYPT mode coming back byte for byte: one of
// every byte value, and ten megabytes of text.
#include <sys/resource.h>

#include <sstream>
#include <string>

#include "command/commands.h"
#include "files/crypt.h"
#include "macro/exec.h"
#include "filetest.h"
#include "pty.h"

using namespace filetest;
using namespace headless;

namespace {

std::string cipher(std::string text, int32_t seed = CRYPT_SEED) {
    ecrypt(nullptr, seed);
    ecrypt(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

class CryptTest : public FileTest {
protected:
    // Makes the current buffer a CRYPT buffer with the given key.
    void crypt_on(const char *key) {
        curbp->modes |= MODE_CRYPT;
        crypt_storekey(curbp->cryptkey, key);
    }
    // A fresh buffer, current in the current window.
    void fresh(const char *name) {
        Buffer *bp = bfind(name, TRUE, 0);
        ASSERT_NE(bp, nullptr);
        swbuffer(bp);
    }
};

TEST(Cipher, RoundTripsAndKeepsTheRanges) {
    EXPECT_EQ(mod95(0), 0);
    EXPECT_EQ(mod95(96), 1);
    EXPECT_EQ(mod95(-1), 94);
    EXPECT_EQ(mod95(-95), 0);
    EXPECT_EQ(mod95(-2147483647 - 1), mod95(-2147483647 - 1 + 95 * 1000));
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string texts[] = {"", "a", "hello, world", "\ttabs\tstay\t", all,
                                 std::string(5000, 'x'), std::string(300, '~') + std::string(300, ' ')};
    for (const std::string &t : texts) {
        SCOPED_TRACE(t.substr(0, 20));
        for (int32_t seed : {CRYPT_SEED, 12345, -7}) {
            const std::string once = cipher(t, seed);
            ASSERT_EQ(once.size(), t.size());
            EXPECT_EQ(cipher(once, seed), t);
            for (std::size_t i = 0; i < t.size(); ++i) {
                const auto c = static_cast<unsigned char>(t[i]);
                const auto e = static_cast<unsigned char>(once[i]);
                if (c < 32 || c > 126)
                    ASSERT_EQ(e, c) << "at " << i;
                else
                    ASSERT_TRUE(e >= 32 && e <= 126) << "at " << i;
            }
        }
    }
    // A keystream, not a fixed substitution: a run of one letter does not
    // come out as a run, and another start gives another text.
    const std::string run = cipher(std::string(64, 'x'));
    EXPECT_GT(std::set<char>(run.begin(), run.end()).size(), 20u);
    EXPECT_NE(cipher(std::string(64, 'x'), 1), run);
    // Characters outside the printable range leave the state alone.
    EXPECT_EQ(cipher("ab\x01\x7f\xff" "cd").substr(5), cipher("abcd").substr(2));
}

TEST_F(CryptTest, KeyIsStoredEncipheredAndReadWithoutEcho) {
    feed("\x1b" "Ehunter2\r");
    run_loop();
    EXPECT_EQ(curbp->cryptkey.data(), cipher("hunter2"));
    EXPECT_NE(rec.output.find("Encryption String: "), std::string::npos);
    EXPECT_EQ(rec.output.find("hunter2"), std::string::npos);
    EXPECT_EQ(rec.output.find("hunter"), std::string::npos);
    EXPECT_EQ(curbp->modes & MODE_CRYPT, 0u);   // the key command sets no mode
    // An aborted or empty prompt keeps the key.
    for (const char *keys : {"\x1b" "Eother\x07", "\x1b" "E\r"}) {
        feed(keys);
        run_loop();
        EXPECT_EQ(curbp->cryptkey.data(), cipher("hunter2"));
    }
    // The command line's key is stored the same way.
    std::array<char, NKEY> stored{};
    crypt_storekey(stored, "hunter2");
    EXPECT_STREQ(stored.data(), curbp->cryptkey.data());
}

TEST_F(CryptTest, CoreDumpsAreOffOnceAKeyIsSet) {
    const std::string out = in_child(false, [] {
        struct rlimit lim {RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_CORE, &lim) != 0)
            return std::string("cannot raise the limit");
        feed("\x1b" "Esecret\r");
        run_loop();
        getrlimit(RLIMIT_CORE, &lim);
        return lim.rlim_cur == 0 ? std::string() : std::string("core dumps still on");
    });
    EXPECT_EQ(out, "");
}

TEST_F(CryptTest, EveryByteValueComesBack) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    all += '\n';
    const std::string clear = make("clear", all);
    ASSERT_EQ(readin(clear.c_str(), FALSE), TRUE);
    ASSERT_EQ(text_of(curbp), all);
    crypt_on("k3y");
    const std::string enc = path("enc");
    ASSERT_EQ(writeout(enc.c_str(), "w"), TRUE);
    const std::string disk = slurp(enc);
    ASSERT_EQ(disk.size(), all.size());
    EXPECT_NE(disk, all);
    // Line by line from the primed state: the line break is not enciphered.
    std::string expect = all;
    ecrypt(nullptr, CRYPT_SEED);
    std::string key = "k3y";
    ecrypt(key.data(), 3);
    ecrypt(expect.data(), static_cast<int32_t>(expect.size()));
    EXPECT_EQ(disk, expect);

    fresh("back");
    crypt_on("k3y");
    ASSERT_EQ(readin(enc.c_str(), FALSE), TRUE);
    EXPECT_EQ(text_of(curbp), all);
    // Read in clear, the same line lengths and garbage in them.
    fresh("plain");
    ASSERT_EQ(readin(enc.c_str(), FALSE), TRUE);
    EXPECT_EQ(text_of(curbp), disk);
}

TEST_F(CryptTest, WrongKeyShowsGarbageAndWritesNothing) {
    set_text("the secret plan\nsecond line\n");
    crypt_on("right");
    const std::string enc = path("enc");
    ASSERT_EQ(writeout(enc.c_str(), "w"), TRUE);
    const std::string disk = slurp(enc);
    EXPECT_EQ(disk.find("secret"), std::string::npos);
    fresh("wrong");
    crypt_on("wrong");
    ASSERT_EQ(readin(enc.c_str(), FALSE), TRUE);
    const std::string got = text_of(curbp);
    EXPECT_NE(got, "the secret plan\nsecond line\n");
    EXPECT_EQ(got.size(), disk.size());
    EXPECT_EQ(got.find('\n'), std::string("the secret plan").size());
    EXPECT_EQ(curbp->flags & BUF_CHANGED, 0);
    EXPECT_EQ(anycb(), FALSE);
    EXPECT_EQ(slurp(enc), disk);
    // Saved unedited under the wrong key, the file is what it was: the right
    // key still reads it.
    ASSERT_EQ(writeout(enc.c_str(), "w"), TRUE);
    EXPECT_EQ(slurp(enc), disk);
}

TEST_F(CryptTest, SameKeyAndTextGiveTheSameFile) {
    set_text("alpha\n\tbeta\n");
    crypt_on("same");
    ASSERT_EQ(writeout(path("one").c_str(), "w"), TRUE);
    fresh("two");
    set_text("alpha\n\tbeta\n");
    crypt_on("same");
    ASSERT_EQ(writeout(path("two").c_str(), "w"), TRUE);
    EXPECT_EQ(slurp(path("one")), slurp(path("two")));
    crypt_on("other");
    ASSERT_EQ(writeout(path("three").c_str(), "w"), TRUE);
    EXPECT_NE(slurp(path("one")), slurp(path("three")));
}

TEST_F(CryptTest, MissingKeyIsAskedForAndRefusalStopsTheTransfer) {
    set_text("text\n");
    curbp->modes |= MODE_CRYPT;
    const std::string f = path("out");
    feed("\r");   // an empty key
    EXPECT_EQ(writeout(f.c_str(), "w"), FALSE);
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(cryptflag, FALSE);
    feed("pw\r");
    EXPECT_EQ(writeout(f.c_str(), "w"), TRUE);
    EXPECT_EQ(curbp->cryptkey.data(), cipher("pw"));
    EXPECT_NE(slurp(f), "text\n");
    fresh("again");
    curbp->modes |= MODE_CRYPT;
    feed("pw\r");
    ASSERT_EQ(readin(f.c_str(), FALSE), TRUE);
    EXPECT_EQ(text_of(curbp), "text\n");
}

// A macro line that leaves the key out answers the key prompt with an
// empty text: no key is set, and a transfer that needs one does not happen.
TEST_F(CryptTest, AnEmptyKeyFromACommandLineIsRefused) {
    set_text("text\n");
    curbp->modes |= MODE_CRYPT;
    const std::string f = path("out");
    const std::string write = "write-file " + f;
    for (const char *line : {"set-encryption-key", "set-encryption-key \"\""}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(docmd(line), FALSE);
        EXPECT_STREQ(curbp->cryptkey.data(), "");
    }
    EXPECT_EQ(docmd(write.c_str()), FALSE);
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(cryptflag, FALSE);
    // A key already set stays when an empty one is given.
    ASSERT_EQ(docmd("set-encryption-key pw"), TRUE);
    EXPECT_EQ(docmd("set-encryption-key"), FALSE);
    EXPECT_EQ(curbp->cryptkey.data(), cipher("pw"));
    ASSERT_EQ(docmd(write.c_str()), TRUE);
    EXPECT_NE(slurp(f), "text\n");
}

TEST_F(CryptTest, TenMegabytesComeBack) {
    std::string text;
    text.reserve(10u << 20);
    uint32_t r = 12345;
    while (text.size() < (10u << 20)) {
        r = r * 1103515245u + 12345u;
        const std::size_t len = (r >> 16) % 160;
        for (std::size_t i = 0; i < len; ++i) {
            r = r * 1103515245u + 12345u;
            const unsigned v = (r >> 16) % 100;
            text += v < 95 ? static_cast<char>(32 + v) : v < 97 ? '\t' : static_cast<char>(0x80 + v);
        }
        text += '\n';
    }
    const std::string clear = make("clear", text);
    ASSERT_EQ(readin(clear.c_str(), FALSE), TRUE);
    crypt_on("a long key with spaces");
    const std::string enc = path("enc");
    ASSERT_EQ(writeout(enc.c_str(), "w"), TRUE);
    const std::string disk = slurp(enc);
    ASSERT_EQ(disk.size(), text.size());
    EXPECT_NE(disk.substr(0, 4096), text.substr(0, 4096));
    fresh("back");
    crypt_on("a long key with spaces");
    ASSERT_EQ(readin(enc.c_str(), FALSE), TRUE);
    curbp->modes &= ~MODE_CRYPT;
    const std::string out = path("out");
    ASSERT_EQ(writeout(out.c_str(), "w"), TRUE);
    EXPECT_TRUE(slurp(out) == text) << "the deciphered file differs";
}

}  // namespace

namespace {

std::string proc_file(pid_t pid, const char *name) {
    return slurp("/proc/" + std::to_string(pid) + "/" + name);
}

// The key given with "-k": files saved enciphered and read back clear, the
// key not left in the argument list, core dumps off.
TEST(CryptEditor, KeyOnTheCommandLine) {
    vpty::Options o;
    o.args = {"-ks3cr3tk3y", "notes.txt"};   // a new file
    std::string file;
    {
        vpty::Terminal t(o);
        ASSERT_TRUE(t.settle());
        file = t.home() + "/notes.txt";
        EXPECT_EQ(proc_file(t.pid(), "cmdline").find("s3cr3tk3y"), std::string::npos);
        const std::string limits = proc_file(t.pid(), "limits");
        const std::size_t at = limits.find("Max core file size");
        ASSERT_NE(at, std::string::npos);
        std::istringstream line(limits.substr(at + std::strlen("Max core file size")));
        std::string soft;
        line >> soft;
        EXPECT_EQ(soft, "0") << limits;
        t.send("top secret\rplain start\x18\x13");
        ASSERT_TRUE(t.settle());
        t.send("\x18\x03");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_status(), 0);
        const std::string disk = slurp(file);
        ASSERT_EQ(disk.size(), std::string("top secret\nplain start\n").size());
        EXPECT_EQ(disk[10], '\n');
        EXPECT_EQ(disk.find("secret"), std::string::npos);
        EXPECT_EQ(disk.find("plain"), std::string::npos);
        // Read again with the key: the clear text.
        vpty::Options again;
        again.args = {"-ks3cr3tk3y", file};
        vpty::Terminal u(again);
        ASSERT_TRUE(u.settle());
        EXPECT_EQ(u.row(0), "top secret");
        EXPECT_EQ(u.row(1), "plain start");
        u.send("\x18\x03");
        ASSERT_TRUE(u.wait_exit());
        EXPECT_EQ(slurp(file), disk);
    }
}

}  // namespace
