// File encryption.
#pragma once
#include <cstdint>
#include "text/core.h"

// Stores key in the enciphered form kept in a buffer's cryptkey.
void crypt_storekey(std::array<char, NKEY> &dst, const char *key);
// Prepares a transfer of the current buffer's text: sets cryptflag when the
// buffer is in CRYPT mode and primes the cipher with its key. TRUE, or the
// result of the key prompt (no transfer then).
int resetkey();
// Runs count bytes of text through the cipher, in place.
void ecrypt(char *text, int32_t count);
