// Built-in function handlers (stubs until implemented).
#include "exec/builtin_functions.h"

#include "language/builtin_table.h"

namespace vdx {
Status BuiltinUpper(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinLower(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinStrip(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinExpand(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinDateLong(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinTime(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinLine(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinColumn(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinByte(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinLen(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinNumberFromString(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinStringFromNumber(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinNumberFromHex(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinHexFromNumber(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinNumberFromMemory(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinMemoryFromNumber(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinSubstr(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinCursor(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinInput(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinFile(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinClose(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinOpen(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinWindow(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinOptions(Value&, std::span<Value* const>) { return kOk; }
Status BuiltinSystem(Value&, std::span<Value* const>) { return kOk; }

void InstallBuiltinFunctions() {
  (void)InstallBuiltinHandler("$upper", BuiltinUpper);
  (void)InstallBuiltinHandler("$lower", BuiltinLower);
  (void)InstallBuiltinHandler("$strip", BuiltinStrip);
  (void)InstallBuiltinHandler("$expand", BuiltinExpand);
  (void)InstallBuiltinHandler("$date_long", BuiltinDateLong);
  (void)InstallBuiltinHandler("$time", BuiltinTime);
  (void)InstallBuiltinHandler("#line", BuiltinLine);
  (void)InstallBuiltinHandler("#column", BuiltinColumn);
  (void)InstallBuiltinHandler("#byte", BuiltinByte);
  (void)InstallBuiltinHandler("#len", BuiltinLen);
  (void)InstallBuiltinHandler("#num", BuiltinNumberFromString);
  (void)InstallBuiltinHandler("$num", BuiltinStringFromNumber);
  (void)InstallBuiltinHandler("#hex", BuiltinNumberFromHex);
  (void)InstallBuiltinHandler("$hex", BuiltinHexFromNumber);
  (void)InstallBuiltinHandler("#mem", BuiltinNumberFromMemory);
  (void)InstallBuiltinHandler("$mem", BuiltinMemoryFromNumber);
  (void)InstallBuiltinHandler("$substr", BuiltinSubstr);
  (void)InstallBuiltinHandler("#cursor", BuiltinCursor);
  (void)InstallBuiltinHandler("$input", BuiltinInput);
  (void)InstallBuiltinHandler("$file", BuiltinFile);
  (void)InstallBuiltinHandler("#close", BuiltinClose);
  (void)InstallBuiltinHandler("#open", BuiltinOpen);
  (void)InstallBuiltinHandler("#window", BuiltinWindow);
  (void)InstallBuiltinHandler("#options", BuiltinOptions);
  (void)InstallBuiltinHandler("#system", BuiltinSystem);
}

}  // namespace vdx
