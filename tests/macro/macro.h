// Shared set-up of the macro language tests: a started editor on the
// headless terminal with fresh variables, and helpers that evaluate an
// expression or run a script buffer.
#pragma once
#include <string>
#include <string_view>

#include "display/display.h"
#include "headless.h"
#include "macro/eval.h"
#include "macro/exec.h"

namespace macrotest {

// The value of the first token of expr, evaluated as a command-line
// argument, or "<none>" when the token has no value.
std::string value(const char *expr);
// A buffer named name holding text (lines split at '\n'), created or
// emptied.
Buffer *script(const char *name, std::string_view text);
// Runs text as the buffer "test"; the execution's status.
int run(std::string_view text);
// The message line as last written.
inline std::string msg() { return lastmesg.data(); }
// The user variable %name, "ERROR" when unknown.
inline std::string uvar(const char *name) { return gtusr(name); }

class MacroTest : public headless::EditorTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace macrotest
