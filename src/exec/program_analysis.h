// What the compiled program lets a run do: whether it can ask for keys,
// whether it is file-independent (nothing it does on one file can change
// what it does on another), so that files may be edited side by side,
// whether its text may stream (nothing it does returns to text the cursor
// has passed, so that text can be written out and dropped), and whether
// its passes are one lone string replaced by a constant.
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

// Why the text of a program may reach back behind its cursor (the first
// reason found).
enum class StreamBlocker {
  kNone,
  kMovesBack,       // a move that is not surely forward (absolute, '-', columns, a variable)
  kSwitchesWindow,  // :<window n> or :<variable $v>: another cursor, perhaps behind
  kOpensWindow,     // #open or #close: a second window, perhaps on the same file
  kRunsCommand,     // #system: another program may read or change the file
  kSetsOptions,     // #options: the write may come to ask after all
};

struct ProgramAnalysis {
  bool reads_keys = false;  // $input, a `show` search or a breakpoint
  FileDependence dependence = FileDependence::kNone;
  std::string dependence_name;  // the variable or function behind it
  StreamBlocker stream_blocker = StreamBlocker::kNone;
  bool FileIndependent() const { return dependence == FileDependence::kNone; }
  bool Streams() const { return stream_blocker == StreamBlocker::kNone; }
};

// Judges program. A variable counts as kept from file to file when the
// program assigns it anywhere (by '=' or a capture); reading one is safe
// only where every way from the start of the file has assigned it first.
// The environment and the time are seen only through such variables, so
// they need no rule of their own. A program streams when its only moves
// are '+' moves by a constant number of bytes (0 or more) or lines (1 or
// more) and to the end of the text: the cursor then never goes back, and a
// match shows at most the 999 bytes before it.
ProgramAnalysis AnalyzeProgram(const CompiledProgram& program);

// The lone string constant a replacement is (the common one), or null:
// its text is the replacement at every hit, with nothing to evaluate.
const Value* ConstantReplacement(const ExprTerm* expression);

// The search a pass from `start` consists of, when it is the whole pass
// and the simplest replace there is: its pattern one string constant
// (not empty, at most a match's length; case folded or not, word or cword
// or not) without captures, its replacement a string constant, no column
// range, no `show`, no breakpoint. Each of its hits then does the same
// fixed work, with nothing evaluated. Null otherwise.
Statement* LoneStringReplace(Statement* start);

}  // namespace vdx
