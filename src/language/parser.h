// The search-language compiler: CompileProgram turns the program text into
// g_program (statements, patterns, expressions, values, labels) and prints
// the error listing. Called once by the run sequence and by vdxpack. Uses
// the scanner, the value layer, the type check and the error listing.
#pragma once

#include <cstddef>

#include "console/status.h"

namespace vdx {

// Internal signal of the parser: no search statement at this piece start,
// so the piece may be a label definition. Never printed.
inline constexpr Status kNoSearchStatement = -38;

// Compiles length bytes of text (a NUL byte ends it earlier) into a fresh
// g_program, which keeps its own copy of the text. Returns 0, or -1 after
// printing the listing; g_program.error_count holds the number of errors.
[[nodiscard]] Status CompileProgram(const char* text, size_t length);

}  // namespace vdx
