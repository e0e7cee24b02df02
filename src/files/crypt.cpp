// The cipher, the key command and the preparation of every enciphered
// transfer. The state is global: resetkey primes it, and the file layer runs
// every text byte of the transfer through ecrypt in file order, so nothing
// else may use the cipher between a resetkey and the end of its transfer.
#include "files/crypt.h"

#include <sys/resource.h>

#include "command/commands.h"
#include "command/input.h"
#include "display/display.h"
#include "files/fileio.h"

namespace {

// The keystream: the key word keeps its low KEEPBITS bits, with the FOLDBITS
// bits above them XORed back in; salt counts up to SALTMAX and starts again
// at 0; MULTIPLIER stirs the key word at each step. Changing any of them
// makes every enciphered file unreadable.
constexpr int KEEPBITS = 29;
constexpr int FOLDBITS = 3;
constexpr int32_t SALTMAX = 20000;
constexpr uint32_t MULTIPLIER = 1103515245u;

int32_t key = CRYPT_SEED;
int32_t salt = CRYPT_SEED;

bool core_saved = false;
struct rlimit core_before {};

// Overwrites a key text that is no longer needed, where the compiler cannot
// drop the stores.
void wipe(char *p, std::size_t n) {
    volatile char *v = p;
    for (std::size_t i = 0; i < n; ++i)
        v[i] = '\0';
}

}  // namespace

int mod95(int v) {
    const int r = v % 95;
    return r < 0 ? r + 95 : r;
}

void ecrypt(char *text, int32_t count) {
    if (text == nullptr) {
        key = salt = count;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 126)
            continue;
        const auto word = static_cast<uint32_t>(key);
        const uint32_t low = word & ((1u << KEEPBITS) - 1);
        const uint32_t high = (word >> KEEPBITS) & ((1u << FOLDBITS) - 1);
        const auto folded = static_cast<int32_t>(low ^ high);   // 0 .. 2^29-1
        const int cc = mod95(folded % 95 + 32 - c) + 32;
        if (++salt > SALTMAX)
            salt = 0;
        const uint32_t next = static_cast<uint32_t>(folded) * MULTIPLIER +
                              static_cast<uint32_t>(c ^ cc) + static_cast<uint32_t>(salt);
        key = static_cast<int32_t>(next);
        text[i] = static_cast<char>(cc);
    }
}

int crypt_nocore() {
    if (!core_saved) {
        if (getrlimit(RLIMIT_CORE, &core_before) != 0)
            return FALSE;
        core_saved = true;
    }
    struct rlimit none = core_before;
    none.rlim_cur = 0;
    return setrlimit(RLIMIT_CORE, &none) == 0 ? TRUE : FALSE;
}

void crypt_corelimit_restore() {
    if (core_saved)
        setrlimit(RLIMIT_CORE, &core_before);
}

void crypt_storekey(std::array<char, NKEY> &dst, const char *key_text) {
    crypt_nocore();
    setfield(dst, key_text);
    ecrypt(nullptr, CRYPT_SEED);
    ecrypt(dst.data(), static_cast<int32_t>(std::strlen(dst.data())));
}

int setekey(int, int) {
    std::array<char, NKEY> typed{};
    const int odisinp = disinp;
    disinp = FALSE;
    const int s = mlreply("Encryption String: ", typed.data(), NKEY);
    disinp = odisinp;
    // A macro line without the key answers with an empty text, which is no
    // key at all: it is refused like an empty reply typed at the prompt.
    if (s == TRUE && typed[0] == '\0')
        return FALSE;
    if (s != TRUE) {
        wipe(typed.data(), typed.size());
        return s;
    }
    crypt_storekey(curbp->cryptkey, typed.data());
    wipe(typed.data(), typed.size());
    mlwrite(" ");
    return TRUE;
}

int resetkey() {
    cryptflag = FALSE;
    if ((curbp->modes & MODE_CRYPT) == 0)
        return TRUE;
    if (curbp->cryptkey[0] == '\0') {
        const int s = setekey(FALSE, 0);
        if (s != TRUE)
            return s;
    }
    // Deciphering the stored form gives the typed key back; running the
    // typed key through a fresh cipher leaves the state every transfer
    // under this key starts from.
    std::array<char, NKEY> clear = curbp->cryptkey;
    const auto n = static_cast<int32_t>(std::strlen(clear.data()));
    ecrypt(nullptr, CRYPT_SEED);
    ecrypt(clear.data(), n);
    ecrypt(nullptr, CRYPT_SEED);
    ecrypt(clear.data(), n);
    wipe(clear.data(), clear.size());
    cryptflag = TRUE;
    return TRUE;
}
