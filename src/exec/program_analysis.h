// What the compiled program lets a run do: whether it can ask for keys, and
// whether it is file-independent (nothing it does on one file can change
// what it does on another), so that files may be edited side by side.
// Asked by the run sequence once the program is compiled; reads only the
// compiled program. The answers are conservative: "dependent" may be wrong,
// "independent" never is.
#pragma once

#include <string>

#include "language/compiled_program.h"

namespace vdx {

// Why a program is not file-independent (the first reason found).
enum class FileDependence {
  kNone,
  kCarriedRead,     // reads a variable, kept from the last file, before assigning it
  kOpensWindow,     // #open or #close: windows on other files outlive the file
  kVariableWindow,  // :<variable $v>: the window stays open into the next file
  kRunsCommand,     // #system
  kSetsOptions,     // #options (and its queued messages)
};

struct ProgramAnalysis {
  bool reads_keys = false;  // $input, a `show` search or a breakpoint
  FileDependence dependence = FileDependence::kNone;
  std::string dependence_name;  // the variable or function behind it
  bool FileIndependent() const { return dependence == FileDependence::kNone; }
};

// Judges program. A variable counts as kept from file to file when the
// program assigns it anywhere (by '=' or a capture); reading one is safe
// only where every way from the start of the file has assigned it first.
// The environment and the time are seen only through such variables, so
// they need no rule of their own.
ProgramAnalysis AnalyzeProgram(const CompiledProgram& program);

}  // namespace vdx
