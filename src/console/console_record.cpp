// Console records: the encoding (an op byte, then two 32-bit numbers or a
// 32-bit length and the bytes) and the replay through the console
// operations. Called by the console and the file workers.
#include "console/console_record.h"

#include <cstring>

#include "console/console.h"
#include "console/messages.h"

namespace vdx {

// Turns console requests into a flat run of bytes and later walks those bytes to issue the same
// requests in the same order. The sink pointer is the shared state: from start to stop it points
// at the caller's string, and the Record functions append to it without testing for null. Writer
// and reader must agree on which operations carry text, because nothing else in the bytes marks
// the form.
ConsoleRecorder g_console_recorder;

namespace {

// Picks the layout that replay expects after the op byte. A text operation missing here would have
// its length and first bytes read as two numbers.
bool IsTextOp(ConsoleOp op) {
  return op == ConsoleOp::kWriteBytes || op == ConsoleOp::kWriteString ||
         op == ConsoleOp::kMirrorError;
}

}  // namespace

void AppendNumber(std::string& out, uint32_t value) {
  char b[4];
  std::memcpy(b, &value, 4);
  out.append(b, 4);
}

bool TakeNumber(std::string_view& in, uint32_t* value) {
  if (in.size() < 4) return false;
  std::memcpy(value, in.data(), 4);
  in.remove_prefix(4);
  return true;
}

void StartConsoleRecord(std::string* sink) { g_console_recorder.sink = sink; }
void StopConsoleRecord() { g_console_recorder.sink = nullptr; }

// Both numbers are written even for operations that use none, so each such entry takes 9 bytes.
void RecordConsoleOp(ConsoleOp op, int32_t a, int32_t b) {
  std::string& out = *g_console_recorder.sink;
  out.push_back(static_cast<char>(op));
  AppendNumber(out, static_cast<uint32_t>(a));
  AppendNumber(out, static_cast<uint32_t>(b));
}

void RecordConsoleText(ConsoleOp op, std::string_view text) {
  std::string& out = *g_console_recorder.sink;
  out.push_back(static_cast<char>(op));
  AppendNumber(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

bool ReplayConsoleRecord(std::string_view record) {
  while (!record.empty()) {
    const auto op = static_cast<ConsoleOp>(record.front());
    record.remove_prefix(1);
    if (IsTextOp(op)) {
      uint32_t size = 0;
      // The size is compared first because substr would quietly give a shorter text.
      if (!TakeNumber(record, &size) || record.size() < size) return false;
      const std::string_view text = record.substr(0, size);
      record.remove_prefix(size);
      if (op == ConsoleOp::kWriteBytes) WriteBytes(text.data(), text.size());
      if (op == ConsoleOp::kWriteString) WriteString(text);
      if (op == ConsoleOp::kMirrorError) MirrorErrorText(text);
      continue;
    }
    uint32_t a = 0, b = 0;
    if (!TakeNumber(record, &a) || !TakeNumber(record, &b)) return false;
    // Setters and PutCharacter take the low byte; the cursor operations cast the full numbers
    // back, so -1, stored as 4294967295, returns as -1.
    const auto flag = static_cast<uint8_t>(a);
    switch (op) {
      case ConsoleOp::kHighlight: (void)SetHighlight(flag); break;
      case ConsoleOp::kReverse: (void)SetReverse(flag); break;
      case ConsoleOp::kBlink: (void)SetBlink(flag); break;
      case ConsoleOp::kOutputMode: (void)SetOutputMode(flag); break;
      case ConsoleOp::kScreenSwitch: (void)SetScreenSwitch(flag); break;
      case ConsoleOp::kLogSwitch: (void)SetLogSwitch(flag); break;
      case ConsoleOp::kSetCursor:
        SetCursor(static_cast<int32_t>(a), static_cast<int32_t>(b));
        break;
      case ConsoleOp::kMoveCursor: MoveCursor(static_cast<int32_t>(a)); break;
      case ConsoleOp::kPutCharacter: PutCharacter(flag); break;
      case ConsoleOp::kClearLine: ClearLine(); break;
      case ConsoleOp::kKeepLogLineWhole: KeepLogLineWhole(); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace vdx
