// The console model: cursor, wrap and scroll, attributes, control
// characters, hex display and the log mirror. All output of the system
// passes through PutCharacter; all keys through ReadKey. Draws on the
// host screen, reads the host keyboard, writes the log through the host
// file system.
#include "console/console.h"
#include "console/console_record.h"

#include <algorithm>

#include "console/run_state.h"
#include "host/host_status.h"
#include "host/name_quoting.h"
#include "host/process.h"
#include "host/run_output_file.h"

namespace vdx {

Console g_console;
ConsoleShortcuts g_console_shortcuts;

// Results of host calls such as WriteFile and CloseFile are compared with kOk directly, so the two
// sets of codes must have equal numbers. A difference stops the build.
static_assert(kHostOk == kOk && kHostFileNotFound == kErrFileNotFound &&
              kHostAccess == kErrAccess && kHostFileSize == kErrFileSize);

namespace {

// Restores a console field when the scope ends.
struct SaveByte {
  uint8_t& field;
  uint8_t saved;
  // The old value is copied before the body overwrites the field; the destructor puts it back on
  // every way out of the scope.
  SaveByte(uint8_t& f, uint8_t value) : field(f), saved(f) { field = value; }
  ~SaveByte() { field = saved; }
};

// Masking with 0x77 drops 0x08 and 0x80, the bits that ApplyHighlightAndBlink sets, so cleared and
// scrolled-in cells show neither. Reverse has no effect either, as the normal attribute is the
// base.
uint8_t BlankAttribute() { return g_console.normal_attribute & 0x77; }

bool Logging() { return g_console.log_switch && g_console.log_file.IsOpen(); }

// A log that cannot be written is reported once, straight to standard
// error (the console's own output may be what fails to reach anyone), and
// the run ends with the file-failure status: the undo recipe relies on a
// complete log.
void ReportLogWriteFailure(const std::string& reason) {
  Console& k = g_console;
  // From here on FlushLogPending writes nothing more to this log and CloseLogFile does not report
  // again. CloseLogFile clears this flag for the next log, but leaves file_failure set.
  k.log_write_failed = true;
  g_run.file_failure = true;
  const std::string program = k.mirror_program.empty() ? "vdxrts" : k.mirror_program;
  const std::string text = program + ": cannot write log file " + QuoteName(k.log_path) +
                           ": " + reason + "; the log is incomplete\n";
  (void)WriteDescriptor(kStandardError, text.data(), text.size());
}

void FlushLogPending() {
  Console& k = g_console;
  if (k.log_pending.empty() || !k.log_file.IsOpen()) return;
  if (!k.log_write_failed &&
      WriteFile(k.log_file, k.log_pending.data(), k.log_pending.size()) != kOk)
    ReportLogWriteFailure(LastSystemErrorText());
  // Cleared after a failure too; otherwise the lines of a broken log would pile up in memory for
  // the rest of the run.
  k.log_pending.clear();
}

// The log wraps at the width the screen had at start-up: a window resized
// during the run does not change the log's lines.
void SizeLogLine() {
  Console& k = g_console;
  k.log_width = static_cast<size_t>(k.last_column) + 1;
  k.log_line.assign(k.log_width, ' ');
  k.log_column = 0;
  k.log_line_whole = false;
}

// Starts an empty line: assign also cuts a line that grew while kept whole back to log_width, and
// the whole flag ends with its line. A width of 0 means no screen has been measured yet, so
// SizeLogLine derives it from last_column, by default 79 + 1 = 80.
void ResetLogLine() {
  Console& k = g_console;
  if (k.log_width == 0) {
    SizeLogLine();
    return;
  }
  k.log_line.assign(k.log_width, ' ');
  k.log_column = 0;
  k.log_line_whole = false;
}

// Writes the log line up to its last non-blank, LF and CR inside it as
// 0x19 and 0x1B, then LF: a line of the log ends as a POSIX text line does.
void WriteLogLine() {
  Console& k = g_console;
  // A line of nothing but blanks gives npos and is logged as an empty line. Blanks written at the
  // end of a text are dropped along with the padding, since the two look alike here.
  size_t end = k.log_line.find_last_not_of(' ');
  end = end == std::string::npos ? 0 : end + 1;
  for (size_t i = 0; i < end; ++i) {
    char c = k.log_line[i];
    k.log_pending.push_back(c == '\n' ? '\x19' : c == '\r' ? '\x1b' : c);
  }
  k.log_pending.push_back('\n');
  ResetLogLine();
}

// Stores one byte at log_column. With a width of 80, the byte at column 79 completes the line,
// which is written at once, so an LF right after it adds an empty line. A line kept whole grows by
// one byte instead: at column 80 it is resized to 81.
void StoreLogCharacter(uint8_t c) {
  Console& k = g_console;
  if (k.log_line.empty()) ResetLogLine();
  if (k.log_column >= k.log_line.size()) {
    if (!k.log_line_whole) ResetLogLine();
    else k.log_line.resize(k.log_column + 1, ' ');
  }
  k.log_line[k.log_column] = static_cast<char>(c);
  if (k.log_column + 1u >= k.log_line.size() && !k.log_line_whole) {
    WriteLogLine();  // log lines wrap at the screen width
  } else {
    ++k.log_column;
  }
}

void AddToLogLine(uint8_t c) {
  Console& k = g_console;
  if (k.output_mode & kModeControl) {
    if (c == '\r') return;
    if (c == '\n') {
      WriteLogLine();
      return;
    }
    if (c == '\t') {
      // At least one blank is stored: from column 3 five, up to column 8, and from column 8 eight.
      // A wrap sets log_column to 0, which ends the loop as well.
      do StoreLogCharacter(' ');
      while (k.log_column % 8 != 0);
      return;
    }
  }
  // The control bit was tested first, so with both bits set CR, LF and tab have already been acted
  // on and only other bytes arrive here as digits.
  if (k.output_mode & kModeHex) {
    char hex[2];
    ByteToHex(c, hex);
    StoreLogCharacter(static_cast<uint8_t>(hex[0]));
    StoreLogCharacter(static_cast<uint8_t>(hex[1]));
    return;
  }
  StoreLogCharacter(c);
}

void PlaceCursor() {
  Console& k = g_console;
  if (k.screen) k.screen->SetCursor(k.column, k.row);
}

// Moves the model to the start of the next row, or scrolls and stays on the last one. The screen
// must not be null, which callers check, and the screen's own cursor follows only at the next
// PlaceCursor.
void NextRow() {
  Console& k = g_console;
  k.column = 0;
  if (k.row >= k.last_row) {
    k.screen->ScrollUp(BlankAttribute());
    k.row = k.last_row;
  } else {
    ++k.row;
  }
}

void ScreenCharacter(uint8_t c);

// Draws one cell and advances. The wrap happens at once, not at the next byte: after column 79 of
// 80 the model is already at column 0 of the next row. MarkWrap comes before NextRow, which may
// scroll.
void CellCharacter(uint8_t c) {
  Console& k = g_console;
  k.screen->PutCells(k.column, k.row, c, k.current_attribute, 1);
  if (k.column >= k.last_column) {
    k.screen->MarkWrap();
    NextRow();
  } else {
    ++k.column;
  }
}

// Steps 3 to 7 of Put character: the screen part.
void ScreenCharacter(uint8_t c) {
  Console& k = g_console;
  if (k.output_mode & kModeControl) {
    switch (c) {
      case '\r':
        // LF already returns to column 0 through NextRow, so CR LF and a lone LF have the same
        // effect.
        return;
      case '\n':
        NextRow();
        PlaceCursor();
        return;
      case '\b':
        // From column 0 the cursor goes to the end of the row above; at the top left corner it
        // stays. In each case the cell it lands on is then blanked without advancing.
        if (k.column > 0) {
          --k.column;
        } else if (k.row > 0) {
          --k.row;
          k.column = k.last_column;
        }
        PlaceCursor();
        k.screen->PutCells(k.column, k.row, ' ', k.current_attribute, 1);
        return;
      case '\t': {
        SaveByte mode(k.output_mode, kModeNormal);
        do CellCharacter(' ');
        while (k.column % 8 != 0);
        PlaceCursor();
        return;
      }
      default:
        break;
    }
  }
  if (k.output_mode & kModeHex) {
    char hex[2];
    ByteToHex(c, hex);
    SaveByte mode(k.output_mode, kModeNormal);
    CellCharacter(static_cast<uint8_t>(hex[0]));
    CellCharacter(static_cast<uint8_t>(hex[1]));
  } else {
    CellCharacter(c);
  }
  PlaceCursor();
}

// The log gets the byte before the screen switch is tested, so hidden output is still logged. The
// null test here protects the drawing functions below it. Flushing is left to the caller, which
// does it once for a whole text.
void PutCharacterUnflushed(uint8_t c) {
  Console& k = g_console;
  if (Logging()) AddToLogLine(c);
  if (!k.screen_switch || k.screen == nullptr) return;
  ScreenCharacter(c);
}

// Puts the longest run at the front of text whose characters each take
// one cell on the current row short of its last column (none the output
// mode acts on: no control character in control mode, no hex, no
// brackets), as PutCharacterUnflushed one at a time does, with one call
// to the screen. The number of characters put.
size_t PutPlainRun(std::string_view text) {
  Console& k = g_console;
  if ((k.output_mode & kModeHex) || !g_console_shortcuts.plain_runs) return 0;
  const bool screen = k.screen_switch && k.screen != nullptr;
  const size_t room = !screen ? text.size()
                      : k.column < k.last_column ? static_cast<size_t>(k.last_column - k.column)
                                                 : 0;
  const bool control = (k.output_mode & kModeControl) != 0;
  const bool brackets = (k.output_mode & kModeBrackets) != 0;
  size_t n = 0;
  for (const size_t most = std::min(room, text.size()); n < most; ++n) {
    const char c = text[n];
    if (control && (c == '\r' || c == '\n' || c == '\b' || c == '\t')) break;
    if (brackets && (c == '[' || c == ']')) break;
  }
  if (n == 0) return 0;
  if (Logging())
    for (size_t i = 0; i < n; ++i) StoreLogCharacter(static_cast<uint8_t>(text[i]));
  if (screen) {
    k.screen->PutText(k.column, k.row, text.substr(0, n), k.current_attribute);
    k.column = static_cast<uint8_t>(k.column + n);
  }
  return n;
}

void ApplyHighlightAndBlink() {
  Console& k = g_console;
  k.current_attribute &= static_cast<uint8_t>(~0x08);
  bool foreground = (k.current_attribute & 0x07) != 0;
  // A zero foreground turns the meaning of 0x08 round. Attribute 0x07 stays 0x07 and becomes 0x0F
  // when highlighted, while the reversed 0x70 becomes 0x78 normally and stays 0x70 when
  // highlighted. Blink then adds 0x80, so 0x07 gives 0x87.
  if (k.highlight ? foreground : !foreground) k.current_attribute |= 0x08;
  k.current_attribute &= 0x7F;
  if (k.blink) k.current_attribute |= 0x80;
}

void ReadScreenState() {
  Console& k = g_console;
  Screen* s = k.screen;
  // At least 1 keeps last_column from going below zero, and at most 255 lets it fit its byte.
  int columns = std::clamp(s->Columns(), 1, 255);
  int rows = std::clamp(s->Rows(), 1, 255);
  k.last_column = static_cast<uint8_t>(columns - 1);
  k.last_row = static_cast<uint8_t>(rows - 1);
  k.page = 0;
  int column = 0, row = 0;
  s->GetStartCursor(&column, &row);
  k.column = static_cast<uint8_t>(std::clamp(column, 0, columns - 1));
  k.row = static_cast<uint8_t>(std::clamp(row, 0, rows - 1));
  k.normal_attribute = s->StartAttribute() & 0x77;
  // Exchanges the two colour fields: 0x07 becomes 0x70, and 0x17 becomes 0x71.
  k.reverse_attribute = static_cast<uint8_t>(((k.normal_attribute & 0x70) >> 4) |
                                             ((k.normal_attribute & 0x07) << 4));
  k.current_attribute = k.normal_attribute;
  SizeLogLine();
}

// A resized window: later output wraps, clears and dumps at the new size.
void FollowScreenSize() {
  Console& k = g_console;
  int columns = 0, rows = 0, column = 0, row = 0;
  // The new size is asked for only by WriteBytes and ClearLine, not for each character. The cursor
  // is taken over with it, as its old position may lie outside the new screen.
  if (!k.screen || !k.screen->TakeNewSize(&columns, &rows, &column, &row)) return;
  columns = std::clamp(columns, 1, 255);
  rows = std::clamp(rows, 1, 255);
  k.last_column = static_cast<uint8_t>(columns - 1);
  k.last_row = static_cast<uint8_t>(rows - 1);
  k.column = static_cast<uint8_t>(std::clamp(column, 0, columns - 1));
  k.row = static_cast<uint8_t>(std::clamp(row, 0, rows - 1));
}

// Bytes a hex dump line shows: 16 where the raw column (3 x n + 2 on)
// fits before the last column (a byte there would wrap the row), else the
// largest power of two that fits, at least 1. Output for the log alone is
// laid out for the log's width.
int DumpLineBytes() {
  const Console& k = g_console;
  const int width = k.screen_switch || k.log_width == 0
                        ? k.last_column + 1
                        : static_cast<int>(k.log_width);
  // Sixteen bytes give 4 x 16 + 2 = 66, which must be below the width, so they need 67 columns. At
  // 66 the loop settles on 8, and at 20 on 4, since 18 is below 20.
  int n = 16;
  while (n > 1 && 4 * n + 2 >= width) n /= 2;
  return n;
}

}  // namespace

void ResetConsole() {
  // Must come before the assignment, which would discard an unfinished log line and the lines
  // still pending.
  CloseLogFile();
  g_console = Console{};
}

void StartConsole(int screen_fd, bool keys_from_input) {
  Console& k = g_console;
  bool input_tty = keys_from_input && IsTerminal(kStandardInput);
  bool output_tty = IsTerminal(screen_fd) && TerminalTypeUsable();
  // The keyboard first: the cursor report needs raw input.
  if (!keys_from_input) {
    k.owned_keyboard = std::make_unique<MemoryKeyboard>();  // input ended
  } else {
    k.owned_keyboard = input_tty ? MakeTerminalKeyboard(kStandardInput)
                                 : MakeStreamKeyboard(kStandardInput);
  }
  k.owned_screen = output_tty ? MakeTerminalScreen(screen_fd, input_tty)
                              : MakeStreamScreen(screen_fd);
  k.keyboard = k.owned_keyboard.get();
  k.screen = k.owned_screen.get();
  // Comes last because it uses k.screen without a null test.
  ReadScreenState();
}

// Any owned back ends are destroyed first. A null screen is allowed: the sizes and attributes then
// stay as they were, and output reaches only the log.
void InstallConsoleBackends(Screen* screen, Keyboard* keyboard) {
  Console& k = g_console;
  k.owned_screen.reset();
  k.owned_keyboard.reset();
  k.screen = screen;
  k.keyboard = keyboard;
  if (screen) ReadScreenState();
}

// Writes the finished log lines but leaves the log file open; CloseLogFile is what writes an
// unfinished line. The plain pointers are cleared before their owners are destroyed, so later
// output finds a null screen instead of a dead one.
void ShutDownConsole() {
  Console& k = g_console;
  FlushLogPending();
  if (k.screen) k.screen->Flush();
  k.screen = nullptr;
  k.keyboard = nullptr;
  k.owned_screen.reset();    // the stream ends its last line
  k.owned_keyboard.reset();  // the terminal mode is restored
}

// Like the other setters, this records the change and still makes it locally. The previous value
// returned is therefore right in a recording process too, and a caller can restore it.
uint8_t SetHighlight(uint8_t flag) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kHighlight, flag);
  uint8_t old = g_console.highlight;
  g_console.highlight = flag;
  ApplyHighlightAndBlink();
  return old;
}

uint8_t SetReverse(uint8_t flag) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kReverse, flag);
  Console& k = g_console;
  uint8_t old = k.reverse;
  k.reverse = flag;
  // Starting again from the base attribute loses the highlight and blink bits, so
  // ApplyHighlightAndBlink has to follow.
  k.current_attribute = flag ? k.reverse_attribute : k.normal_attribute;
  ApplyHighlightAndBlink();
  return old;
}

uint8_t SetBlink(uint8_t flag) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kBlink, flag);
  uint8_t old = g_console.blink;
  g_console.blink = flag;
  ApplyHighlightAndBlink();
  return old;
}

uint8_t SetOutputMode(uint8_t mode) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kOutputMode, mode);
  uint8_t old = g_console.output_mode;
  g_console.output_mode = mode;
  return old;
}

uint8_t SetScreenSwitch(uint8_t flag) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kScreenSwitch, flag);
  uint8_t old = g_console.screen_switch;
  // While the switch is off, written characters leave column and row alone, but SetCursor and
  // MoveCursor still change them.
  g_console.screen_switch = flag;
  return old;
}

uint8_t SetLogSwitch(uint8_t flag) {
  if (RecordingConsole()) RecordConsoleOp(ConsoleOp::kLogSwitch, flag);
  uint8_t old = g_console.log_switch;
  // An unfinished log line is kept while the switch is off and goes on where it stopped when
  // logging resumes.
  g_console.log_switch = flag;
  return old;
}

namespace {

void SetCursorUnflushed(int column, int row) {
  Console& k = g_console;
  // Limited as int before narrowing: column 300 becomes last_column, where a plain cast would give
  // 44.
  k.column = static_cast<uint8_t>(std::clamp(column, 0, int{k.last_column}));
  k.row = static_cast<uint8_t>(std::clamp(row, 0, int{k.last_row}));
  if (k.screen_switch && k.screen) PlaceCursor();
}

}  // namespace

void SetCursor(int column, int row) {
  if (RecordingConsole()) return RecordConsoleOp(ConsoleOp::kSetCursor, column, row);
  SetCursorUnflushed(column, row);
  FlushConsole();
}

// Steps one cell at a time, so a move can cross rows: from column 78 of 80, a count of 3 ends at
// column 1 of the next row. Forward moves scroll at the bottom right; backward moves stop at the
// top left.
void MoveCursor(int count) {
  if (RecordingConsole()) return RecordConsoleOp(ConsoleOp::kMoveCursor, count);
  Console& k = g_console;
  if (k.screen == nullptr) return;
  for (; count > 0; --count) {
    if (k.column >= k.last_column) {
      NextRow();
    } else {
      ++k.column;
    }
  }
  for (; count < 0; ++count) {
    if (k.column > 0) {
      --k.column;
    } else if (k.row > 0) {
      --k.row;
      k.column = k.last_column;
    }
  }
  if (k.screen_switch) {
    PlaceCursor();
    k.screen->Flush();
  }
}

void PutCharacter(uint8_t c) {
  if (RecordingConsole()) return RecordConsoleOp(ConsoleOp::kPutCharacter, c);
  PutCharacterUnflushed(c);
  FlushConsole();
}

void WriteBytes(const void* data, size_t count) {
  if (RecordingConsole())
    return RecordConsoleText(ConsoleOp::kWriteBytes,
                             std::string_view(static_cast<const char*>(data), count));
  Console& k = g_console;
  const auto* p = static_cast<const uint8_t*>(data);
  if (!(k.output_mode & kModeHex)) {
    for (size_t i = 0; i < count; ++i) PutCharacterUnflushed(p[i]);
    FlushConsole();
    return;
  }
  FollowScreenSize();
  uint8_t saved_mode = k.output_mode;
  const int per_line = DumpLineBytes();
  const int raw_column = 3 * per_line + 2;  // 50 on a screen of 66 or more
  // Lets a dump continue over several calls. With 16 bytes a line the raw column starts at 50;
  // after three shown bytes the cursor is at 53, so the next call resumes at position 3. A cursor
  // at 50 or before starts a line afresh.
  int position = k.column > raw_column ? std::min(k.column - raw_column, per_line) : 0;
  for (size_t i = 0; i < count; ++i) {
    if (position >= per_line) {
      k.output_mode = kModeNormal;
      PutCharacterUnflushed('\n');
      position = 0;
    }
    if (position == 0) ClearLine();
    // The control bit is left out, so byte 0x0A is shown as 0a instead of moving to the next row.
    // Mode 0 below does the same for the raw column.
    k.output_mode = kModeHex;
    SetCursorUnflushed(3 * position, k.row);
    PutCharacterUnflushed(p[i]);
    k.output_mode = 0;
    SetCursorUnflushed(raw_column + position, k.row);
    PutCharacterUnflushed(p[i]);
    k.output_mode = kModeNormal;
    ++position;
  }
  k.output_mode = saved_mode;
  FlushConsole();
}

void WriteString(std::string_view text) {
  if (RecordingConsole()) return RecordConsoleText(ConsoleOp::kWriteString, text);
  Console& k = g_console;
  for (size_t i = 0; i < text.size();) {
    if (const size_t run = PutPlainRun(text.substr(i)); run != 0) {
      i += run;
      continue;
    }
    const char ch = text[i++];
    if (k.output_mode & kModeBrackets) {
      if (ch == '[') {
        SetReverse(1);
        continue;
      }
      if (ch == ']') {
        SetReverse(0);
        continue;
      }
    }
    PutCharacterUnflushed(static_cast<uint8_t>(ch));
  }
  FlushConsole();
}

void ClearLine() {
  if (RecordingConsole()) return RecordConsoleOp(ConsoleOp::kClearLine);
  Console& k = g_console;
  if (k.screen_switch) FollowScreenSize();
  if (k.screen_switch && k.screen) {
    // The row is used only after FollowScreenSize, which may have changed it.
    k.column = 0;
    PlaceCursor();
    k.screen->ClearRow(k.row, BlankAttribute());
    k.screen->Flush();
  }
  // The unfinished log line is dropped, not written, as the row on the screen is; this happens
  // with the screen switched off as well.
  if (Logging()) ResetLogLine();
}

void FlushConsole() {
  if (RecordingConsole()) return;
  // Finished log lines go out with each operation, so that a run ended by
  // a signal leaves a log as complete as its screen.
  FlushLogPending();
  if (g_console.screen && g_console.screen_switch) g_console.screen->Flush();
}

void ReportProgress(std::string_view name, int64_t done, int64_t total) {
  if (RecordingConsole()) return;  // the parent's screen is not this process's
  Console& k = g_console;
  if (k.screen_switch && k.screen && k.screen->ShowsProgress())
    k.screen->ShowProgress(name, done, total);
}

int ReadKey() {
  // A recording worker never asks anybody: it gets the safe answer.
  if (RecordingConsole()) return kEndOfInput;
  Console& k = g_console;
  FlushLogPending();
  if (k.screen) k.screen->BeforeKeyRead();
  if (k.keyboard == nullptr) return kEndOfInput;
  return k.keyboard->ReadKey();
}

uint8_t KeyWaiting() {
  if (RecordingConsole()) return 0;
  Keyboard* kb = g_console.keyboard;
  return kb && kb->KeyWaiting() ? 0xFF : 0;
}

void DiscardWaitingKeys() {
  while (KeyWaiting()) {
    // Without this test, a keyboard that still reports a key waiting at the end of its input would
    // keep the loop running for ever.
    if (ReadKey() == kEndOfInput) break;
  }
}

bool InsertToggle() {
  return g_console.keyboard && g_console.keyboard->InsertToggle();
}

void SetCursorShape(CursorShape shape) {
  if (RecordingConsole()) return;
  if (g_console.screen) g_console.screen->SetCursorShape(shape);
}

void SetLineEditing(bool on) {
  if (RecordingConsole()) return;
  if (g_console.screen) g_console.screen->SetLineEditing(on);
}

void SuspendKeyboard() {
  // Earlier output must be out before another program takes over the terminal.
  FlushConsole();
  if (g_console.keyboard) g_console.keyboard->Suspend();
}

void ResumeKeyboard() {
  if (g_console.keyboard) g_console.keyboard->Resume();
}

int RunSystemCommand(std::string_view command) {
  Console& k = g_console;
  FlushLogPending();
  if (k.screen) k.screen->BeforeKeyRead();  // an unfinished line is shown
  int result = RunShellCommand(command);
  int column = 0, row = 0;
  // The command may have moved the terminal's cursor, so the model takes the position from the
  // screen. When Resynchronize returns false, the old position stands.
  if (k.screen && k.screen->Resynchronize(&column, &row)) {
    k.column = static_cast<uint8_t>(std::clamp(column, 0, int{k.last_column}));
    k.row = static_cast<uint8_t>(std::clamp(row, 0, int{k.last_row}));
  }
  return result;
}

Status OpenLogFile(std::string_view path, std::string* reason) {
  // The old log is closed before the new name is tried, so a failure leaves no log open. A
  // successful open does not start logging by itself: log_switch must be on too.
  CloseLogFile();
  Console& k = g_console;
  RunOutputFile opened;
  if (OpenRunOutputFile(path, true, &opened) != kOk) {
    if (reason) *reason = OutputRefusalText(opened);
    return kErrAccess;
  }
  k.log_file = std::move(opened.file);
  k.log_path = std::string(path);
  if (GetOpenFileIdentity(k.log_file.fd, &k.log_identity) != kOk) k.log_identity = FileIdentity{};
  SetMemoryExhaustedHook(FlushLogPending);
  ResetLogLine();
  return kOk;
}

void CloseLogFile() {
  Console& k = g_console;
  if (!k.log_file.IsOpen()) return;
  if (k.log_column > 0 || k.log_line.find_first_not_of(' ') != std::string::npos)
    WriteLogLine();
  FlushLogPending();
  // Some systems report a failed write only at close, so the result counts as a write failure,
  // unless one was already reported.
  if (CloseFile(k.log_file) != kOk && !k.log_write_failed)
    ReportLogWriteFailure(LastSystemErrorText());
  k.log_pending.clear();
  // Cleared only after the close, because ReportLogWriteFailure quotes the path.
  k.log_path.clear();
  k.log_identity = FileIdentity{};
  k.log_write_failed = false;
}

bool LogFileOpen() { return g_console.log_file.IsOpen(); }

void KeepLogLineWhole() {
  if (RecordingConsole()) return RecordConsoleOp(ConsoleOp::kKeepLogLineWhole);
  // Lasts until ResetLogLine runs, at the next line end or ClearLine. With a width of 80, a text
  // of 100 characters is then logged as one line instead of 80 and 20.
  if (Logging()) g_console.log_line_whole = true;
}

bool IsLogFile(const FileStatus& status) {
  const FileIdentity& log = g_console.log_identity;
  // Device and inode are compared, not names, so the log is recognised under another path too.
  // Both are needed, since inode numbers repeat between file systems.
  return g_console.log_file.IsOpen() && log.known && status.exists &&
         status.device == log.device && status.inode == log.inode;
}

// The locale plays no part: bytes above 0x7F, as in UTF-8 text, are left unchanged.
void LowerCaseString(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void LowerCaseString(char* text) {
  for (; *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// The low four bits of a letter count from 1, so 'a' (0x61) gives 1 + 9 = 10 and 'F' (0x46) gives
// 15. The argument must be a hex digit, as it is not checked: 'G' would give 16.
uint8_t HexDigitValue(char c) {
  uint8_t low = static_cast<uint8_t>(c) & 0x0F;
  return (c >= '0' && c <= '9') ? low : static_cast<uint8_t>(low + 9);
}

char HexDigit(unsigned value) {
  value &= 0x0F;
  return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// Needs room for two characters at out and adds no terminating zero: 0x3F gives '3' and 'f'.
int ByteToHex(uint8_t byte, char* out) {
  out[0] = HexDigit(byte >> 4);
  out[1] = HexDigit(byte & 0x0F);
  return 2;
}

}  // namespace vdx
