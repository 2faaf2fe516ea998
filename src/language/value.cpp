// Values and variables: the value lists of the compiled program and their
// lookups, reading with lazy first values (class strings, the environment,
// element references, call values) and assignment with the string limit,
// `display` and the variable windows. Called by the parser, the expressions,
// the built-in functions, the run loop and the windows. Uses the console,
// the character kind table and the host environment.
#include "language/value.h"

#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "console/run_state.h"
#include "host/process.h"
#include "language/builtin_table.h"
#include "language/character_kind.h"
#include "language/expression.h"

namespace vdx {

ValueHooks g_value_hooks;
ValueTable g_values;

void ResetValues() { g_values = ValueTable{}; }

ValueHandle ValueHandle::Borrow(Value* value) {
  ValueHandle handle;
  handle.value_ = value;
  return handle;
}

ValueHandle ValueHandle::Own(std::unique_ptr<Value> value) {
  ValueHandle handle;
  handle.value_ = value.get();
  handle.owned_ = std::move(value);
  return handle;
}

void ValueHandle::Release() {
  owned_.reset();
  value_ = nullptr;
}

namespace {

bool IsPlainNumber(const Value& v) { return v.IsNumber() && !v.IsCall(); }
bool IsPlainString(const Value& v) { return v.IsString() && !v.IsCall() && !v.IsElementRef(); }

Value* Append(Value*& head, Value*& tail) {
  Value& value = g_program.values.emplace_back();
  if (tail) tail->next = &value;
  else head = &value;
  tail = &value;
  return &value;
}

// The bytes 0 to 255 in ascending order whose kind belongs to the class.
std::string ClassString(uint16_t klass) {
  uint8_t kinds = 0;  // of the bytes that are not letters
  if (klass & 0x0002) kinds |= kKindDigit;
  if (klass & 0x0004) kinds |= kKindSpecial;
  if (klass & 0x0008) kinds |= kKindWhite;
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    const uint8_t kind = CharacterKind(static_cast<uint8_t>(c));
    // A letter's kind carries its index in the low bits.
    const bool in = (kind & kKindLetterMask) ? (klass & 0x0001) != 0 : (kind & kinds) != 0;
    if (in) bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// Stores a new string without touching `display` or the windows.
Status StoreString(Value& value, std::string_view bytes) {
  if (bytes.size() > kMaxStringLength) return kErrStringTooLong;
  // Class tables built from this value are stale now; the predefined class
  // variables count as well, since patterns may use them directly.
  if ((value.flags & kValueInClass) || (value.klass & 0x000F)) ++g_values.class_generation;
  std::string copy(bytes);  // bytes may point into value.text
  value.text = std::move(copy);
  value.has_string = true;
  return kOk;
}

// The first string of a value that has none yet.
Status GiveFirstString(Value& value) {
  if (value.klass & 0x000F) return StoreString(value, ClassString(value.klass));
  if (value.name.size() > 1 && value.name[0] == '$') {
    std::string name = value.name.substr(1);
    for (char& c : name) c = static_cast<char>(ToUpperChar(static_cast<uint8_t>(c)));
    std::string env;
    if (GetEnvironment(name, &env)) {
      // An environment string longer than any value may hold is refused
      // rather than cut; the variable stays unread until it is assigned.
      return StoreString(value, env);
    }
  }
  value.text.clear();
  value.has_string = true;
  return kOk;
}

Status ReadElement(Value& ref) {
  int16_t n = 0;
  if (Status s = GetShort(*ref.element_index, &n)) return s;
  const PatternElement* element = g_values.current_elements;
  for (int i = 1; element && i < n; ++i) element = element->next;
  ref.text.clear();
  ref.has_string = true;
  if (!element) return kErrElementNotFound;
  if (g_value_hooks.read_match_text && element->matchLength > 0) {
    std::string bytes;
    if (Status s = g_value_hooks.read_match_text(element->matchStart, element->matchLength, &bytes))
      return s;
    // A longer match is refused rather than cut: a cut copy would shorten
    // the text it replaces.
    if (bytes.size() > kMaxStringLength) return kErrStringTooLong;
    ref.text = std::move(bytes);
  }
  return kOk;
}

// `display` keeps nothing: the bytes are printed as the output options say.
void PrintDisplay(std::string_view bytes) {
  if (bytes.empty()) return;
  // Printed like "%*.*s": up to a NUL byte, padded with blanks to the length.
  std::string line(bytes.substr(0, bytes.find('\0')));
  line.resize(bytes.size(), ' ');
  SetScreenSwitch((g_run.this_file_options & kShowOutput) ? 1 : 0);
  SetLogSwitch((g_run.this_file_options & kLogOutput) ? 1 : 0);
  SetHighlight(0);
  uint8_t mode = SetOutputMode(kModeNormal);
  (void)PrintText(line);
  SetOutputMode(mode);
  SetHighlight(1);
  SetScreenSwitch(1);
  SetLogSwitch(0);
}

}  // namespace

Value* FindNumberVariable(std::string_view name) {
  for (Value* v = g_program.first_number; v; v = v->next)
    if (!v->IsCall() && v->IsNamed() && v->name == name) return v;
  return nullptr;
}

Value* FindNumberConstant(int32_t number) {
  for (Value* v = g_program.first_number; v; v = v->next)
    if (IsPlainNumber(*v) && !v->IsNamed() && v->number == number) return v;
  return nullptr;
}

Value* FindStringVariable(std::string_view name) {
  for (Value* v = g_program.first_string; v; v = v->next)
    if (!v->IsCall() && !v->IsElementRef() && v->IsNamed() && v->name == name) return v;
  return nullptr;
}

Value* FindStringConstant(std::string_view bytes) {
  for (Value* v = g_program.first_string; v; v = v->next)
    if (IsPlainString(*v) && !v->IsNamed() && v->has_string && v->text == bytes) return v;
  return nullptr;
}

Value* NewNumber(std::string_view name, int32_t number) {
  Value* v = Append(g_program.first_number, g_program.last_number);
  v->flags = kValueRecord | kValueNumber;
  v->name = name;
  v->number = name.empty() ? number : 0;
  return v;
}

Value* NewNumberCall(std::string_view name) {
  Value* v = Append(g_program.first_number, g_program.last_number);
  v->flags = kValueRecord | kValueNumber | kValueCall;
  v->name = name;
  return v;
}

Value* NewString(std::string_view name, std::optional<std::string_view> bytes) {
  Value* v = Append(g_program.first_string, g_program.last_string);
  v->flags = kValueRecord | kValueString;
  v->name = name;
  if (bytes) (void)StoreString(*v, bytes->substr(0, kMaxStringLength));
  return v;
}

Value* NewStringCall(std::string_view name) {
  Value* v = Append(g_program.first_string, g_program.last_string);
  v->flags = kValueRecord | kValueString | kValueCall;
  v->name = name;
  return v;
}

Value* NewElementReference(Value* index) {
  Value* v = Append(g_program.first_string, g_program.last_string);
  v->flags = kValueRecord | kValueString | kValueElementRef;
  v->name = "*";
  v->element_index = index;
  return v;
}

Status EvaluateCall(Value& call) {
  if (!call.handler) {
    // Handlers installed after the program was compiled.
    const BuiltinRow* row = FindBuiltin(call.name.data(), static_cast<uint16_t>(call.name.size()));
    if (!row || !row->handler) return kErrOperandExpected;
    call.handler = row->handler;
  }
  const std::size_t count = call.arguments ? call.arguments->terms.size() : 0;
  std::vector<ValueHandle> handles(count);
  for (std::size_t i = count; i-- > 0;) {
    if (Status s = EvaluateExpression(call.arguments->terms[i], &handles[i])) return s;
  }
  std::vector<Value*> args(count);
  for (std::size_t i = 0; i < count; ++i) args[i] = handles[i].get();
  return call.handler(call, args);
}

Status GetNumber(Value& value, int32_t* out) {
  if (value.IsCall()) {
    if (Status s = EvaluateCall(value)) return s;
  }
  *out = value.number;
  return kOk;
}

Status GetShort(Value& value, int16_t* out) {
  int32_t n = 0;
  if (Status s = GetNumber(value, &n)) return s;
  *out = static_cast<int16_t>(static_cast<uint16_t>(n));
  return kOk;
}

Status SetNumber(Value& value, int32_t number) {
  value.number = number;
  ++value.assignments;
  return kOk;
}

Status GetString(Value& value, std::string_view* out) {
  *out = {};
  if (value.IsElementRef()) {
    Status s = ReadElement(value);
    *out = value.text;
    return s;
  }
  if (value.IsCall()) {
    if (Status s = EvaluateCall(value)) return s;
  } else if (!value.has_string) {
    if (Status s = GiveFirstString(value)) return s;
  } else if (value.window_count != 0 && g_value_hooks.take_window_text) {
    std::string text;
    // The window already shows this text: store it without resetting them.
    if (g_value_hooks.take_window_text(value, &text)) {
      if (Status s = StoreString(value, text)) return s;
    }
  }
  *out = value.text;
  return kOk;
}

Status SetString(Value& value, std::string_view bytes) {
  if (value.klass == kClassDisplay) {
    PrintDisplay(bytes);
    return kOk;
  }
  if (Status s = StoreString(value, bytes)) return s;
  if (value.window_count != 0 && g_value_hooks.update_windows) g_value_hooks.update_windows(value);
  return kOk;
}

ValueHandle NewTemporaryNumber(int32_t number) {
  auto v = std::make_unique<Value>();
  v->flags = kValueRecord | kValueNumber;
  v->number = number;
  return ValueHandle::Own(std::move(v));
}

ValueHandle NewTemporaryString(std::string bytes) {
  auto v = std::make_unique<Value>();
  v->flags = kValueRecord | kValueString;
  v->text = std::move(bytes);
  v->has_string = true;
  return ValueHandle::Own(std::move(v));
}

Status CopyToTemporary(Value& value, ValueHandle* out) {
  if (value.IsNumber()) {
    int32_t n = 0;
    if (Status s = GetNumber(value, &n)) return s;
    *out = NewTemporaryNumber(n);
    return kOk;
  }
  std::string_view bytes;
  if (Status s = GetString(value, &bytes)) return s;
  *out = NewTemporaryString(std::string(bytes));
  return kOk;
}

}  // namespace vdx
