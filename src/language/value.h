// Values of the search language: the Value record (numbers, strings, call
// values, element references, predefined variables), the program's value
// lists with their lookups, reading with lazy first values (class strings,
// the environment) and writing with the 1000-byte limit and `display`, and
// the handle that owns temporaries. Used by the parser, the expressions, the
// built-in functions, the run loop and the windows; uses the console for
// `display` and the character kind table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/status.h"
#include "language/compiled_program.h"
#include "language/keyword_table.h"  // kClass... codes of the predefined variables

namespace vdx {

struct Value;

// Value flags.
inline constexpr uint16_t kValueRecord = 0x0008;
inline constexpr uint16_t kValueReferenced = 0x0010;  // used by the program: permanent
inline constexpr uint16_t kValueCall = 0x0040;
inline constexpr uint16_t kValueNumber = 0x0100;
inline constexpr uint16_t kValueString = 0x0200;
inline constexpr uint16_t kValueInClass = 0x1000;     // string variable used in a class
inline constexpr uint16_t kValueElementRef = 0x2000;  // *n: permanent
inline constexpr uint16_t kValueTypeBits = kValueNumber | kValueString;

inline constexpr std::size_t kMaxStringLength = 1000;

// A built-in function: reads its arguments (in written order) with GetNumber,
// GetShort and GetString, leaves its result in `call` with SetNumber or
// SetString, and returns a status.
using BuiltinHandler = Status (*)(Value& call, std::span<Value* const> args);

// One operand of the program or one intermediate result.
// Invariants: exactly one of kValueNumber and kValueString is set; a string
// never holds more than kMaxStringLength bytes; `has_string` false means the
// value has not been given a string yet (its first read computes one).
struct Value {
  uint16_t flags = kValueRecord;
  uint16_t klass = 0;         // class code of a predefined variable, else 0
  Value* next = nullptr;      // next value of the same list (g_program)
  std::string name;           // "#x", "$x", keyword name, "*"; empty: constant or temporary
  uint16_t window_count = 0;  // windows showing this string variable (kept by the windows)
  int32_t number = 0;
  // Numbers given by SetNumber: a parallel run takes #exit_code from the
  // last file that set it.
  uint32_t assignments = 0;
  bool has_string = false;
  std::string text;
  // Call values: the argument expressions (written order) and the handler.
  CallArguments* arguments = nullptr;
  BuiltinHandler handler = nullptr;
  // Element references: the number value n of *n.
  Value* element_index = nullptr;

  bool IsNumber() const { return (flags & kValueNumber) != 0; }
  bool IsString() const { return (flags & kValueString) != 0; }
  bool IsCall() const { return (flags & kValueCall) != 0; }
  bool IsElementRef() const { return (flags & kValueElementRef) != 0; }
  bool IsNamed() const { return !name.empty(); }
};

// The result of an evaluation: a program value it only points to, or a
// temporary it owns. Release (or destruction) frees only a temporary, so a
// program value can never be freed through a handle.
class ValueHandle {
 public:
  ValueHandle() = default;
  static ValueHandle Borrow(Value* value);
  static ValueHandle Own(std::unique_ptr<Value> value);
  ValueHandle(ValueHandle&&) noexcept = default;
  ValueHandle& operator=(ValueHandle&&) noexcept = default;
  ValueHandle(const ValueHandle&) = delete;
  ValueHandle& operator=(const ValueHandle&) = delete;

  Value* get() const { return value_; }
  Value& operator*() const { return *value_; }
  Value* operator->() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  bool is_temporary() const { return owned_ != nullptr; }
  void Release();

 private:
  Value* value_ = nullptr;
  std::unique_ptr<Value> owned_;
};

// Releases a temporary; does nothing for an empty handle or a program value.
inline void Release(ValueHandle& handle) { handle.Release(); }

// Hooks that the text and exec layers install; a null hook does nothing.
struct ValueHooks {
  // Element references: the `length` bytes of the search window's current
  // text block that begin `start` bytes into it.
  Status (*read_match_text)(uint16_t start, uint16_t length, std::string* out) = nullptr;
  // First step of reading a string shown in windows: when a variable window
  // on `value` has a modified buffer, copy its text to *out, clear the
  // modified flag and return true.
  bool (*take_window_text)(const Value& value, std::string* out) = nullptr;
  // After `value` got a new string: reset the variable windows showing it.
  void (*update_windows)(Value& value) = nullptr;
};
extern ValueHooks g_value_hooks;

// Run-time state of the values: the class generation counter and the run
// loop's current element list. The values themselves live in g_program
// (g_program.values, linked from first_number and first_string in creation
// order) and are dropped with ResetCompiledProgram.
struct ValueTable {
  uint32_t class_generation = 1;  // increased when a kValueInClass variable changes
  // The pattern whose replacement is being built (set by the run loop only
  // for that time); element references read it.
  const PatternElement* current_elements = nullptr;
};
extern ValueTable g_values;

// Starts the counter again at 1 and clears the element list (tests).
void ResetValues();

// Lookups: null when there is none. Call values are skipped; names are
// compared by their bytes (the compiler has lower-cased them).
Value* FindNumberVariable(std::string_view name);
Value* FindNumberConstant(int32_t number);
Value* FindStringVariable(std::string_view name);
Value* FindStringConstant(std::string_view bytes);

// Creation: the new value is appended to its list. An empty name makes a
// constant; a number variable starts at 0. NewString assigns `bytes` when
// given (a constant or `nl`); a string variable without bytes gets its first
// value when it is first read.
Value* NewNumber(std::string_view name, int32_t number);
Value* NewNumberCall(std::string_view name);
Value* NewString(std::string_view name, std::optional<std::string_view> bytes = std::nullopt);
Value* NewStringCall(std::string_view name);
// The element reference *n; `index` is the number value n.
Value* NewElementReference(Value* index);

// Reading and writing. A call value is evaluated by the read; its failure is
// returned and the result not read.
[[nodiscard]] Status GetNumber(Value& value, int32_t* out);
[[nodiscard]] Status GetShort(Value& value, int16_t* out);
[[nodiscard]] Status SetNumber(Value& value, int32_t number);
// The view stays valid until the value changes; copy what you keep.
[[nodiscard]] Status GetString(Value& value, std::string_view* out);
// Copies the bytes: -25 above 1000 bytes (the value is unchanged); `display`
// prints them instead of keeping them.
[[nodiscard]] Status SetString(Value& value, std::string_view bytes);

// Evaluates a call value's arguments (last to first) and runs its handler.
[[nodiscard]] Status EvaluateCall(Value& call);

// A temporary of the value's type holding its current contents.
[[nodiscard]] Status CopyToTemporary(Value& value, ValueHandle* out);
ValueHandle NewTemporaryNumber(int32_t number);
// The caller guarantees at most kMaxStringLength bytes.
ValueHandle NewTemporaryString(std::string bytes);

}  // namespace vdx
