// Operator codes of the search language: precedence in bits 0-3, operator
// number (or, for comparisons, the accepted outcomes) in the high byte.
// Produced by ScanOperator; stored in ExprTerm and ClassTerm op fields and
// read by the type check and the evaluator.
#pragma once

#include <cstdint>

namespace vdx {

using OperatorCode = uint16_t;

inline constexpr OperatorCode kOpRange = 0x0D0E;        // ..
inline constexpr OperatorCode kOpMultiply = 0x030C;     // *
inline constexpr OperatorCode kOpDivide = 0x040C;       // /
inline constexpr OperatorCode kOpRemainder = 0x050C;    // %
inline constexpr OperatorCode kOpPlus = 0x010B;         // +
inline constexpr OperatorCode kOpMinus = 0x020B;        // -
inline constexpr OperatorCode kOpShiftLeft = 0x060A;    // <<
inline constexpr OperatorCode kOpShiftRight = 0x070A;   // >>
inline constexpr OperatorCode kOpBitAnd = 0x0809;       // &
inline constexpr OperatorCode kOpBitXor = 0x0908;       // ^
inline constexpr OperatorCode kOpBitOr = 0x0A07;        // |
inline constexpr OperatorCode kOpLess = 0x2003;         // <
inline constexpr OperatorCode kOpEqual = 0x4003;        // ==
inline constexpr OperatorCode kOpLessEqual = 0x6003;    // <=
inline constexpr OperatorCode kOpGreater = 0x8003;      // >
inline constexpr OperatorCode kOpNotEqual = 0xA003;     // !=
inline constexpr OperatorCode kOpGreaterEqual = 0xC003; // >=
inline constexpr OperatorCode kOpAssign = 0xE002;       // =
inline constexpr OperatorCode kOpAnd = 0x0B01;          // &&
inline constexpr OperatorCode kOpOr = 0x0C01;           // ||
inline constexpr OperatorCode kOpComplement = 0x0080;   // ~ (unary only)
inline constexpr OperatorCode kOpDecrement = 0x0E00;    // -- (position jumps)
inline constexpr OperatorCode kOpIncrement = 0x0F00;    // ++ (position jumps)

// Comparison outcome bits in the high byte.
inline constexpr uint16_t kOutcomeLess = 0x2000;
inline constexpr uint16_t kOutcomeEqual = 0x4000;
inline constexpr uint16_t kOutcomeGreater = 0x8000;

inline constexpr uint16_t kPrecedenceComparison = 3;
inline constexpr uint16_t kPrecedenceAssign = 2;

inline constexpr uint16_t OperatorPrecedence(uint16_t op) { return op & 0x000F; }
inline constexpr uint16_t OperatorNumber(uint16_t op) { return op >> 8; }
inline constexpr bool IsComparison(uint16_t op) {
  return OperatorPrecedence(op) == kPrecedenceComparison;
}

// Operator numbers (high byte) of the non-comparison binary operators.
inline constexpr uint16_t kNumPlus = 1;
inline constexpr uint16_t kNumMinus = 2;
inline constexpr uint16_t kNumMultiply = 3;
inline constexpr uint16_t kNumDivide = 4;
inline constexpr uint16_t kNumRemainder = 5;
inline constexpr uint16_t kNumShiftLeft = 6;
inline constexpr uint16_t kNumShiftRight = 7;
inline constexpr uint16_t kNumBitAnd = 8;
inline constexpr uint16_t kNumBitXor = 9;
inline constexpr uint16_t kNumBitOr = 10;
inline constexpr uint16_t kNumAnd = 11;
inline constexpr uint16_t kNumOr = 12;
inline constexpr uint16_t kNumRange = 13;
inline constexpr uint16_t kNumDecrement = 14;
inline constexpr uint16_t kNumIncrement = 15;

static_assert(OperatorNumber(kOpRange) == kNumRange && OperatorPrecedence(kOpRange) == 14);
static_assert(OperatorNumber(kOpOr) == kNumOr && OperatorNumber(kOpAnd) == kNumAnd);
static_assert(OperatorNumber(kOpAssign) == 0xE0);

}  // namespace vdx
