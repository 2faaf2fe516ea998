// Test helper: the console on an in-memory screen and keyboard, so a test
// can read back what was printed as the stream transcript (one "\n" per
// line, trailing blanks dropped).
#pragma once

#include <string>

#include "console/console.h"
#include "host/keyboard.h"
#include "host/screen.h"

namespace vdx {

class ConsoleCapture {
 public:
  ConsoleCapture() {
    ResetConsole();
    InstallConsoleBackends(&screen_, &keyboard_);
  }
  ~ConsoleCapture() { ResetConsole(); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string Text() const { return screen_.Transcript(true); }

 private:
  MemoryScreen screen_{80, 25};
  MemoryKeyboard keyboard_;
};

}  // namespace vdx
