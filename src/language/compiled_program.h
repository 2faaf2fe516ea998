// The compiled search program: statement records, expression terms, pattern
// elements, class terms, captures and labels, and the one global g_program.
// Filled by CompileProgram (parser); read by the value layer, the expression
// evaluator, the matcher and the run loop. Records live in deques owned by
// g_program (stable addresses), linked through their next pointers.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "console/status.h"

namespace vdx {

struct Value;  // language/value.h
struct ExprTerm;
struct PatternElement;
struct ClassTerm;
struct Capture;
struct Label;

// Statement kind: bits 0-3 are the piece kind, the rest flags.
inline constexpr uint16_t kStatementKindMask = 0x000F;
inline constexpr uint16_t kStatementLabel = 1;
inline constexpr uint16_t kStatementTest = 2;
inline constexpr uint16_t kStatementSearch = 3;
inline constexpr uint16_t kStatementJump = 4;
inline constexpr uint16_t kStatementStart = 0x0010;    // first piece of its ';' statement
inline constexpr uint16_t kStatementBreakpoint = 0x0020;  // run loop only
inline constexpr uint16_t kJumpIfTrue = 0x0040;        // only when the hit flag is set
inline constexpr uint16_t kJumpIfFalse = 0x0080;       // only when it is clear
inline constexpr uint16_t kJumpLabel = 0x0100;
inline constexpr uint16_t kJumpPosition = 0x0400;
inline constexpr uint16_t kJumpSwitch = 0x0800;        // window or variable switch
inline constexpr uint16_t kTestNumber = 0x0100;  // = kValueNumber   // test expression type
inline constexpr uint16_t kTestString = 0x0200;  // = kValueString
inline constexpr uint16_t kSearchShow = 0x4000;
inline constexpr uint16_t kSearchNoShow = 0x8000;

// Statement arg of a label jump: the special target (0 for a plain label).
inline constexpr uint16_t kSpecialNone = 0;
inline constexpr uint16_t kSpecialBegin = 1;
inline constexpr uint16_t kSpecialEnd = 2;
inline constexpr uint16_t kSpecialStop = 3;

// Statement arg of a position move or switch: unit in bits 0-3, direction.
inline constexpr uint16_t kUnitMask = 0x000F;
inline constexpr uint16_t kUnitBytes = 1;
inline constexpr uint16_t kUnitColumns = 2;
inline constexpr uint16_t kUnitLines = 3;
inline constexpr uint16_t kUnitWindow = 5;
inline constexpr uint16_t kUnitVariable = 6;
inline constexpr uint16_t kUnitTextStart = 7;  // <-->
inline constexpr uint16_t kUnitTextEnd = 8;    // <++>
inline constexpr uint16_t kDirectionMask = 0x0030;
inline constexpr uint16_t kRelativeForward = 0x0010;   // '+'
inline constexpr uint16_t kRelativeBackward = 0x0030;  // '-' (0x0010 set with it)

// Statement arg of a search: the range flags in its low byte.
inline constexpr uint16_t kRangeLow = 0x04;
inline constexpr uint16_t kRangeHigh = 0x08;

// One piece of a ';' statement. Invariants:
//  - kind & kStatementKindMask is one of the four piece kinds;
//  - test: expression is non-null and its first term carries the type that
//    is also in kind (kTestNumber or kTestString);
//  - label jump: label is non-null, arg is its special code;
//  - position move/switch: operand is a number value for bytes, columns,
//    lines and window, a string variable for variable, null for <--> <++>;
//  - search: pattern is non-null; low and high are both null without a
//    range, and high == low when only one bound was written (then kRangeHigh
//    is set too); with <n..> only kRangeLow is set and high == low.
struct Statement {
  uint16_t kind = 0;
  uint16_t arg = 0;
  Statement* next = nullptr;
  // Where the piece stands in the program text, for run-time errors: its
  // line and statement as the error listing counts them, and its offset.
  uint16_t line = 0;
  uint16_t statement = 0;
  uint32_t text_offset = 0;
  // The payload, by piece kind.
  ExprTerm* expression = nullptr;  // test
  Label* label = nullptr;          // label jump
  Value* operand = nullptr;        // position move or switch
  // Search statements only.
  Value* low = nullptr;
  Value* high = nullptr;
  PatternElement* pattern = nullptr;
  ExprTerm* replacement = nullptr;  // null without '='
  // What the run loop worked out of a search statement's fixed parts the
  // first time it ran it (exec/statement_execution.cpp); 0 until then.
  uint8_t search_facts = 0;
};

// One operand of a flat expression list and the binary operator after it.
// op: bits 0-3 the precedence and bits 8-15 the number of the following
// operator (as in OperatorCode; precedence 0 ends the list and next is then
// null), plus the operand marks of language/expression.h: kTermParenthesised
// (0x0010: `sub` is the first term of the parenthesised list and `operand`
// is null), kTermNegate (0x0040), kTermComplement (0x0080).
// `type` is written by CheckTypes for the sub-expression starting here; a
// term may carry both type bits (a string operation compared at top level).
struct ExprTerm {
  uint16_t type = 0;
  uint16_t op = 0;
  ExprTerm* next = nullptr;
  Value* operand = nullptr;
  ExprTerm* sub = nullptr;
};

inline constexpr uint16_t kElementString = 0x0106;
inline constexpr uint16_t kElementClass = 0x0206;
inline constexpr uint16_t kOptionWord = 0x0001;
inline constexpr uint16_t kOptionCaseSensitive = 0x0002;
inline constexpr uint16_t kOptionCword = 0x0004;

// One element of a search pattern. String element: `subject` is its string
// value and `options` its word/cword/case_sensitive bits. Class element:
// `classes` is the first term of its class expression (null: any byte),
// `min`/`max` the length bounds (null where not written; '?' sets both to
// the constant 1). matchStart/matchLength, table and stamp are run-time
// fields of the matcher; table is empty until the matcher builds it, and
// memory_id names what the matcher remembers of the pattern between starts.
struct PatternElement {
  uint16_t kind = 0;
  uint16_t options = 0;
  PatternElement* next = nullptr;
  Value* min = nullptr;
  Value* max = nullptr;
  uint16_t matchStart = 0;
  uint16_t matchLength = 0;
  Capture* captures = nullptr;
  Value* subject = nullptr;       // string element
  ClassTerm* classes = nullptr;   // class element
  std::vector<uint8_t> table;     // class element: 256 entries once built
  uint32_t stamp = 0;             // class element: generation of table
  uint32_t memory_id = 0;         // first element: 0 until the matcher needs one
};

// ClassTerm op: the following operator's OperatorCode (kOpPlus, kOpMinus or
// kOpRange; 0 at the end of the list) plus operand marks.
inline constexpr uint16_t kClassSubList = 0x0010;     // operand is `sub`
inline constexpr uint16_t kClassComplement = 0x0040;  // leading '-'

struct ClassTerm {
  uint16_t op = 0;
  ClassTerm* next = nullptr;
  Value* operand = nullptr;  // a string value
  ClassTerm* sub = nullptr;  // with kClassSubList
};

inline constexpr uint16_t kCaptureStore = 0x0107;   // '>'
inline constexpr uint16_t kCaptureAppend = 0x0207;  // '>>', string targets only

// Assignment of an element's match; target is always a named variable.
struct Capture {
  uint16_t mode = 0;
  Capture* next = nullptr;
  Value* target = nullptr;
};

inline constexpr uint16_t kLabelKind = 0x0088;

// A label, defined or only jumped to. name points into the program text (or
// at a keyword's canonical name); compared byte for byte, case-sensitive.
// special is 1 begin, 2 end, 3 stop once a jump has named that keyword.
struct Label {
  uint16_t kind = kLabelKind;
  uint16_t special = 0;
  Label* next = nullptr;
  const char* name = nullptr;
  uint16_t nameLength = 0;
  Statement* target = nullptr;  // the label-definition statement, or null
};

// Arguments of a built-in function call: one expression list per argument,
// in written order (count == terms.size(), at most 3).
struct CallArguments {
  uint32_t count = 0;
  std::vector<ExprTerm*> terms;
};

// Everything the compiler builds. The value lists hold variables,
// constants, call values, element references and predefined variables in
// creation order (Value::next links them; the value layer appends);
// temporaries are not in them. Records are never freed before
// ResetCompiledProgram.
struct CompiledProgram {
  Statement* first_statement = nullptr;
  Statement* start_statement = nullptr;  // begin label's, else the first
  Statement* last_statement = nullptr;

  Value* first_string = nullptr;
  Value* last_string = nullptr;
  Value* first_number = nullptr;
  Value* last_number = nullptr;
  Label* first_label = nullptr;
  Label* last_label = nullptr;

  // Compiler state, used only while compiling.
  int16_t line = 1;
  uint16_t statement = 1;
  uint8_t replacing = 0;  // set while a replacement expression is compiled
  uint16_t nesting = 0;   // open expression and class lists (bounded)
  uint16_t error_count = 0;

  // The program text the names point into (NUL-terminated, lower-cased in
  // place where names and bare words stand).
  std::string text;

  // Owners of the records above.
  std::deque<Statement> statements;
  std::deque<ExprTerm> terms;
  std::deque<PatternElement> elements;
  std::deque<ClassTerm> class_terms;
  std::deque<Capture> captures;
  std::deque<Label> labels;
  std::deque<CallArguments> arguments;
  std::list<Value> values;  // language/value.h creates them here
};

extern CompiledProgram g_program;

// Drops every record and every value (ResetValues) and puts the program back
// to its start state.
void ResetCompiledProgram();

// Record makers: a zero-filled record owned by g_program.
Statement* NewStatement();
ExprTerm* NewExprTerm();
PatternElement* NewPatternElement();
ClassTerm* NewClassTerm();
Capture* NewCapture();
CallArguments* NewCallArguments();

// Verifies the invariants written at the records above over the whole
// statement list; for assert after a compilation and for tests.
bool CheckCompiledProgram();

// Label lookup by exact bytes: FindLabel answers null when there is none;
// LabelFor creates the label (appended, special 0, no target) if needed.
Label* FindLabel(const char* name, uint16_t length);
Label* LabelFor(const char* name, uint16_t length);

}  // namespace vdx
