// File encryption. The cipher arrives with its own release; until then the
// key is kept as typed.
#include "files/crypt.h"

void crypt_storekey(std::array<char, NKEY> &dst, const char *key) {
    setfield(dst, key);
}
