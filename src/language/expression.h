// Expressions over the flat ExprTerm lists of the compiled program: the type
// check the compiler runs once per expression and the evaluation the run loop
// and call values run, both by precedence climbing (no tree). Uses the values
// (value.h) and the operator codes of the scanner.
#pragma once

#include <cstdint>
#include <string>

#include "console/status.h"
#include "language/compiled_program.h"
#include "language/value.h"

namespace vdx {

// ExprTerm::op: bits 0-3 the precedence and bits 8-15 the number of the
// operator after the operand (OperatorCode); bits 4-7 mark the operand.
inline constexpr uint16_t kTermPrecedenceMask = 0x000F;
inline constexpr uint16_t kTermOperatorMask = 0xFF00;
inline constexpr uint16_t kTermParenthesised = 0x0010;  // `sub` is the operand
inline constexpr uint16_t kTermNegate = 0x0040;         // unary '-'
inline constexpr uint16_t kTermComplement = 0x0080;     // unary '~'

// Checks the list from `first` with precedence `precedence` (0 for a whole
// expression); writes the type bits of the terms it passes. Out: the result
// type (kValueNumber or kValueString) and the term where the check stopped.
// Fails with -18, -22, -23 or -24.
[[nodiscard]] Status CheckTypes(ExprTerm* first, int precedence, uint16_t* type,
                                ExprTerm** stop);
// A whole expression: precedence 0, and the type also goes into the first term.
[[nodiscard]] Status CheckExpression(ExprTerm* first, uint16_t* type);

// Evaluates the list from `first`. The caller owns *result (a temporary is
// freed when the handle is released). Both operands of every operator are
// evaluated, left first. Out: the term where the evaluation stopped.
[[nodiscard]] Status Evaluate(const ExprTerm* first, int precedence, ValueHandle* result,
                              const ExprTerm** stop);
// A whole expression (precedence 0).
[[nodiscard]] Status EvaluateExpression(const ExprTerm* first, ValueHandle* result);
// A whole expression read as a number or as a string (of the expression's own
// type; a mismatch is -24).
[[nodiscard]] Status EvaluateNumber(const ExprTerm* first, int32_t* out);
[[nodiscard]] Status EvaluateString(const ExprTerm* first, std::string* out);

}  // namespace vdx
