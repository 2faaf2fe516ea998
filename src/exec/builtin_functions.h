// The handlers of the 25 built-in functions ($upper ... #system) and the
// function that installs them into the parser's BuiltinTable. Installed by
// InstallExecHooks (run sequence, test fixtures) before CompileProgram, since
// the compiler copies a row's handler into each call value. The handlers
// use the values, the windows and cursors, the console and line input, the
// perform-option parse, the dialogs' StoreWindowOptions and the host.
#pragma once

#include <span>

#include "console/status.h"
#include "language/value.h"

namespace vdx {

// Puts every handler into its BuiltinTable row.
void InstallBuiltinFunctions();

// The handlers, in BuiltinTable order (callable directly in tests).
Status BuiltinUpper(Value& call, std::span<Value* const> args);
Status BuiltinLower(Value& call, std::span<Value* const> args);
Status BuiltinStrip(Value& call, std::span<Value* const> args);
Status BuiltinExpand(Value& call, std::span<Value* const> args);
Status BuiltinDateLong(Value& call, std::span<Value* const> args);
Status BuiltinTime(Value& call, std::span<Value* const> args);
Status BuiltinLine(Value& call, std::span<Value* const> args);
Status BuiltinColumn(Value& call, std::span<Value* const> args);
Status BuiltinByte(Value& call, std::span<Value* const> args);
Status BuiltinLen(Value& call, std::span<Value* const> args);
Status BuiltinNumberFromString(Value& call, std::span<Value* const> args);  // #num
Status BuiltinStringFromNumber(Value& call, std::span<Value* const> args);  // $num
Status BuiltinNumberFromHex(Value& call, std::span<Value* const> args);     // #hex
Status BuiltinHexFromNumber(Value& call, std::span<Value* const> args);     // $hex
Status BuiltinNumberFromMemory(Value& call, std::span<Value* const> args);  // #mem
Status BuiltinMemoryFromNumber(Value& call, std::span<Value* const> args);  // $mem
Status BuiltinSubstr(Value& call, std::span<Value* const> args);
Status BuiltinCursor(Value& call, std::span<Value* const> args);
Status BuiltinInput(Value& call, std::span<Value* const> args);
Status BuiltinFile(Value& call, std::span<Value* const> args);
Status BuiltinClose(Value& call, std::span<Value* const> args);
Status BuiltinOpen(Value& call, std::span<Value* const> args);
Status BuiltinWindow(Value& call, std::span<Value* const> args);
Status BuiltinOptions(Value& call, std::span<Value* const> args);
Status BuiltinSystem(Value& call, std::span<Value* const> args);

}  // namespace vdx
