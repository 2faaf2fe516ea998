// The built-in function handlers and their installation into BuiltinTable.
// Called through the call values of the value layer (EvaluateCall); the
// handlers reach the windows ($file #open #close #window), the search
// window's cursor (#line #column #byte), the console (#cursor, $input), the
// perform options (#options), local time and the host shell (#system).
#include "exec/builtin_functions.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/perform_option_parse.h"
#include "console/prompt_input.h"
#include "console/run_state.h"
#include "exec/perform_options_dialog.h"
#include "host/process.h"  // GetLocalTime
#include "language/builtin_table.h"
#include "language/character_kind.h"
#include "language/keyword_table.h"
#include "language/message_queue.h"
#include "text/text_buffer.h"
#include "text/cursor.h"
#include "text/window.h"

namespace vdx {

namespace {

using Args = std::span<Value* const>;

// The compiler checks counts and types against the table; a handler called
// with fewer arguments (only possible by mistake) fails instead of reading
// past them.
bool Missing(Args args, size_t count) { return args.size() < count; }

Status ReadText(Value* v, std::string* out) {
  std::string_view view;
  if (Status s = GetString(*v, &view)) return s;
  out->assign(view);
  return kOk;
}

Status ReadNumber(Value* v, int32_t* out) { return GetNumber(*v, out); }

int32_t Clamp(int32_t n, int32_t lo, int32_t hi) { return n < lo ? lo : n > hi ? hi : n; }

Status SetResult(Value& call, std::string_view text) {
  if (text.size() > kMaxStringLength) return kErrStringTooLong;
  return SetString(call, text);
}

// $lower is the model of the byte-wise string functions.
template <uint8_t (*Convert)(uint8_t)>
Status ConvertString(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string text;
  if (Status s = ReadText(args[0], &text)) return s;
  for (char& c : text) c = static_cast<char>(Convert(static_cast<uint8_t>(c)));
  return SetResult(call, text);
}

// The `display` variable, which prints what is assigned to it.
Status PrintThroughDisplay(std::string_view text) {
  if (Value* display = FindStringVariable("display"); display && display->klass == kClassDisplay)
    return SetString(*display, text);
  Value display;  // a program compiled without the predefined variables
  display.flags = kValueRecord | kValueString;
  display.klass = kClassDisplay;
  return SetString(display, text);
}

}  // namespace

Status BuiltinUpper(Value& call, Args args) { return ConvertString<ToUpperChar>(call, args); }
Status BuiltinLower(Value& call, Args args) { return ConvertString<ToLowerChar>(call, args); }

Status BuiltinStrip(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string text;
  if (Status s = ReadText(args[0], &text)) return s;
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.pop_back();
  return SetResult(call, text);
}

Status BuiltinExpand(Value& call, Args args) {
  if (Missing(args, 3)) return kErrInvalidParameter;
  std::string text;
  int32_t n = 0;
  if (Status s = ReadText(args[0], &text)) return s;
  if (Status s = ReadNumber(args[1], &n)) return s;
  const size_t width = static_cast<size_t>(n < 0 ? 0 : n) & 0x7FFF;
  if (width <= text.size()) {
    text.resize(width);
    return SetResult(call, text);
  }
  if (width > kMaxStringLength) return kErrStringTooLong;
  std::string fill;
  if (Status s = ReadText(args[2], &fill)) return s;
  // An empty fill cannot pad: the string is given unpadded.
  while (!fill.empty() && text.size() < width) text.append(fill, 0, width - text.size());
  return SetResult(call, text);
}

Status BuiltinDateLong(Value& call, Args) {
  const LocalTime t = GetLocalTime();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d:%03d:%01d", t.year, t.month, t.day,
                t.day_of_year, t.weekday);
  return SetResult(call, text);
}

Status BuiltinTime(Value& call, Args) {
  const LocalTime t = GetLocalTime();
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return SetResult(call, text);
}

// The search window's cursor is read in the work area, whatever it holds.
Status BuiltinLine(Value& call, Args) {
  SettleLines(g_windows.work);
  return SetNumber(call, static_cast<int32_t>(static_cast<uint32_t>(g_windows.work.line) + 1u));
}
Status BuiltinColumn(Value& call, Args) {
  SettleLines(g_windows.work);
  return SetNumber(call, static_cast<int32_t>(static_cast<uint32_t>(g_windows.work.column) + 1u));
}
Status BuiltinByte(Value& call, Args) { return SetNumber(call, g_windows.work.position); }

Status BuiltinLen(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string_view text;
  if (Status s = GetString(*args[0], &text)) return s;
  return SetNumber(call, static_cast<int32_t>(text.size()));
}

// #num: at most 20 bytes; blanks and TABs, a sign, decimal digits; wraps.
Status BuiltinNumberFromString(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string_view text;
  if (Status s = GetString(*args[0], &text)) return s;
  text = text.substr(0, 20);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && IsDecimalDigit(static_cast<uint8_t>(text[i])); ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return SetNumber(call, static_cast<int32_t>(value));
}

Status BuiltinStringFromNumber(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  int32_t n = 0;
  if (Status s = ReadNumber(args[0], &n)) return s;
  return SetResult(call, std::to_string(n));
}

// #hex: up to 8 hexadecimal digits at the very start; nothing is skipped.
Status BuiltinNumberFromHex(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string_view text;
  if (Status s = GetString(*args[0], &text)) return s;
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < 8 && IsHexDigit(static_cast<uint8_t>(text[i])); ++i)
    value = (value << 4) | HexDigitValue(static_cast<uint8_t>(text[i]));
  return SetNumber(call, static_cast<int32_t>(value));
}

// $hex: digits from the lowest up until n is 0 and w digits are made, at
// most 8; the shift copies the sign bit, so a negative n gives 8 digits.
Status BuiltinHexFromNumber(Value& call, Args args) {
  if (Missing(args, 2)) return kErrInvalidParameter;
  int32_t n = 0, w = 0;
  if (Status s = ReadNumber(args[0], &n)) return s;
  if (Status s = ReadNumber(args[1], &w)) return s;
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[n & 0xF];
    n >>= 4;
  } while (count < 8 && !(n == 0 && count >= w));
  std::string text;
  while (count > 0) text.push_back(digits[--count]);
  return SetResult(call, text);
}

Status BuiltinNumberFromMemory(Value& call, Args args) {
  if (Missing(args, 2)) return kErrInvalidParameter;
  std::string text;
  int32_t k = 0;
  if (Status s = ReadText(args[0], &text)) return s;
  if (Status s = ReadNumber(args[1], &k)) return s;
  k = Clamp(k, 0, 4);
  if (static_cast<size_t>(k) > text.size()) k = static_cast<int32_t>(text.size());
  uint32_t value = 0;
  for (int32_t i = k - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(text[i]);
  return SetNumber(call, static_cast<int32_t>(value));
}

Status BuiltinMemoryFromNumber(Value& call, Args args) {
  if (Missing(args, 2)) return kErrInvalidParameter;
  int32_t n = 0, k = 0;
  if (Status s = ReadNumber(args[0], &n)) return s;
  if (Status s = ReadNumber(args[1], &k)) return s;
  k = Clamp(k, 0, 4);
  std::string bytes;
  const uint32_t bits = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < k; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return SetResult(call, bytes);
}

Status BuiltinSubstr(Value& call, Args args) {
  if (Missing(args, 3)) return kErrInvalidParameter;
  std::string text;
  int32_t start = 0, count = 0;
  if (Status s = ReadText(args[0], &text)) return s;
  if (Status s = ReadNumber(args[1], &start)) return s;
  if (Status s = ReadNumber(args[2], &count)) return s;
  start = Clamp(start, -1000, 1000);
  int32_t offset = start > 0 ? start - 1 : static_cast<int32_t>(text.size()) + start;
  if (offset < 0) offset = 0;
  count = Clamp(count, 0, 1000);
  if (static_cast<size_t>(offset) >= text.size()) return SetResult(call, "");
  return SetResult(call, std::string_view(text).substr(static_cast<size_t>(offset),
                                                       static_cast<size_t>(count)));
}

Status BuiltinCursor(Value& call, Args args) {
  if (Missing(args, 2)) return kErrInvalidParameter;
  int16_t column = 0, row = 0;
  if (Status s = GetShort(*args[0], &column)) return s;
  if (Status s = GetShort(*args[1], &row)) return s;
  SetCursor(Clamp(column - 1, 0, 200), Clamp(row - 1, 0, 200));
  return SetNumber(call, 0);
}

Status BuiltinInput(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string prompt;
  if (Status s = ReadText(args[0], &prompt)) return s;
  if (Status s = PrintThroughDisplay(prompt)) return s;
  std::string line;
  if (LineInput(line, 200, false) != 0) line.clear();  // Escape or end of input
  return SetResult(call, line);
}

Status BuiltinFile(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  int16_t n = 0;
  if (Status s = GetShort(*args[0], &n)) return s;
  std::string name;
  if (const Window* w = WindowAt(n); w && w->buffer) {
    const TextBuffer& buffer = *w->buffer;
    if (buffer.kind == 'v') name = buffer.variable ? buffer.variable->name : std::string();
    else name = buffer.name;
  }
  if (name.size() > kMaxStringLength) name.resize(kMaxStringLength);
  return SetResult(call, name);
}

Status BuiltinClose(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  int32_t n = 0;
  if (Status s = ReadNumber(args[0], &n)) return s;
  if (n >= 0) {
    const Window* w = n <= INT16_MAX ? WindowAt(n) : nullptr;
    if (!w || (w->kind & kWindowTemporary)) {
      (void)SetNumber(call, 0);
      return kErrInvalidWindow;
    }
  }
  // A file that could not be written back has been reported by the close
  // itself; the program learns it from the result 0 and goes on.
  const Status status = CloseWindow(n < 0 ? -1 : n);
  return SetNumber(call, status == kOk ? 1 : 0);
}

Status BuiltinOpen(Value& call, Args args) {
  if (Missing(args, 2)) return kErrInvalidParameter;
  std::string mode;
  if (Status s = ReadText(args[1], &mode)) return s;
  const char mode_byte = mode.empty() ? '\0' : mode[0];
  Value* name = args[0];
  // A variable window shows and writes back the variable itself: anything
  // but a string variable (a constant, a call, an operation's temporary)
  // has nothing to write back to and would not outlive the call.
  if (mode_byte == 'v' && (!name->IsNamed() || name->IsCall() || name->IsElementRef() ||
                           name->klass == kClassDisplay)) {
    (void)SetNumber(call, -1);
    return kErrInvalidParameter;
  }
  int16_t number = -1;
  const Status status = OpenWindow(name, mode_byte, &number);
  (void)SetNumber(call, status == kOk ? number : -1);
  return status;
}

Status BuiltinWindow(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  int32_t n = 0;
  if (Status s = ReadNumber(args[0], &n)) return s;
  if (n != -1) {
    (void)SetNumber(call, -1);
    return kErrInvalidParameter;
  }
  return SetNumber(call, g_windows.search);
}

Status BuiltinOptions(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string text;
  if (Status s = ReadText(args[0], &text)) return s;
  text.resize(std::min<size_t>(text.size(), 64));
  for (char& c : text) c = static_cast<char>(ToLowerChar(static_cast<uint8_t>(c)));
  const int8_t result = text.empty() || text[0] != 'p'
                            ? int8_t{-1}
                            : ParsePerformOptions(std::string_view(text).substr(1));
  if (result < 0) {
    // The run loop prints the queued message, so the user sees the text.
    (void)QueueMessage(kErrInvalidOption, text, "");
    (void)SetNumber(call, 0);
    return kErrInvalidOption;
  }
  StoreWindowOptions(kOptionsThisFile);
  return SetNumber(call, 1);
}

Status BuiltinSystem(Value& call, Args args) {
  if (Missing(args, 1)) return kErrInvalidParameter;
  std::string command;
  if (Status s = ReadText(args[0], &command)) return s;
  command.resize(std::min<size_t>(command.size(), 127));
  command.resize(std::min(command.size(), command.find('\0')));  // as the C string it was
  return SetNumber(call, RunSystemCommand(command));
}

namespace {

struct HandlerRow {
  const char* name;
  BuiltinHandler handler;
};

// In BuiltinTable order.
constexpr HandlerRow kHandlers[] = {
    {"$upper", BuiltinUpper},
    {"$lower", BuiltinLower},
    {"$strip", BuiltinStrip},
    {"$expand", BuiltinExpand},
    {"$date_long", BuiltinDateLong},
    {"$time", BuiltinTime},
    {"#line", BuiltinLine},
    {"#column", BuiltinColumn},
    {"#byte", BuiltinByte},
    {"#len", BuiltinLen},
    {"#num", BuiltinNumberFromString},
    {"$num", BuiltinStringFromNumber},
    {"#hex", BuiltinNumberFromHex},
    {"$hex", BuiltinHexFromNumber},
    {"#mem", BuiltinNumberFromMemory},
    {"$mem", BuiltinMemoryFromNumber},
    {"$substr", BuiltinSubstr},
    {"#cursor", BuiltinCursor},
    {"$input", BuiltinInput},
    {"$file", BuiltinFile},
    {"#close", BuiltinClose},
    {"#open", BuiltinOpen},
    {"#window", BuiltinWindow},
    {"#options", BuiltinOptions},
    {"#system", BuiltinSystem},
};
static_assert(std::size(kHandlers) + 1 == kBuiltinRowCount);

}  // namespace

void InstallBuiltinFunctions() {
  for (const HandlerRow& row : kHandlers) {
    [[maybe_unused]] const bool found = InstallBuiltinHandler(row.name, row.handler);
    assert(found);
  }
}

}  // namespace vdx
