// File encryption. The cipher arrives with its own release; until then the
// key is kept as typed and no transfer is enciphered.
#include "files/crypt.h"

#include "files/fileio.h"

void crypt_storekey(std::array<char, NKEY> &dst, const char *key) {
    setfield(dst, key);
}

int resetkey() {
    cryptflag = FALSE;
    return TRUE;
}

void ecrypt(char *, int32_t) {}
