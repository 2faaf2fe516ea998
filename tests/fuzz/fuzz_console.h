// The console of one fuzz input: an in-memory screen and keyboard installed
// for the input's lifetime and the console reset afterwards, so that what
// the compiler prints goes nowhere and no input sees another's state.
#pragma once

#include "console/console.h"
#include "host/keyboard.h"
#include "host/screen.h"

namespace vdx::fuzz {

class InputConsole {
 public:
  InputConsole() {
    ResetConsole();
    InstallConsoleBackends(&screen_, &keyboard_);
  }
  ~InputConsole() { ResetConsole(); }
  InputConsole(const InputConsole&) = delete;
  InputConsole& operator=(const InputConsole&) = delete;

 private:
  MemoryScreen screen_{80, 25};
  MemoryKeyboard keyboard_;
};

}  // namespace vdx::fuzz
