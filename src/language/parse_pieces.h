// The inner operations of the search-language compiler, one per grammar
// construct. Called by CompileProgram and by each other (and by tests);
// each takes the cursor by reference and returns a status, building records
// in g_program and values through the value layer.
#pragma once

#include <cstdint>

#include "console/status.h"

namespace vdx {

struct Statement;
struct PatternElement;
struct ClassTerm;
struct ExprTerm;
struct Value;

// A cursor and the line counter together, for putting both back.
struct ScanMark {
  char* cursor;
  int16_t line;
};
ScanMark MarkAt(char* cursor);
void ReturnTo(char*& cursor, const ScanMark& mark);

// Deepest nesting of expressions (parentheses, call arguments) and class
// lists; deeper text is a syntax error rather than a stack overflow here
// and in the recursive type check and evaluation.
inline constexpr uint16_t kMaxNesting = 100;

// Counts one open list for as long as it lives; Entered() is false when the
// limit is passed.
class NestingGuard {
 public:
  NestingGuard();
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool Entered() const;
};

// search -> [range] pattern ['=' expression] ['show' | 'noshow']
[[nodiscard]] Status ParseSearch(char*& cursor, Statement& statement);
// range -> '<' operand ['..' [operand]] '>'
[[nodiscard]] Status ParseRange(char*& cursor, Statement& statement);
// pattern -> element { '+' element }
// element -> ('*' | '?') ['(' class ')'] [options] {capture}
//          | string-operand [options] {capture}
[[nodiscard]] Status ParsePattern(char*& cursor, PatternElement*& first);
// class -> '(' [sign] operand { ('+' | '-' | '..') operand } ')'
[[nodiscard]] Status ParseClassExpression(char*& cursor, ClassTerm*& first);
// jump -> ':' ['true' | 'false'] (name | '<' position '>')
[[nodiscard]] Status ParseJump(char*& cursor, Statement& statement);
// expression -> term { binary-operator term }
// term -> ['-' | '+' | '~'] ('(' expression ')' | '*' number-operand | operand)
[[nodiscard]] Status ParseExpression(char*& cursor, ExprTerm*& first);
// number-operand -> '#' name ['(' arguments ')'] | number
[[nodiscard]] Status ParseNumberOperand(char*& cursor, Value*& value);
// string-operand -> '$' name ['(' arguments ')'] | quoted | x-quoted | class-word
[[nodiscard]] Status ParseStringOperand(char*& cursor, Value*& value);
// arguments -> '(' [expression { ',' expression }] ')'
[[nodiscard]] Status ParseArguments(char*& cursor, Value& call);

}  // namespace vdx
