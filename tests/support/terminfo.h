// Terminal descriptions made for a test: terminfo source compiled with tic
// into a private database, removed again afterwards. Point TERMINFO at dir().
#pragma once
#include <string>

namespace vpty {

class TermEntries {
public:
    explicit TermEntries(const char *source);
    ~TermEntries();
    TermEntries(const TermEntries &) = delete;
    TermEntries &operator=(const TermEntries &) = delete;
    bool ok() const { return ok_; }   // false: no terminfo compiler here
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
    bool ok_ = false;
};

}  // namespace vpty
