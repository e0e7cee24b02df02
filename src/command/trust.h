// Trusted startup files. A default startup file found in the current
// directory (or through a relative PATH element) runs only when its owner
// has trusted it, or when that directory is the home directory: a freshly
// cloned tree may hold one that runs shell commands. The trust list
// "~/.velmora-trusted" holds one file a line: the 16 hex digits of the
// 64-bit FNV-1a hash of its contents, a space, and its full path. A file
// changed since it was trusted no longer matches and is passed over again.
// The list is private (mode 0600) and rewritten whole through a temporary
// file renamed over it; a list that others could write is not believed.
#pragma once
#include <cstdint>
#include <string_view>

#include "text/core.h"

constexpr std::string_view TRUSTLIST = ".velmora-trusted";

// The hash of the contents of path (a regular file read to its end) in
// hash; FALSE when it cannot be read, hash unchanged.
int filehash(const char *path, uint64_t &hash);
// The 64-bit FNV-1a hash of s[0, n) continued from h (start with
// FNV_START).
constexpr uint64_t FNV_START = 14695981039346656037ull;
uint64_t fnv1a(uint64_t h, const char *s, std::size_t n);
// TRUE when path may run as a default startup file: its directory is the
// home directory, or the trust list holds its full path with the hash of
// what it holds now.
int trusted(const char *path);
// Puts path on the trust list with hash, in place of any line for the same
// path. TRUE; FALSE with a message (list unchanged).
int addtrust(const char *path, uint64_t hash);

// The default startup file last passed over because it was not trusted;
// set by the startup search, forgotten with "".
void untrusted_seen(const char *path);
// The startup search said why a default startup file was not run: the
// first file's reading must not hide that message.
extern int startnote;

// "trust-startup-file": shows the startup file passed over at start (else
// ".velmorarc" in the current directory), asks, and when told yes puts it
// on the trust list and runs it.
int trustrc(int f, int n);
