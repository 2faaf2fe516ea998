// Execution of single statements for the run loop: search statements with
// column ranges, counters, dialogs and replacements; test statements; label
// jumps, position moves and window or variable switches. Called by
// exec/run_loop; uses the matcher, the dialogs, the evaluator, the cursor
// operations and the windows.
#pragma once

#include <cstdint>

#include "console/status.h"
#include "language/compiled_program.h"

namespace vdx {

// Results of ExecuteJump.
inline constexpr int kJumpOn = 0;    // go on with the following statement
inline constexpr int kJumpTo = 1;    // go on with `next` (null: end the pass)
inline constexpr int kJumpStop = 2;  // the program stops

// Tests the pattern at the main cursor (block offset, bytes that may be
// consumed) and on a match counts it, stores captures, runs the match or
// replace dialog and moves past the match or the replacement. Sets the hit
// flag on a match. A failed operand or replacement evaluation is returned
// (the text is then left as it was).
[[nodiscard]] Status ExecuteSearch(uint16_t offset, uint16_t available, Statement* statement);

// Evaluates a test statement; the hit flag says whether it was non-zero or
// non-empty. Returns the evaluation's status.
[[nodiscard]] Status ExecuteTest(Statement* statement);

// Executes a jump piece; see the kJump... results. Move and switch failures
// only clear the hit flag.
int ExecuteJump(Statement* statement, Statement*& next);

// Evaluates the replacement of a match into buffer (at most capacity
// bytes) and returns its length; a number-typed expression gives 0. On an
// evaluation failure returns 0 with the status in `error`.
uint16_t BuildReplacement(char* buffer, uint16_t capacity, PatternElement* pattern,
                          ExprTerm* expression, Status& error);

}  // namespace vdx
