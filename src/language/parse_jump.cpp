// Jump statements: the optional condition, label targets with the special
// targets stop, begin and end, and position moves and switches in angle
// brackets. Called by CompileProgram; uses the scanner, the keyword table,
// the operand parsers and the label list.
#include "language/compiled_program.h"
#include "language/keyword_table.h"
#include "language/parse_pieces.h"
#include "language/scanner.h"
#include "language/value.h"

namespace vdx {
namespace {

// position -> { unit | '+' | '-' | operand } '>' | ('--' | '++') '>'
// (after '<'; each kind of token at most once)
Status ParsePosition(char*& cursor, Statement& statement) {
  // Zero in unit or direction means not given yet, which is how a repeated token is detected.
  uint16_t unit = 0;
  uint16_t direction = 0;
  bool textEnd = false;  // <--> or <++>
  int tokens = 0;
  Value* operand = nullptr;
  for (;;) {
    const uint8_t c = PeekSymbol(cursor);
    if (c == 0) return kErrUnexpectedEnd;
    if (c == '>') break;
    if (textEnd) return kErrSyntax;  // '--' and '++' stand alone

    char* before = cursor;
    char* start = nullptr;
    uint16_t length = 0;
    if (Status s = ScanName(cursor, start, length)) return s;
    if (length > 0) {
      const char* word = start;
      uint16_t code = 0;
      // Any abbreviation of a unit is taken as the unit, so "w" is window. A word that fits none
      // may still be an operand such as a class word.
      if (FindKeyword(word, length, kPositionUnits, code) == kOk) {
        if (unit != 0) return kErrSyntax;
        unit = code;
        ++tokens;
        continue;
      }
      cursor = before;  // not a unit: read it as an operand
    }

    OperatorCode op = 0;
    // The sign is taken before the operand is parsed, so "-5" becomes a backward direction and the
    // operand 5 rather than a negative number.
    if (ScanOperator(cursor, op) == kOk) {
      if (op == kOpPlus || op == kOpMinus) {
        if (direction != 0) return kErrSyntax;
        direction = op == kOpPlus ? kRelativeForward : kRelativeBackward;
      } else if ((op == kOpDecrement || op == kOpIncrement) && tokens == 0) {
        unit = op == kOpDecrement ? kUnitTextStart : kUnitTextEnd;
        textEnd = true;
      } else {
        return kErrSyntax;
      }
      ++tokens;
      continue;
    }
    cursor = before;

    if (operand != nullptr) return kErrSyntax;
    const ScanMark mark = MarkAt(cursor);
    // A number is tried first and a string after any failure, so the status returned is that of
    // the string attempt. The mark also puts back the line counter, which a cursor alone would
    // not.
    if (ParseNumberOperand(cursor, operand) != kOk) {
      ReturnTo(cursor, mark);
      operand = nullptr;
      if (Status s = ParseStringOperand(cursor, operand)) return s;
    }
    ++tokens;
  }

  if (unit == 0) unit = kUnitBytes;
  uint16_t kind = 0;
  // This case is tested first because the text ends carry no operand, which the next branch would
  // reject.
  if (textEnd) {
    kind = kJumpPosition;
  } else if (operand == nullptr) {
    return kErrSyntax;
  } else if (unit == kUnitVariable) {
    // Switching to a variable needs a string and switching to a window a number; neither accepts a
    // sign.
    if (!operand->IsString() || direction != 0) return kErrSyntax;
    kind = kJumpSwitch;
  } else if (unit == kUnitWindow) {
    if (!operand->IsNumber() || direction != 0) return kErrSyntax;
    kind = kJumpSwitch;
  } else {
    if (!operand->IsNumber()) return kErrSyntax;
    kind = kJumpPosition;
  }
  ++cursor;  // past '>'
  // The statement is filled only after every check has passed. The kind is or-ed in to keep the
  // condition bits ParseJump has set. "<+5 lines>" gives unit 3 combined with kRelativeForward in
  // arg, and 5 as operand.
  statement.kind |= kind;
  statement.arg = static_cast<uint16_t>(unit | direction);
  statement.operand = operand;
  return kOk;
}

}  // namespace

// Expects the cursor on ':'. The statement is reset first, then collects the optional condition
// and either a position or a label in the same kind word.
Status ParseJump(char*& cursor, Statement& statement) {
  statement = Statement{};
  statement.kind = kStatementJump;
  char* colon = cursor;
  ++cursor;
  if (PeekSymbol(cursor) == 0) return kErrUnexpectedEnd;

  char* before = cursor;
  char* start = nullptr;
  uint16_t length = 0;
  if (Status s = ScanName(cursor, start, length)) return s;
  if (length > 0) {
    const char* word = start;
    uint16_t wordLength = length;
    uint16_t code = 0;
    // Abbreviations count here too, so "t" reads as true. Any other word is put back and read
    // again below as the target.
    if (FindKeyword(word, wordLength, kConditions, code) == kOk)
      statement.kind |= code;
    else
      cursor = before;
  }

  const uint8_t c = PeekSymbol(cursor);
  if (c == 0) return kErrUnexpectedEnd;
  if (c == '<') {
    ++cursor;
    Status s = ParsePosition(cursor, statement);
    // A malformed position is reported from the colon, as a fault of the whole jump; other
    // failures leave the cursor where ParsePosition stopped.
    if (s == kErrSyntax) cursor = colon;
    return s;
  }

  if (Status s = ScanName(cursor, start, length)) return s;
  if (length == 0) return kErrOperandExpected;
  const char* name = start;
  uint16_t nameLength = length;
  uint16_t code = 0;
  // A match replaces the name by the full keyword, so "e" and "end" ask LabelFor for the same
  // label. An ordinary name goes on as written, with code 0.
  if (FindKeyword(name, nameLength, kJumpTargets, code) != kOk) {
    name = start;
    nameLength = length;
    code = 0;
  }
  Label* label = LabelFor(name, nameLength);
  label->special = code;
  statement.arg = code;
  statement.kind |= kJumpLabel;
  statement.label = label;
  return kOk;
}

}  // namespace vdx
