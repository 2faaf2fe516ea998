// The console model: cursor, wrap and scroll, attribute composition,
// control-character interpretation, hex display, and the log mirror of
// everything written while the log switch is on. Every screen and log
// output of the system goes through here; key reads start here.
// Draws through host/screen, reads through host/keyboard, logs through
// host/file_system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/status.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/screen.h"

namespace vdx {

// Output mode bits.
inline constexpr uint8_t kModeHex = 0x01;
inline constexpr uint8_t kModeControl = 0x02;    // interpret CR, LF, BS, tab
inline constexpr uint8_t kModeBrackets = 0x04;   // "[x]" shows x reversed
inline constexpr uint8_t kModeNormal = kModeControl;             // 2
inline constexpr uint8_t kModePrompt = kModeControl | kModeBrackets;  // 6

struct Console {
  // Cursor; always within (last_column, last_row).
  uint8_t column = 0;
  uint8_t row = 0;
  uint8_t page = 0;
  uint8_t last_column = 79;  // screen columns - 1, columns capped at 255
  uint8_t last_row = 24;

  uint8_t normal_attribute = 0x07;   // start attribute AND 0x77
  uint8_t reverse_attribute = 0x70;  // normal with fore/background exchanged
  uint8_t current_attribute = 0x07;
  uint8_t highlight = 0;
  uint8_t reverse = 0;
  uint8_t blink = 0;

  uint8_t output_mode = kModeNormal;
  uint8_t screen_switch = 1;
  uint8_t log_switch = 0;

  // Log mirror: the line not yet written, as wide as the screen, or wider
  // while it is kept whole (it names a file).
  std::string log_line;  // log_width bytes or more, blanks when empty
  size_t log_width = 0;  // the screen's width at start-up; 0 before
  size_t log_column = 0;
  bool log_line_whole = false;  // not wrapped at log_width until its line end
  FileHandle log_file;
  std::string log_pending;  // lines of the current operation, not yet written
  std::string log_path;
  FileIdentity log_identity;  // of the open log file, so the walk leaves it out
  bool log_write_failed = false;  // reported once; later lines are dropped

  // When set (vdxrts with standard output not a terminal), every
  // error-table message is also written to standard error after this
  // program name, so a script that keeps the transcript sees its errors.
  bool mirror_errors = false;
  // When set (vdxrts), an error-table message printed while the screen
  // switch is off (batch mode) goes to standard error all the same.
  bool mirror_hidden = false;
  std::string mirror_program;

  // 2 until the first prompt sets a shape; 1 block (insert), 0 low
  // (overwrite).
  uint8_t cursor_shape_state = 2;

  Screen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  std::unique_ptr<Screen> owned_screen;
  std::unique_ptr<Keyboard> owned_keyboard;
};

extern Console g_console;

// Test switches: plain_runs off puts every character through the screen
// one cell at a time, as the differential test of the console compares.
struct ConsoleShortcuts {
  bool plain_runs = true;  // a run of plain characters on one row goes to the screen at once
};
extern ConsoleShortcuts g_console_shortcuts;

// Back to a console with no back ends (tests install their own).
void ResetConsole();

// Chooses the back ends: terminal screen when the screen's descriptor
// (standard output, or standard error while standard output carries a
// patch) is a terminal and TERM is usable, else the stream; raw keyboard
// when standard input is a terminal, else the pipe; no keys at all when
// standard input holds something else (keys_from_input false). Then reads
// the screen state.
void StartConsole(int screen_fd = kStandardOutput, bool keys_from_input = true);
// Installs test back ends (not owned) and reads their state as start-up.
void InstallConsoleBackends(Screen* screen, Keyboard* keyboard);
// Restores the terminal and flushes the screen and the log (exit paths).
void ShutDownConsole();

// Setters store their argument and return the previous value.
uint8_t SetHighlight(uint8_t flag);
uint8_t SetReverse(uint8_t flag);
uint8_t SetBlink(uint8_t flag);
uint8_t SetOutputMode(uint8_t mode);
uint8_t SetScreenSwitch(uint8_t flag);
uint8_t SetLogSwitch(uint8_t flag);

void SetCursor(int column, int row);  // limited to the screen
void MoveCursor(int count);
void PutCharacter(uint8_t c);
void WriteBytes(const void* data, size_t count);  // hex dump with mode bit 0
void WriteString(std::string_view text);  // brackets with mode bit 2
void ClearLine();
void FlushConsole();

// A long scan has got done bytes into total of the file name: the
// terminal back end shows it on a status line of its own after a quiet
// half second; the other back ends and the log never see it.
void ReportProgress(std::string_view name, int64_t done, int64_t total);

// Waits for a key: 0 to 255 (0 then the scan code for an extended key), or
// kEndOfInput (-1) when the input has ended.
int ReadKey();
uint8_t KeyWaiting();  // 0xFF when a key is waiting, else 0
// Reads and drops every key waiting (type-ahead), stopping at end of input.
void DiscardWaitingKeys();
bool InsertToggle();   // the keyboard's Insert state (on: overwrite)
void SetCursorShape(CursorShape shape);
// Line input edits its text in place; a transcript shows the final text.
void SetLineEditing(bool on);
// The terminal in its normal mode and back (around another program).
void SuspendKeyboard();
void ResumeKeyboard();
// Runs a command with the host shell (#system): the screen is brought up
// to date first and the cursor taken from the terminal afterwards.
// Returns the command's exit status, or -1.
int RunSystemCommand(std::string_view command);

// The current log line is not wrapped at the screen width up to its line
// end: a line that names a file keeps it whole, so a script reads the name
// back from one line.
void KeepLogLineWhole();

// The log file: created or truncated (kErrAccess on failure); any open log
// is closed first. A link, FIFO, device or directory at its name is
// refused; *reason (when given) then gets the second line of the report.
// A write to the log that fails is reported on standard error once, with
// the system's reason; the run goes on without the log and ends with the
// file-failure status. CloseLogFile writes an unfinished line first.
[[nodiscard]] Status OpenLogFile(std::string_view path, std::string* reason = nullptr);
void CloseLogFile();
bool LogFileOpen();
// True when status is that of the open log file: the walk leaves it out,
// since the run writes it while it would be searched.
bool IsLogFile(const FileStatus& status);

void LowerCaseString(std::string& text);  // A to Z only
void LowerCaseString(char* text);
uint8_t HexDigitValue(char c);
char HexDigit(unsigned value);
int ByteToHex(uint8_t byte, char* out);  // two digits, returns 2

}  // namespace vdx
