// Windows: numbered views of text buffers, the window and buffer tables,
// the search window with its work area, opening, selecting and closing.
// Called by the per-file driver, the run loop, the built-in functions and
// the run sequence; uses the text buffer, cursors, text files and the
// dialog hooks of text_hooks.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/perform_options.h"
#include "console/status.h"

namespace vdx {

struct TextBuffer;  // text/text_buffer.h
struct TextBlock;   // text/text_buffer.h
struct Value;       // language/value.h

// Window kind flags.
inline constexpr uint8_t kWindowFile = 0x10;
inline constexpr uint8_t kWindowVariable = 0x20;
inline constexpr uint8_t kWindowTemporary = 0x40;

// Window cursor flags: the tag of each block reference and the pins held.
inline constexpr uint8_t kMainPinned = 0x04;
inline constexpr uint8_t kReadPinned = 0x08;
inline constexpr uint8_t kMainSwapRef = 0x10;
inline constexpr uint8_t kReadSwapRef = 0x20;
inline constexpr uint8_t kMainMemoryRef = 0x40;
inline constexpr uint8_t kReadMemoryRef = 0x80;

// One open window. Invariants:
//  - the main reference is main_block when kMainMemoryRef is set, the swap
//    offset main_swap when kMainSwapRef is set, none when neither is;
//    likewise the read reference with the kRead... bits;
//  - kMainPinned / kReadPinned: this window holds one pin on that block,
//    which then is a memory reference;
//  - a window holds pins only while it is the search window.
struct Window {
  uint8_t kind = 0;
  uint8_t cursor_flags = 0;
  TextBlock* main_block = nullptr;
  int32_t main_swap = -1;
  TextBlock* read_block = nullptr;
  int32_t read_swap = -1;
  TextBuffer* buffer = nullptr;

  // Read cursor.
  int32_t read_position = 0;
  const uint8_t* read_pointer = nullptr;
  uint16_t read_offset = 0;
  uint16_t read_remaining = 0;

  // Main cursor.
  int32_t position = 0;
  int32_t column = 0;
  int32_t line = 0;
  uint8_t* pointer = nullptr;
  uint16_t offset = 0;
  uint16_t ahead = 0;

  // Statistics (32 bits, wrap).
  int32_t matches = 0;
  int32_t replaced = 0;
  int32_t not_replaced = 0;

  int16_t buffer_index = -1;
  PerformOptions options = 0;
  uint8_t hit = 0;
  uint8_t matched_in_pass = 0;
  uint8_t end_reached = 0;
  uint8_t track_lines = 0;
  uint8_t display_mode = 0;  // 't' text, 'x' hexadecimal
};

// The window and buffer tables and the search window. Both tables grow by
// 4 entries; an empty entry is null. While search >= 0, `work` is the
// search window's record and windows[search] is a stale copy.
struct WindowTable {
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<TextBuffer>> buffers;
  int16_t search = -1;        // search window number, -1 for none
  Window work;                // the search window's record while current
  int16_t main_window = -1;   // 0 while the driver has a main window open
  int16_t main_buffer = -1;   // buffer number of the main window, or -1
};

extern WindowTable g_windows;

// Drops every window and buffer without writing anything (tests, end).
void ResetWindows();

// The search window's record (the work area), or null when none. Inline:
// the run loop asks for it at every statement.
inline Window* SearchWindow() { return g_windows.search >= 0 ? &g_windows.work : nullptr; }
// The record of window n wherever it lives (the work area for the search
// window), or null when n is not an open window.
Window* WindowAt(int n);
bool IsOpenWindow(int n);

// Opens a window on a file (mode 'r', 'w', 'n'; name is the file name) or
// on a variable (mode 'v'; name is the variable itself). *number is the
// requested number (-1 any) on entry and the window's number (-1 on
// failure) on return. The new window is not selected.
[[nodiscard]] Status OpenWindow(Value* name, char mode, int16_t* number);
// Makes window n the search window (below 0: none); -29 when n is not open.
[[nodiscard]] Status SelectWindow(int n);
// Closes window n, or every window for n below 0; -30 when n is not an
// open window, else the result of closing the files.
[[nodiscard]] Status CloseWindow(int n);
[[nodiscard]] Status CloseWindowsOfBuffer(int buffer_number);
// Opens a temporary window on a string variable and selects it.
[[nodiscard]] Status OpenVariableWindow(Value* variable);

// Verifies the invariants of the window and buffer tables; returns an empty
// string or the first violation. Called from assert and from tests only.
std::string CheckWindows();

// Variable-window upkeep for the value layer (installed as its hooks):
// before a variable's string is read, a changed text of a window on it is
// handed back (true, modified flag cleared); after it is assigned, its
// windows are put back at the start of the new text.
bool TakeVariableWindowText(const Value& variable, std::string* out);
void UpdateVariableWindows(Value& variable);

}  // namespace vdx
