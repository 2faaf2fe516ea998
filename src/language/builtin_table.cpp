// The built-in function rows: names, argument counts and types. The exec
// layer installs the handlers; the parser checks calls against the rows.
#include "language/builtin_table.h"

#include <cstring>
#include <string_view>

namespace vdx {
namespace {
constexpr uint16_t N = kValueNumber;
constexpr uint16_t S = kValueString;
}  // namespace

// The table is writable because InstallBuiltinHandler fills in the null handlers. Type slots
// beyond argumentCount are 0: $expand uses all three (string, number, string), #len only the
// first. The row with the empty name marks the end.
BuiltinRow g_builtin_table[kBuiltinRowCount] = {
    {"$upper", 1, {S, 0, 0}, nullptr},
    {"$lower", 1, {S, 0, 0}, nullptr},
    {"$strip", 1, {S, 0, 0}, nullptr},
    {"$expand", 3, {S, N, S}, nullptr},
    {"$date_long", 0, {0, 0, 0}, nullptr},
    {"$time", 0, {0, 0, 0}, nullptr},
    {"#line", 0, {0, 0, 0}, nullptr},
    {"#column", 0, {0, 0, 0}, nullptr},
    {"#byte", 0, {0, 0, 0}, nullptr},
    {"#len", 1, {S, 0, 0}, nullptr},
    {"#num", 1, {S, 0, 0}, nullptr},
    {"$num", 1, {N, 0, 0}, nullptr},
    {"#hex", 1, {S, 0, 0}, nullptr},
    {"$hex", 2, {N, N, 0}, nullptr},
    {"#mem", 2, {S, N, 0}, nullptr},
    {"$mem", 2, {N, N, 0}, nullptr},
    {"$substr", 3, {S, N, N}, nullptr},
    {"#cursor", 2, {N, N, 0}, nullptr},
    {"$input", 1, {S, 0, 0}, nullptr},
    {"$file", 1, {N, 0, 0}, nullptr},
    {"#close", 1, {N, 0, 0}, nullptr},
    {"#open", 2, {S, S, 0}, nullptr},
    {"#window", 1, {N, 0, 0}, nullptr},
    {"#options", 1, {S, 0, 0}, nullptr},
    {"#system", 1, {S, 0, 0}, nullptr},
    {"", 0, {0, 0, 0}, nullptr},
};

const BuiltinRow* FindBuiltin(const char* name, uint16_t length) {
  // The view carries the length, so name needs no terminator and may point into longer text. The
  // search passes over the end row, whose empty name would otherwise match a length of 0.
  const std::string_view wanted(name, length);
  for (const BuiltinRow& row : g_builtin_table)
    if (row.name[0] != '\0' && wanted == row.name) return &row;
  return nullptr;
}

bool InstallBuiltinHandler(const char* name, BuiltinHandler handler) {
  for (BuiltinRow& row : g_builtin_table)
    if (row.name[0] != '\0' && std::strcmp(row.name, name) == 0) {
      // A second install under the same name replaces the first handler.
      row.handler = handler;
      return true;
    }
  return false;
}

uint16_t BuiltinResultType(const BuiltinRow& row) {
  // $hex gives a string and #hex a number; without a $ the type is number, even for the end row's
  // empty name.
  return row.name[0] == '$' ? kValueString : kValueNumber;
}

}  // namespace vdx
