// Character-class tables of class elements: union, difference, range and
// complement over strings and the predefined classes, and the lazy rebuild
// of a cached table once the class generation counter has moved. Called by
// the pattern matcher; reads strings through language/value and byte kinds
// through language/character_kind.
#pragma once

#include <array>
#include <cstdint>

#include "console/status.h"
#include "language/compiled_program.h"

namespace vdx {

// Entry 0: the byte is not in the class; 0xFF: it is.
using ClassTable = std::array<uint8_t, 256>;

// class -> operand { ('+' | '-' | '..') operand } ; operand -> ['-'] (string | '(' class ')')
// Builds the table of the terms from `term` on whose operators bind tighter
// than `precedence` (0 for a whole expression); `rest` receives the first
// term not consumed. A string operand that fails to evaluate gives its
// status; `table` is then unspecified.
[[nodiscard]] Status BuildClassTable(const ClassTerm* term, uint16_t precedence, ClassTable& table,
                                     const ClassTerm*& rest);

// Makes the element's cached table current: builds it when its stamp is
// older than the class generation counter. An element without a class
// expression gets the stamp all ones and no table (it accepts every byte).
[[nodiscard]] Status RefreshClassTable(PatternElement& element);

}  // namespace vdx
