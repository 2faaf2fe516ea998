// Console records: while a worker of a parallel run edits a file, what it
// asks of the console (every setter, cursor move, character, string, line
// clear, whole log line and error mirror) is appended to a record instead
// of being drawn; the parent replays the records in file order through
// its one console, so the screen, the log and standard error come out as a
// run one file at a time gives them. Used by console.cpp and messages.cpp
// (recording) and the exec layer's file workers (start, stop, replay).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

enum class ConsoleOp : uint8_t {
  kHighlight = 1,
  kReverse,
  kBlink,
  kOutputMode,
  kScreenSwitch,
  kLogSwitch,
  kSetCursor,
  kMoveCursor,
  kPutCharacter,
  kWriteBytes,
  kWriteString,
  kClearLine,
  kMirrorError,
  kKeepLogLineWhole,
};

struct ConsoleRecorder {
  std::string* sink = nullptr;  // set: the console records instead of drawing
};
extern ConsoleRecorder g_console_recorder;

inline bool RecordingConsole() { return g_console_recorder.sink != nullptr; }
void StartConsoleRecord(std::string* sink);
void StopConsoleRecord();

void RecordConsoleOp(ConsoleOp op, int32_t a = 0, int32_t b = 0);
void RecordConsoleText(ConsoleOp op, std::string_view text);

// The numbers of a record (and of the reports that carry records): four
// bytes in the machine's order, since they never leave it.
void AppendNumber(std::string& out, uint32_t value);
// Takes one from the front of in; false when fewer than four bytes are left.
bool TakeNumber(std::string_view& in, uint32_t* value);

// Carries out a record's requests on the console; false when the record
// is cut short or unknown (the rest is dropped).
bool ReplayConsoleRecord(std::string_view record);

}  // namespace vdx
