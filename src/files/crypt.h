// File encryption.
#pragma once
#include "text/core.h"

// Stores key in the enciphered form kept in a buffer's cryptkey.
void crypt_storekey(std::array<char, NKEY> &dst, const char *key);
