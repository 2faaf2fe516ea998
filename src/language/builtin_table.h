// The table of built-in functions: name (with its $ or # result prefix),
// argument count and types, and the handler that the exec layer installs.
// The parser checks calls against the rows; the call evaluation of the value
// layer runs the handler.
#pragma once

#include <cstdint>

#include "console/status.h"
#include "language/value.h"  // BuiltinHandler

namespace vdx {

inline constexpr uint16_t kMaxBuiltinArguments = 3;

struct BuiltinRow {
  const char* name;  // empty in the end row
  uint16_t argumentCount;
  uint16_t argumentTypes[kMaxBuiltinArguments];  // kValueNumber or kValueString
  BuiltinHandler handler;  // null until InstallBuiltinHandler
};

// 25 rows and the end row, in this fixed order.
inline constexpr int kBuiltinRowCount = 26;
extern BuiltinRow g_builtin_table[kBuiltinRowCount];

// The row whose name is exactly these bytes (prefix included), or null.
const BuiltinRow* FindBuiltin(const char* name, uint16_t length);

// Sets the handler of the row with that name; false when there is none.
bool InstallBuiltinHandler(const char* name, BuiltinHandler handler);

// Result type of a row from its name's first character.
uint16_t BuiltinResultType(const BuiltinRow& row);

}  // namespace vdx
