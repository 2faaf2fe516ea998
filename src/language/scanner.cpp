// The scanner: white space and comments, names, number constants, string
// literals (with escapes and the x'..' form) and operator symbols. Called by
// the parser; counts line feeds in g_program.line. Uses the character kind
// helpers; builds literal bytes in std::string.
#include "language/scanner.h"

#include "language/character_kind.h"
#include "language/compiled_program.h"

namespace vdx {
namespace {

// Reads the lexical pieces of the program text for the parser. The cursor walks NUL-terminated
// text, and the zero byte is the end mark that the loops and look-aheads must not pass. PeekSymbol
// skips blanks and comments ahead of operators, decimal digits and error recovery, while names and
// literals are read from the cursor as it stands. Line feeds skipped this way are counted in
// g_program.line, so code that moves the cursor back over them must restore the line as well.
inline uint8_t At(const char* p) { return static_cast<uint8_t>(*p); }

// Counting goes through uint16_t: after 32767 the signed field turns to -32768, which
// CompileProgram casts back to 32768.
void CountLine() { g_program.line = static_cast<int16_t>(static_cast<uint16_t>(g_program.line) + 1); }

}  // namespace

uint8_t SkipWhite(char*& cursor) {
  // The lower bound keeps the terminating zero from being skipped as a blank.
  while (At(cursor) >= 1 && At(cursor) <= 32) {
    if (*cursor == '\n') CountLine();
    ++cursor;
  }
  return At(cursor);
}

uint8_t PeekSymbol(char*& cursor) {
  for (;;) {
    const uint8_t c = SkipWhite(cursor);
    // c is '/' when cursor[1] is read, so that byte is at worst the terminating zero.
    if (c != '/' || cursor[1] != '/') return c;
    while (*cursor != '\0' && *cursor != '\n') ++cursor;
    // A comment that runs to the end of the text has no line feed to consume; the next SkipWhite
    // then returns 0.
    if (*cursor == '\n') {
      CountLine();
      ++cursor;
    }
  }
}

void SkipToStatementEnd(char*& cursor) {
  for (;;) {
    const uint8_t c = PeekSymbol(cursor);
    if (c == 0) return;
    if (c == ';') {
      ++cursor;
      return;
    }
    // A ';' inside a literal must not end the statement, so a literal that scans is passed over
    // whole. After a failure the cursor is still on the quote, and falling through steps past it
    // so that the loop moves on.
    if (c == '\'') {
      std::string discarded;
      if (ScanQuoted(cursor, discarded) == kOk) continue;
    }
    ++cursor;
  }
}

Status ScanName(char*& cursor, char*& start, uint16_t& length) {
  size_t count = 0;
  while (IsNameCharacter(At(cursor + count))) ++count;
  // The limit is checked before anything is written, so a 31-character name leaves the cursor and
  // both outputs as they were.
  if (count > kMaxNameLength) return kErrInvalidName;
  start = cursor;
  length = static_cast<uint16_t>(count);
  cursor += count;
  return kOk;
}

Status ScanNumber(char*& cursor, int32_t& value) {
  value = 0;
  if (*cursor == '\0') return kOk;
  char* p = cursor;
  uint32_t result = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    int digits = 0;
    while (IsHexDigit(At(p))) {
      // Eight hex digits fill 32 bits, so 0xFFFFFFFF becomes -1. Leading zeros count towards the
      // eight.
      if (++digits > 8) {
        cursor = p;
        return kErrConstantTooLarge;
      }
      result = (result << 4) | HexValue(At(p));
      ++p;
    }
    cursor = p;
    value = static_cast<int32_t>(result);
    return kOk;
  }
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  // Blanks and comments may stand before and between the digits; those
  // after the last digit stay consumed, as with any peek.
  const int16_t line = g_program.line;
  int digits = 0;
  for (;;) {
    const uint8_t c = PeekSymbol(p);
    if (!IsDecimalDigit(c)) break;
    // Nine digits reach at most 999999999, which fits int32_t with either sign. Leading zeros
    // count, so a tenth digit is refused whatever the value.
    if (++digits > 9) {
      cursor = p;
      return kErrConstantTooLarge;
    }
    result = result * 10 + (c - '0');
    ++p;
  }
  // PeekSymbol may have counted line feeds while moving p, but the cursor stays put here, so the
  // count is taken back.
  if (digits == 0) {
    g_program.line = line;
    return kErrOperandExpected;
  }
  cursor = p;
  value = static_cast<int32_t>(negative ? 0u - result : result);
  return kOk;
}

Status ScanQuoted(char*& cursor, std::string& bytes) {
  char* p = cursor + 1;
  // Bytes are gathered locally so that a failure leaves the caller's string and cursor untouched.
  std::string result;
  Status status = kOk;
  for (;;) {
    const uint8_t c = At(p);
    if (c == 0) return kErrUnexpectedEnd;
    ++p;
    if (c == '\'') break;
    if (c != '\\') {
      result.push_back(static_cast<char>(c));
      continue;
    }
    const uint8_t e = At(p);
    if (e == 0) return kErrUnexpectedEnd;
    ++p;
    // Setting bit 0x20 folds N, T and X to lower case. The default case pushes e itself, so an
    // escaped quote or backslash comes out unchanged.
    switch (e | 0x20) {
      case 'n':
        result.push_back('\n');  // a line ends with LF alone on this host
        break;
      case 't':
        result.push_back('\t');
        break;
      case 'x': {
        // A bad digit is reported only after the closing quote is found,
        // so recovery skips the whole literal.
        uint8_t hi = At(p);
        // Each byte is tested for the terminating zero before p steps over it.
        if (hi == 0) return kErrUnexpectedEnd;
        ++p;
        uint8_t lo = At(p);
        if (lo == 0) return kErrUnexpectedEnd;
        ++p;
        if (IsHexDigit(hi) && IsHexDigit(lo))
          result.push_back(static_cast<char>((HexValue(hi) << 4) | HexValue(lo)));
        else
          status = kErrSyntax;
        break;
      }
      default:
        result.push_back(static_cast<char>(e));
        break;
    }
  }
  if (status != kOk) return status;
  bytes = std::move(result);
  cursor = p;
  return kOk;
}

Status ScanHexQuoted(char*& cursor, std::string& bytes) {
  char* p = cursor + 1;
  std::string result;
  for (;;) {
    uint8_t hi = At(p);
    if (hi == 0) return kErrUnexpectedEnd;
    if (hi == '\'') break;
    if (!IsHexDigit(hi)) return kErrSyntax;
    // With an odd number of digits, as in x'414', the closing quote lands in lo and fails the
    // digit test.
    uint8_t lo = At(p + 1);
    if (lo == 0) return kErrUnexpectedEnd;
    if (!IsHexDigit(lo)) return kErrSyntax;
    result.push_back(static_cast<char>((HexValue(hi) << 4) | HexValue(lo)));
    p += 2;
  }
  bytes = std::move(result);
  cursor = p + 1;
  return kOk;
}

Status ScanOperator(char*& cursor, OperatorCode& code) {
  code = 0;
  const uint8_t c = PeekSymbol(cursor);
  // At the end of the text the byte after the terminating zero is not read.
  const uint8_t n = c == 0 ? 0 : At(cursor + 1);
  // The two-byte form when the next byte is `second`, else the one-byte one.
  int size = 1;
  // pair also records the size that the cursor step below uses: && sets it to 2, while & before
  // another byte leaves it at 1.
  auto pair = [&](uint8_t second, OperatorCode two, OperatorCode one) {
    if (n != second) return one;
    size = 2;
    return two;
  };
  OperatorCode op = 0;
  switch (c) {
    case '+': op = pair('+', kOpIncrement, kOpPlus); break;
    case '-': op = pair('-', kOpDecrement, kOpMinus); break;
    case '*': op = kOpMultiply; break;
    // Two slashes do not arrive here; PeekSymbol has already skipped them as a comment.
    case '/': op = kOpDivide; break;
    case '%': op = kOpRemainder; break;
    case '~': op = kOpComplement; break;
    case '&': op = pair('&', kOpAnd, kOpBitAnd); break;
    case '|': op = pair('|', kOpOr, kOpBitOr); break;
    case '^': op = kOpBitXor; break;
    case '=': op = pair('=', kOpEqual, kOpAssign); break;
    // A lone '!' or '.' is no operator: the 0 ends as kNoOperator with the cursor on that byte.
    case '!': op = pair('=', kOpNotEqual, 0); break;
    case '.': op = pair('.', kOpRange, 0); break;
    // pair tests a single second byte, so n decides which pair to try: <= first, then <<, else <.
    case '<': op = n == '=' ? pair('=', kOpLessEqual, 0) : pair('<', kOpShiftLeft, kOpLess); break;
    case '>':
      op = n == '=' ? pair('=', kOpGreaterEqual, 0) : pair('>', kOpShiftRight, kOpGreater);
      break;
    default: break;
  }
  if (op == 0) return kNoOperator;
  cursor += size;
  code = op;
  return kOk;
}

}  // namespace vdx
