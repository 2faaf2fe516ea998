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
#include "text/cursor.h"
#include "text/text_buffer.h"

namespace vdx {

struct Value;       // language/value.h
struct FilePlace;   // text/file_place.h

// Window kind flags.
inline constexpr uint8_t kWindowFile = 0x10;
inline constexpr uint8_t kWindowVariable = 0x20;
inline constexpr uint8_t kWindowTemporary = 0x40;

// One open window: its two cursors (cursor.h), whose marks are registered
// with the buffer it shows, and what the run keeps of it. A window holds
// pins only while it is the search window.
struct Window : Cursors {
  uint8_t kind = 0;

  // Statistics (32 bits, wrap).
  int32_t matches = 0;
  int32_t replaced = 0;
  int32_t not_replaced = 0;

  int16_t buffer_index = -1;
  PerformOptions options = 0;
  uint8_t hit = 0;
  uint8_t matched_in_pass = 0;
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
// A file whose place is known (the walk found it) is opened there.
[[nodiscard]] Status OpenWindow(Value* name, char mode, int16_t* number,
                                const FilePlace* place = nullptr);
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
// Installs them into the value layer. Called by the run sequence at
// start-up and by test fixtures.
void InstallTextHooks();

// The search window's text lost part of itself to a failed read of its
// source or swap file: the program's run over it ends at its next statement.
bool SearchTextFailed();

}  // namespace vdx
