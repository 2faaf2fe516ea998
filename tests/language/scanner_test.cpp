// The scanner: white space, comments and the line counter, names, number
// constants, string and hexadecimal literals, operators and error recovery.
#include "language/scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "language/compiled_program.h"
#include "language/operator_code.h"

namespace vdx {
namespace {

// Runs the scanner over short texts and checks the status or symbol returned, the value delivered
// and where the cursor stopped. A test stores its text with Load, passes the returned pointer to a
// scan function that moves it, and turns it back into a position with Offset. The line counter
// lives in the global compiled program, which is reset before and after each test. Within one test
// the counter runs on from one Load to the next, because Load replaces only the text.
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCompiledProgram(); }
  void TearDown() override { ResetCompiledProgram(); }
  // The text under test; cursor starts at its first byte.
  char* Load(const std::string& text) {
    // The copy keeps the bytes alive after the caller's string is gone. The next Load may move or
    // overwrite them, so a cursor is good only until then, and Offset measures against the latest
    // text.
    text_ = text;
    return text_.data();
  }
  size_t Offset(const char* cursor) const { return static_cast<size_t>(cursor - text_.data()); }
  std::string text_;
};

TEST_F(ScannerTest, PeekSymbolSkipsBlanksAndCommentsCountingLines) {
  // Two line feeds take the counter from 1 to 3; the carriage return and the \x1a byte are skipped
  // as blanks without counting.
  char* c = Load(" \t\r\n// note\n\x1a  x");
  EXPECT_EQ(PeekSymbol(c), 'x');
  EXPECT_EQ(Offset(c), text_.size() - 1);
  EXPECT_EQ(g_program.line, 3);

  c = Load("a // to the end");
  ++c;
  EXPECT_EQ(PeekSymbol(c), 0);  // a comment without line feed ends the text
  EXPECT_EQ(*c, '\0');

  c = Load("/ 2");
  EXPECT_EQ(PeekSymbol(c), '/');  // a lone slash is division
  EXPECT_EQ(Offset(c), 0u);

  c = Load(" // x\n y");
  EXPECT_EQ(SkipWhite(c), '/');  // SkipWhite leaves comments
}

TEST_F(ScannerTest, NamesUpToThirtyCharacters) {
  char* start = nullptr;
  uint16_t length = 99;
  char* c = Load("ab_9+");
  ASSERT_EQ(ScanName(c, start, length), kOk);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(*c, '+');

  // Status kOk with length 0 means that no name starts here, so the status alone does not tell
  // whether one was found.
  c = Load(" x");
  ASSERT_EQ(ScanName(c, start, length), kOk);  // no white space skipped
  EXPECT_EQ(length, 0);

  const std::string thirty(30, 'n');
  c = Load(thirty + ";");
  ASSERT_EQ(ScanName(c, start, length), kOk);
  EXPECT_EQ(length, 30);

  // The 31st character makes the whole name fail; it is not cut to thirty, and the cursor stays at
  // the start.
  c = Load(thirty + "n;");
  EXPECT_EQ(ScanName(c, start, length), kErrInvalidName);
  EXPECT_EQ(Offset(c), 0u);
}

TEST_F(ScannerTest, NumberConstants) {
  struct Case {
    const char* text;
    Status status;
    int32_t value;
    size_t end;  // cursor offset afterwards
  };
  // Blanks and comments may stand between decimal digits, so "1 2" is 12. A constant that is too
  // large leaves the cursor at the first digit that no longer fits: offset 9 after nine decimal
  // digits, offset 10 after 0x and eight hexadecimal ones. Eight hexadecimal digits fill all 32
  // bits, which makes 0xFFFFFFFF read as -1.
  const Case cases[] = {
      {"42;", kOk, 42, 2},
      {"- 5)", kOk, -5, 3},
      {"+7", kOk, 7, 2},
      {"1 2", kOk, 12, 3},
      {"1 000", kOk, 1000, 5},
      {"1// c\n2", kOk, 12, 7},
      {"999999999", kOk, 999999999, 9},
      {"1234567890", kErrConstantTooLarge, 0, 9},
      {"0x", kOk, 0, 2},
      {"0x1F+", kOk, 31, 4},
      {"0X00000100", kOk, 256, 10},
      {"0xFFFFFFFF", kOk, -1, 10},
      {"0x7fffffff", kOk, 0x7FFFFFFF, 10},
      {"0x123456789", kErrConstantTooLarge, 0, 10},
      {"0x1 2", kOk, 1, 3},  // no blanks inside hexadecimal digits
      {"-x", kErrOperandExpected, 0, 0},
      {"abc", kErrOperandExpected, 0, 0},
      {"", kOk, 0, 0},
  };
  for (const Case& k : cases) {
    char* c = Load(k.text);
    // No row expects 12345, so the rows for "0x" and the empty text prove that 0 is really
    // written.
    int32_t value = 12345;
    EXPECT_EQ(ScanNumber(c, value), k.status) << k.text;
    if (k.status == kOk) {
      EXPECT_EQ(value, k.value) << k.text;
    }
    EXPECT_EQ(Offset(c), k.end) << k.text;
  }
}

TEST_F(ScannerTest, QuotedLiteralsAndEscapes) {
  struct Case {
    const char* text;
    Status status;
    std::string bytes;
  };
  // An unknown escape stands for its own character, so \q gives q. A missing closing quote
  // outranks a bad hexadecimal digit: the \xg1 row is a syntax error with the quote and an
  // unexpected end without it.
  const Case cases[] = {
      {"'it\\'s'", kOk, "it's"},
      {"'a\\nb'", kOk, "a\nb"},  // a line end is LF alone
      {"'a\\Nb\\T'", kOk, "a\nb\t"},
      {"'\\x0d\\n'", kOk, "\r\n"},
      {"'\\q\\\\'", kOk, "q\\"},
      {"'\\x41\\X4a'", kOk, "AJ"},
      {"''", kOk, ""},
      {"'two\nlines'", kOk, "two\nlines"},
      {"'abc", kErrUnexpectedEnd, ""},
      {"'abc\\", kErrUnexpectedEnd, ""},
      {"'\\x4", kErrUnexpectedEnd, ""},
      {"'\\xg1'", kErrSyntax, ""},
      {"'\\xg1", kErrUnexpectedEnd, ""},
  };
  for (const Case& k : cases) {
    // The added semicolon shows that the cursor stops just behind the closing quote; in an
    // unterminated row it is merely one more byte of the literal.
    char* c = Load(std::string(k.text) + ";");
    std::string bytes = "old";
    EXPECT_EQ(ScanQuoted(c, bytes), k.status) << k.text;
    if (k.status == kOk) {
      EXPECT_EQ(bytes, k.bytes) << k.text;
      EXPECT_EQ(*c, ';') << k.text;
    } else {
      EXPECT_EQ(Offset(c), 0u) << k.text;
      EXPECT_EQ(bytes, "old") << k.text;
    }
  }
  char* c = Load("'a\nb'");
  std::string bytes;
  ASSERT_EQ(ScanQuoted(c, bytes), kOk);
  EXPECT_EQ(g_program.line, 1);  // line feeds in literals are not counted
}

TEST_F(ScannerTest, HexQuotedLiterals) {
  struct Case {
    const char* text;
    Status status;
    std::string bytes;
  };
  // Digits are taken in pairs of either case, so an odd count such as 414 is a syntax error, as is
  // a blank between pairs.
  const Case cases[] = {
      {"'414243'", kOk, "ABC"},
      {"'0d0A'", kOk, "\r\n"},
      {"''", kOk, ""},
      {"'41 42'", kErrSyntax, ""},
      {"'414'", kErrSyntax, ""},
      {"'4g'", kErrSyntax, ""},
      {"'41", kErrUnexpectedEnd, ""},
  };
  for (const Case& k : cases) {
    char* c = Load(k.text);
    std::string bytes;
    EXPECT_EQ(ScanHexQuoted(c, bytes), k.status) << k.text;
    if (k.status == kOk) {
      EXPECT_EQ(bytes, k.bytes) << k.text;
      EXPECT_EQ(*c, '\0') << k.text;
    }
  }
}

TEST_F(ScannerTest, Operators) {
  struct Case {
    const char* text;
    OperatorCode code;
    size_t end;
  };
  // The longer operator wins where two fit, so "<=" is not read as "<". "=>" and "<>" are no
  // operators, so only their first character is taken and the cursor ends at 1.
  const Case cases[] = {
      {"..", kOpRange, 2},     {"*", kOpMultiply, 1},   {"/", kOpDivide, 1},
      {"%", kOpRemainder, 1},  {"+", kOpPlus, 1},       {"-", kOpMinus, 1},
      {"<<", kOpShiftLeft, 2}, {">>", kOpShiftRight, 2}, {"&", kOpBitAnd, 1},
      {"^", kOpBitXor, 1},     {"|", kOpBitOr, 1},      {"<", kOpLess, 1},
      {"==", kOpEqual, 2},     {"<=", kOpLessEqual, 2}, {">", kOpGreater, 1},
      {"!=", kOpNotEqual, 2},  {">=", kOpGreaterEqual, 2}, {"=", kOpAssign, 1},
      {"&&", kOpAnd, 2},       {"||", kOpOr, 2},        {"~", kOpComplement, 1},
      {"--", kOpDecrement, 2}, {"++", kOpIncrement, 2}, {" // c\n +", kOpPlus, 8},
      {"=>", kOpAssign, 1},    {"<>", kOpLess, 1},
  };
  for (const Case& k : cases) {
    char* c = Load(k.text);
    OperatorCode code = 0;
    EXPECT_EQ(ScanOperator(c, code), kOk) << k.text;
    EXPECT_EQ(code, k.code) << k.text;
    EXPECT_EQ(Offset(c), k.end) << k.text;
  }
  for (const char* none : {".", "!", "", "  x", "'"}) {
    char* c = Load(none);
    // Starting from 1 shows that code is set to 0 when no operator is found.
    OperatorCode code = 1;
    EXPECT_EQ(ScanOperator(c, code), kNoOperator) << none;
    EXPECT_EQ(code, 0) << none;
  }
  char* c = Load("  x");
  OperatorCode code = 0;
  (void)ScanOperator(c, code);
  EXPECT_EQ(Offset(c), 2u);  // the skipped blanks stay consumed
}

TEST_F(ScannerTest, RecoverySkipsLiteralsToTheStatementEnd) {
  // The semicolon inside the literal does not count; the cursor stops just behind the one after
  // "syntax".
  char* c = Load("'a;b' syntax; next");
  SkipToStatementEnd(c);
  EXPECT_EQ(std::string(c), " next");

  c = Load("'unterminated; more; tail");
  SkipToStatementEnd(c);  // a broken literal is skipped one byte at a time
  EXPECT_EQ(std::string(c), " more; tail");

  // The comment hides its semicolon, so the skip runs to the end of the text and still counts the
  // line feed, from 1 to 2.
  c = Load("no end // ; in a comment\n");
  SkipToStatementEnd(c);
  EXPECT_EQ(*c, '\0');
  EXPECT_EQ(g_program.line, 2);
}

}  // namespace
}  // namespace vdx
