// A console on the in-memory screen and keyboard, for tests of every layer
// that prints or reads keys. Starts with the cursor at the top left, the
// console otherwise as start-up leaves it; resets the console when done.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "host/keyboard.h"
#include "host/screen.h"

namespace vdx {

struct MemoryConsole {
  MemoryScreen screen;
  MemoryKeyboard keyboard;

  explicit MemoryConsole(std::string_view keys = {}, int columns = 80,
                         int rows = 25, int start_row = 0)
      : screen(columns, rows), keyboard(keys) {
    ResetConsole();
    screen.start_row = start_row;
    InstallConsoleBackends(&screen, &keyboard);
  }
  ~MemoryConsole() { ResetConsole(); }
  MemoryConsole(const MemoryConsole&) = delete;
  MemoryConsole& operator=(const MemoryConsole&) = delete;

  // What a pipe would have received, the unfinished line ended.
  std::string Transcript() const { return screen.Transcript(true); }
  std::string Row(int row) const { return screen.RowText(row); }
};

}  // namespace vdx
