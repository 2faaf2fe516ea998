// Search statements: the column range, the pattern with its string and
// class elements, element options, length bounds, captures and class
// expressions. Called by CompileProgram; uses the scanner, the keyword
// table, the operand parsers and the value layer.
#include <string_view>

#include "language/compiled_program.h"
#include "language/expression.h"
#include "language/keyword_table.h"
#include "language/parse_pieces.h"
#include "language/scanner.h"
#include "language/value.h"

namespace vdx {
namespace {

// Turns the text of one search statement into linked records hung on a Statement. ParseSearch
// drives the work in a fixed order: optional range, pattern, optional '=' replacement, optional
// display mode. ParsePattern builds each element with its options and captures, and
// ParseClassExpression calls itself for bracketed sub-lists. The functions share one cursor into
// the program text and pass failures up as a Status. kErrNoSearchStatement is a signal rather than
// a message: CompileProgram answers it by trying the piece as a label definition.
Value* NumberConstant(int32_t number) {
  Value* v = FindNumberConstant(number);
  // An empty name makes NewNumber keep the given number; a named value would start at 0.
  if (v == nullptr) v = NewNumber({}, number);
  v->flags |= kValueReferenced;
  return v;
}

// Reads a number operand if one stands here; otherwise puts the cursor
// back and answers null.
Value* OptionalNumberOperand(char*& cursor) {
  const ScanMark mark = MarkAt(cursor);
  Value* v = nullptr;
  if (ParseNumberOperand(cursor, v) == kOk) return v;
  // Any failure counts as no operand, so a malformed one is left for the caller's test for '..' or
  // ')' to reject.
  ReturnTo(cursor, mark);
  return nullptr;
}

// length-bounds -> operand | '(' [operand] ['..' [operand]] ')'
Status ParseLengthBounds(char*& cursor, PatternElement& element) {
  if (PeekSymbol(cursor) != '(') {
    Value* v = nullptr;
    if (Status s = ParseNumberOperand(cursor, v)) return s;
    // A bare operand is an exact length: both bounds share one Value.
    element.min = element.max = v;
    return kOk;
  }
  char* open = cursor;
  ++cursor;
  Value* low = OptionalNumberOperand(cursor);
  // Without '..' the single operand sets both bounds: (4) gives 4 and 4, (2..5) gives 2 and 5,
  // (2..) leaves the maximum null and (..5) the minimum.
  Value* high = low;
  char* before = cursor;
  OperatorCode op = 0;
  if (ScanOperator(cursor, op) == kOk && op == kOpRange) {
    high = OptionalNumberOperand(cursor);
    if (low == nullptr && high == nullptr) {
      cursor = open;
      return kErrSyntax;
    }
  } else {
    cursor = before;
  }
  if (PeekSymbol(cursor) != ')') return kErrSyntax;
  ++cursor;
  element.min = low;
  element.max = high;
  return kOk;
}

// options -> { 'word' | 'cword' | 'case_sensitive' | 'length' bounds }
Status ParseElementOptions(char*& cursor, PatternElement& element) {
  // Needed beside the null tests on the bounds: length () leaves both null, and a second length
  // would otherwise pass.
  bool lengthSeen = false;
  for (;;) {
    PeekSymbol(cursor);
    char* before = cursor;
    char* start = nullptr;
    uint16_t length = 0;
    if (Status s = ScanName(cursor, start, length)) return s;
    if (length == 0) return kOk;
    const char* word = start;
    uint16_t wordLength = length;
    uint16_t code = 0;
    // A display mode ends the option list. It must be tested before the lookup below, whose
    // failure is returned as an error.
    if (FindKeyword(word, wordLength, kDisplayModes, code) == kOk) {
      cursor = before;  // the search statement reads it
      return kOk;
    }
    word = start;
    wordLength = length;
    if (Status s = FindKeyword(word, wordLength, kElementOptions, code)) {
      cursor = before;
      return s;
    }
    if (element.kind == kElementString) {
      if (code == kKeywordLength) {
        cursor = before;
        return kErrInvalidKeyword;
      }
      element.options |= code;
      continue;
    }
    // A class element takes only length, once, and not after '?'.
    if (code != kKeywordLength || lengthSeen || element.min != nullptr ||
        element.max != nullptr) {
      cursor = before;
      return kErrInvalidKeyword;
    }
    lengthSeen = true;
    if (Status s = ParseLengthBounds(cursor, element)) return s;
  }
}

// captures -> { ('>' | '>>') variable }
Status ParseCaptures(char*& cursor, PatternElement& element) {
  // Captures keep their source order: last is the tail, and the first one goes into
  // element.captures.
  Capture* last = nullptr;
  while (PeekSymbol(cursor) == '>') {
    char* at = cursor;
    ++cursor;
    uint16_t mode = kCaptureStore;
    // The second '>' is read without skipping blanks, so only an adjacent pair means append.
    if (*cursor == '>') {
      ++cursor;
      mode = kCaptureAppend;
    }
    PeekSymbol(cursor);
    const ScanMark mark = MarkAt(cursor);
    Value* target = nullptr;
    // The mark lets the same text be tried twice, as a string operand and then as a number; if
    // both fail, the number parser's status is the one returned.
    if (ParseStringOperand(cursor, target) != kOk) {
      ReturnTo(cursor, mark);
      if (Status s = ParseNumberOperand(cursor, target)) return s;
    }
    // Only a variable can receive a match: not a constant, a call or *n.
    if ((mode == kCaptureAppend && !target->IsString()) || !target->IsNamed() ||
        target->IsCall() || target->IsElementRef()) {
      cursor = at;
      return kErrSyntax;
    }
    Capture* capture = NewCapture();
    capture->mode = mode;
    capture->target = target;
    (last ? last->next : element.captures) = capture;
    last = capture;
  }
  return kOk;
}

}  // namespace

Status ParseSearch(char*& cursor, Statement& statement) {
  // ParseRange tests and sets bits in arg, so it must start from a cleared record.
  statement = Statement{};
  statement.kind = kStatementSearch;
  bool ranged = false;
  if (PeekSymbol(cursor) == '<') {
    ranged = true;
    if (Status s = ParseRange(cursor, statement))
      return s == kErrNoSearchStatement ? kErrOperandExpected : s;
  }
  // After a range the piece cannot be a label, so the signal becomes an ordinary error; without
  // one it goes up unchanged for the label attempt.
  if (Status s = ParsePattern(cursor, statement.pattern))
    return s == kErrNoSearchStatement && ranged ? kErrOperandExpected : s;

  if (PeekSymbol(cursor) == '=') {
    ++cursor;
    PeekSymbol(cursor);
    char* start = cursor;
    g_program.replacing = 1;
    Status s = ParseExpression(cursor, statement.replacement);
    // Cleared before the status is tested, so a failed replacement does not leave it set.
    g_program.replacing = 0;
    if (s) return s;
    uint16_t type = 0;
    // The type is dropped here; the check only has to succeed. On failure the cursor returns to
    // the replacement's first byte, where the error excerpt then starts.
    if (Status t = CheckExpression(statement.replacement, &type)) {
      cursor = start;
      return t;
    }
  }

  PeekSymbol(cursor);
  char* before = cursor;
  char* start = nullptr;
  uint16_t length = 0;
  // A missing name, an overlong one or an unknown word does not fail the statement; each falls
  // through to the reset below.
  if (ScanName(cursor, start, length) == kOk && length > 0) {
    const char* word = start;
    uint16_t code = 0;
    if (FindKeyword(word, length, kDisplayModes, code) == kOk) {
      statement.kind |= code;
      return kOk;
    }
  }
  cursor = before;  // the name belongs to the next piece
  return kOk;
}

Status ParseRange(char*& cursor, Statement& statement) {
  while (PeekSymbol(cursor) == '<') {
    // The loop comes round again only to refuse a second range: kRangeLow is set by then.
    if (statement.arg & kRangeLow) return kErrSyntax;
    ++cursor;
    if (PeekSymbol(cursor) == 0) return kErrUnexpectedEnd;
    Value* low = nullptr;
    if (Status s = ParseNumberOperand(cursor, low)) return s;
    statement.arg |= kRangeLow | kRangeHigh;
    // <n> alone means both ends are n, so high starts equal to low.
    statement.low = statement.high = low;
    OperatorCode op = 0;
    Status s = ScanOperator(cursor, op);
    if (s == kOk && op == kOpRange) {
      const ScanMark mark = MarkAt(cursor);
      Value* high = nullptr;
      s = ParseNumberOperand(cursor, high);
      if (s == kErrOperandExpected) {
        ReturnTo(cursor, mark);
        // For <n..> the cleared bit marks the open end. high still points at low, so kRangeHigh
        // must be tested before high is used.
        statement.arg &= static_cast<uint16_t>(~kRangeHigh);
      } else if (s) {
        return s;
      } else {
        statement.high = high;
      }
      s = ScanOperator(cursor, op);
    }
    if (s != kOk || op != kOpGreater) return kErrSyntax;
  }
  return kOk;
}

Status ParsePattern(char*& cursor, PatternElement*& first) {
  first = nullptr;
  PatternElement* last = nullptr;
  char* start = cursor;
  for (;;) {
    const uint8_t c = PeekSymbol(cursor);
    if (c == 0) return kErrSyntax;
    PatternElement element;
    if (c == '*' || c == '?') {
      element.kind = kElementClass;
      // '?' has a length of exactly 1; these preset bounds are what makes ParseElementOptions
      // refuse a length after it.
      if (c == '?') element.min = element.max = NumberConstant(1);
      ++cursor;
      if (PeekSymbol(cursor) == '(') {
        if (Status s = ParseClassExpression(cursor, element.classes)) return s;
      }
    } else {
      element.kind = kElementString;
      // This covers later elements too: when no string operand follows a '+', the cursor returns
      // to the start of the pattern, and without a range the whole piece is retried as a label.
      if (ParseStringOperand(cursor, element.subject) != kOk) {
        cursor = start;
        return kErrNoSearchStatement;
      }
    }
    if (Status s = ParseElementOptions(cursor, element)) return s;
    if (Status s = ParseCaptures(cursor, element)) return s;

    // The element is linked only once its options and captures have parsed, so no half-read
    // element joins the list. The move takes the capture chain along.
    PatternElement* copy = NewPatternElement();
    *copy = std::move(element);
    (last ? last->next : first) = copy;
    last = copy;

    if (PeekSymbol(cursor) != '+') return kOk;
    ++cursor;
  }
}

// Enter with the cursor on '('; on success it ends past the matching ')'. A term's op holds its
// own flags plus the operator joining it to the next term: in (-digits + 'ab') the first term gets
// kClassComplement and kOpPlus, the second neither. The flag bits must therefore stay clear of the
// operator codes.
Status ParseClassExpression(char*& cursor, ClassTerm*& first) {
  first = nullptr;
  // The guard lives for the whole call, sub-lists included; a refused entry stops the recursion as
  // a syntax error.
  const NestingGuard nesting;
  if (!nesting.Entered()) return kErrSyntax;
  ClassTerm* last = nullptr;
  ++cursor;  // past '('
  for (bool leading = true;; leading = false) {
    uint8_t c = PeekSymbol(cursor);
    if (c == 0) return kErrSyntax;
    ClassTerm* term = NewClassTerm();
    (last ? last->next : first) = term;
    last = term;

    // Only the first term may carry a sign. c is read again after it, so -('a' + 'b') sets both
    // kClassComplement and kClassSubList.
    if (leading && c != '(') {
      char* before = cursor;
      OperatorCode sign = 0;
      if (ScanOperator(cursor, sign) == kOk) {
        if (sign == kOpMinus)
          term->op |= kClassComplement;
        else if (sign != kOpPlus)
          return kErrSyntax;
      } else {
        cursor = before;
      }
      c = PeekSymbol(cursor);
    }
    if (c == '(') {
      term->op |= kClassSubList;
      if (Status s = ParseClassExpression(cursor, term->sub)) return s;
    } else if (Status s = ParseStringOperand(cursor, term->operand)) {
      return s;
    }

    if (PeekSymbol(cursor) == ')') {
      ++cursor;
      return kOk;
    }
    OperatorCode op = 0;
    // The scanner takes ++ and -- as single operators, so a doubled sign between terms is refused
    // here.
    if (ScanOperator(cursor, op) != kOk || (op != kOpPlus && op != kOpMinus && op != kOpRange))
      return kErrSyntax;
    term->op |= op;
  }
}

}  // namespace vdx
