// File encryption: a buffer in CRYPT mode is kept clear in memory and
// enciphered on disk. The cipher is a small stream cipher on the 95
// printable characters; it is its own inverse (the same routine, started
// from the same state, enciphers and deciphers). It hides text from a
// casual reader and is no protection against a determined one.
#pragma once
#include <array>
#include <cstdint>
#include "text/core.h"

// The state of every cipher run starts from this value (key word and salt).
constexpr int32_t CRYPT_SEED = 0;

// Stores key in the enciphered form kept in a buffer's cryptkey: the key
// text passed through the cipher from the reset state. Core dumps are
// turned off from then on.
void crypt_storekey(std::array<char, NKEY> &dst, const char *key);
// Prepares a transfer of the current buffer's text: sets cryptflag when the
// buffer is in CRYPT mode and primes the cipher with its key (asking for one
// when it has none). TRUE, or the result of the key prompt (no transfer
// then, cryptflag clear).
int resetkey();
// With text nullptr: resets the cipher, key word and salt both becoming
// count. Otherwise passes count bytes of text through the cipher in place;
// bytes outside 32..126 pass unchanged and leave the state as it is.
void ecrypt(char *text, int32_t count);
// v modulo 95, always 0..94, also for negative v.
int mod95(int v);
// Turns core dumps off for this process (a key is in memory). Children get
// back the limit found at the first call (crypt_corelimit_restore). TRUE
// when the limit is now 0.
int crypt_nocore();
// In a child about to run another program: the core-dump limit as it was.
void crypt_corelimit_restore();
