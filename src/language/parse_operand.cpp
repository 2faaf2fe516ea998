// Expressions and operands of the search language: the flat ExprTerm list,
// number and string operands (variables, constants, class words, calls) and
// the argument lists of built-in calls, checked against BuiltinTable. Called
// by the statement parsers; creates values through the value layer and runs
// the type check of the expression layer.
#include <string>
#include <string_view>

#include "language/builtin_table.h"
#include "language/character_kind.h"
#include "language/compiled_program.h"
#include "language/expression.h"
#include "language/keyword_table.h"
#include "language/parse_pieces.h"
#include "language/scanner.h"
#include "language/value.h"

namespace vdx {
namespace {

// variable -> ('#' | '$') name   (no blank after the prefix)
// Lower-cases the name in the text and moves past it; the view includes the
// prefix.
Status ScanVariableName(char*& cursor, std::string_view& name) {
  char* p = cursor + 1;
  char* start = nullptr;
  uint16_t length = 0;
  if (Status s = ScanName(p, start, length)) return s;
  if (length == 0) return kErrSyntax;
  LowerAscii(start, length);
  name = std::string_view(cursor, length + 1u);
  cursor = p;
  return kOk;
}

// A quoted or x-quoted literal's constant, shared with equal ones.
Status StringConstant(std::string bytes, Value*& value) {
  if (bytes.size() > kMaxStringLength) return kErrStringTooLong;
  value = FindStringConstant(bytes);
  if (value == nullptr) value = NewString({}, std::string_view(bytes));
  return kOk;
}

}  // namespace

ScanMark MarkAt(char* cursor) { return {cursor, g_program.line}; }

void ReturnTo(char*& cursor, const ScanMark& mark) {
  cursor = mark.cursor;
  g_program.line = mark.line;
}

NestingGuard::NestingGuard() { ++g_program.nesting; }
NestingGuard::~NestingGuard() { --g_program.nesting; }
bool NestingGuard::Entered() const { return g_program.nesting <= kMaxNesting; }

Status ParseExpression(char*& cursor, ExprTerm*& first) {
  first = nullptr;
  const NestingGuard nesting;
  if (!nesting.Entered()) return kErrSyntax;
  ExprTerm* last = nullptr;
  uint16_t assignments = 0;
  for (;;) {
    if (PeekSymbol(cursor) == 0) return kErrUnexpectedEnd;
    ExprTerm* term = NewExprTerm();
    (last ? last->next : first) = term;
    last = term;

    // One unary operator per term; a second sign before a digit belongs to
    // the number itself.
    char* before = cursor;
    OperatorCode unary = 0;
    if (ScanOperator(cursor, unary) == kOk) {
      if (unary == kOpMinus)
        term->op |= kTermNegate;
      else if (unary == kOpComplement)
        term->op |= kTermComplement;
      else if (unary != kOpPlus)
        cursor = before;
    }

    const uint8_t c = PeekSymbol(cursor);
    if (c == 0) return kErrSyntax;
    if (c == '(') {
      ++cursor;
      term->op |= kTermParenthesised;
      if (Status s = ParseExpression(cursor, term->sub)) return s;
      if (PeekSymbol(cursor) != ')') return kErrInvalidOperator;
      ++cursor;
    } else if (c == '*' && g_program.replacing) {
      ++cursor;
      Value* index = nullptr;
      if (Status s = ParseNumberOperand(cursor, index)) return s;
      term->operand = NewElementReference(index);
    } else {
      const ScanMark mark = MarkAt(cursor);
      Status s = ParseNumberOperand(cursor, term->operand);
      if (s == kErrOperandExpected) {
        ReturnTo(cursor, mark);
        s = ParseStringOperand(cursor, term->operand);
      }
      if (s) return s;
    }

    OperatorCode op = 0;
    if (ScanOperator(cursor, op) != kOk) return kOk;
    // Each '=' of a chain nests one level deeper in the right-associative
    // type check and evaluation.
    if (op == kOpAssign && ++assignments > kMaxNesting) return kErrSyntax;
    term->op |= op;
  }
}

Status ParseNumberOperand(char*& cursor, Value*& value) {
  const uint8_t c = PeekSymbol(cursor);
  if (c == 0) return kErrOperandExpected;
  Value* v = nullptr;
  if (c == '#') {
    std::string_view name;
    if (Status s = ScanVariableName(cursor, name)) return s;
    if (PeekSymbol(cursor) == '(') {
      v = NewNumberCall(name);  // every call written is a value of its own
      if (Status s = ParseArguments(cursor, *v)) return s;
    } else {
      v = FindNumberVariable(name);
      if (v == nullptr) v = NewNumber(name, 0);
    }
  } else {
    int32_t number = 0;
    if (Status s = ScanNumber(cursor, number)) return s;
    v = FindNumberConstant(number);
    if (v == nullptr) v = NewNumber({}, number);
  }
  v->flags |= kValueReferenced;
  value = v;
  return kOk;
}

Status ParseStringOperand(char*& cursor, Value*& value) {
  const uint8_t c = PeekSymbol(cursor);
  if (c == 0) return kErrOperandExpected;
  Value* v = nullptr;
  if (c == '$') {
    std::string_view name;
    if (Status s = ScanVariableName(cursor, name)) return s;
    if (PeekSymbol(cursor) == '(') {
      v = NewStringCall(name);
      if (Status s = ParseArguments(cursor, *v)) return s;
    } else {
      v = FindStringVariable(name);
      if (v == nullptr) v = NewString(name);
    }
  } else if (c == '\'') {
    char* start = cursor;
    std::string bytes;
    if (Status s = ScanQuoted(cursor, bytes)) return s;
    if (Status s = StringConstant(std::move(bytes), v)) {
      cursor = start;
      return s;
    }
  } else {
    const ScanMark mark = MarkAt(cursor);
    char* start = nullptr;
    uint16_t length = 0;
    if (Status s = ScanName(cursor, start, length)) return s;
    if (length == 0) return kErrOperandExpected;
    if (length == 1 && (*start | 0x20) == 'x' && *cursor == '\'') {
      std::string bytes;
      Status s = ScanHexQuoted(cursor, bytes);
      if (s == kOk) s = StringConstant(std::move(bytes), v);
      if (s) {
        ReturnTo(cursor, mark);
        return s;
      }
      LowerAscii(start, 1);
    } else {
      // Class words name the predefined variables; the word is left as
      // written when it is none (it may be a label).
      const char* word = start;
      uint16_t wordLength = length;
      uint16_t code = 0;
      Status s = FindKeyword(word, wordLength, kClasses, code);
      if (s) {
        word = start;
        wordLength = length;
        s = FindKeyword(word, wordLength, kDisplayWord, code);
      }
      if (s) {
        ReturnTo(cursor, mark);
        return s;
      }
      LowerAscii(start, length);
      const std::string_view name(word, wordLength);
      v = FindStringVariable(name);
      if (v == nullptr) {
        v = NewString(name);
        v->klass = code;
      }
    }
  }
  v->flags |= kValueReferenced;
  value = v;
  return kOk;
}

Status ParseArguments(char*& cursor, Value& call) {
  const BuiltinRow* row = FindBuiltin(call.name.data(), static_cast<uint16_t>(call.name.size()));
  if (row == nullptr) return kErrOperandExpected;
  ++cursor;  // past '('
  call.handler = row->handler;
  CallArguments* arguments = NewCallArguments();
  arguments->terms.reserve(row->argumentCount);
  call.arguments = arguments;
  uint8_t c = PeekSymbol(cursor);
  for (;;) {
    if (c == 0) return kErrUnexpectedEnd;
    if (c == ')') break;
    if (arguments->count == row->argumentCount) return kErrSyntax;
    char* start = cursor;
    ExprTerm* expression = nullptr;
    if (Status s = ParseExpression(cursor, expression)) return s;
    uint16_t type = 0;
    Status s = CheckExpression(expression, &type);
    if (s == kOk && type != row->argumentTypes[arguments->count]) s = kErrOperandExpected;
    if (s) {
      cursor = start;  // the argument is the construct that failed
      return s;
    }
    arguments->terms.push_back(expression);
    ++arguments->count;
    c = PeekSymbol(cursor);
    if (c == ')') break;
    if (c != ',') return kErrSyntax;
    ++cursor;
    c = PeekSymbol(cursor);
  }
  if (arguments->count < row->argumentCount) return kErrSyntax;
  ++cursor;  // past ')'
  return kOk;
}

}  // namespace vdx
