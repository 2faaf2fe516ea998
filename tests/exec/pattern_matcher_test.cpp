// Pattern matcher: a table of patterns (compiled by the real compiler) over
// texts with the expected match length and element pieces; the word checks
// at a block's first byte; operand failures; long chains of class elements.
#include "exec/pattern_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/console_capture.h"
#include "language/compiled_program.h"
#include "language/parser.h"
#include "exec/exec_hooks.h"
#include "language/value.h"

namespace vdx {
namespace {

// Compiles a pattern from source, lays a MatchText over a string and compares the length
// MatchElements returns, -1 for no match, with the expected one. The compiled program, the
// variables and what the matcher remembers between starts are global, so the fixture resets the
// first two around each test and TextOf clears the third. Pattern elements come from the compiled
// program and are read before it is reset. A random test also compares the matcher with RefMatch,
// a simple recursive version of the same rule.
class MatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallExecHooks();
    ResetCompiledProgram();
    ResetValues();
  }
  void TearDown() override {
    ResetCompiledProgram();
    ResetValues();
  }

  // Compiles "<source>;" and returns the pattern of its first statement.
  PatternElement* Compile(const std::string& source) {
    std::string program = source + ";";
    EXPECT_EQ(CompileProgram(program.c_str(), program.size()), kOk) << source << console_.Text();
    Statement* s = g_program.first_statement;
    // The kind is masked before comparing, since it can carry other bits. A first statement that
    // is not a search gives nullptr, which callers check.
    if (s == nullptr || (s->kind & kStatementKindMask) != kStatementSearch) return nullptr;
    return s->pattern;
  }

  // A new text: what the matcher learnt from the last one no longer holds.
  static MatchText TextOf(const std::string& text, uint16_t cursor = 0, int32_t position = 0) {
    ForgetAcrossStarts();
    MatchText t;
    // The block is borrowed, not copied: the string must outlive the MatchText and must not be
    // reallocated meanwhile.
    t.block = reinterpret_cast<const uint8_t*>(text.data());
    t.used = static_cast<uint16_t>(text.size());
    t.cursor_offset = cursor;
    t.cursor_position = position;
    return t;
  }

  int16_t Match(const std::string& source, const std::string& text, uint16_t offset = 0) {
    PatternElement* p = Compile(source);
    // -100 is neither a length nor the -1 for no match, so a pattern that did not compile cannot
    // pass as an expected failure.
    if (p == nullptr) return -100;
    MatchText t = TextOf(text, offset);
    // The offset must not exceed the text size, or this difference wraps around. The window is cut
    // to kMaxMatch below.
    uint16_t ahead = static_cast<uint16_t>(text.size() - offset);
    Status error = kOk;
    int16_t r = MatchElements(t, offset, ahead < kMaxMatch ? ahead : kMaxMatch, p, error);
    EXPECT_EQ(error, kOk) << source;
    return r;
  }

  ConsoleCapture console_;
};

struct Case {
  const char* pattern;
  std::string text;
  int expected;                // total length, -1 for no match
  // Left empty, the pieces are not compared.
  std::vector<int> pieces{};   // matchLength of each element, when checked
};

TEST_F(MatcherTest, TableOfPatterns) {
  // In the middle of a chain a class takes the shortest run that lets the rest match: "* + * + 'x'
  // + * + 'y'" on "aaxbbxcy" gives 1, 1, 1, 4, 1, the fourth piece "bbxc" running over an x
  // because no y comes earlier. A range whose first end is higher wraps around, so 'z'..'a' takes
  // z, 0xFF, 0x01 and a, but not b. That text is written as two literals because a following "a"
  // would be read as part of the hex escape.
  const Case cases[] = {
      // A bare class element takes everything, line ends included, up to 1000.
      {"*", "abc\r\ndef", 8},
      {"*", std::string(1500, 'q'), 1000},
      {"*", "", -1},
      // Shortest run in the middle, longest at the end.
      {"* + 'x'", "abxcx", 3, {2, 1}},
      {"'x' + *", "xabcx", 5, {1, 4}},
      {"'x' + *", "x" + std::string(1200, 'y'), 1000},
      {"? + 'b'", "ab", 2, {1, 1}},
      {"? + 'b'", "b", -1},
      {"* length(0..3) + 'b'", "b", 1, {0, 1}},
      {"* length(0..3) + 'b'", "aaaab", -1},
      {"* length(2..4)", "abcdef", 4},
      {"* length(2..4)", "a", -1},
      {"* length(..2) + 'c'", "abc", 3, {2, 1}},
      {"* length(..2) + 'c'", "c", -1},  // the minimum stays 1
      // Case folding is ASCII only.
      {"'abc'", "ABC", 3},
      {"'abc'", "aBc", 3},
      {"'abc' case_sensitive", "aBc", -1},
      {"'\xe4'", "\xc4", -1},
      {"'\xe4'", "\xe4", 1},
      {"'abcd'", "abc", -1},
      {"''", "", 0},
      {"'' + 'a'", "a", 1, {0, 1}},
      // word and cword.
      {"'cat' word", "cats", -1},
      {"'cat' word", "cat.", 3},
      {"'cat' word", "cat_", 3},
      {"'cat' word", "cat1", 3},
      {"'cat' cword", "cat_", -1},
      {"'cat' cword", "cat1", -1},
      {"'cat' cword", "cat-", 3},
      {"'cat' word cword", "cat9", -1},
      // Classes.
      {"*(digits)", "123a", 3},
      {"*(-digits)", "ab1", 2},
      {"*(letters - 'aeiou')", "bcAd", 4},
      {"*(letters - 'aeiou')", "bcad", 2},
      {"*('a'..'c' + digits)", "ab12cd", 5},
      {"*(('a'..'c') + digits)", "c9d", 2},
      {"*('z'..'a')", "z\xff\x01" "a", 4},
      {"*('z'..'a')", "b", -1},
      {"*('a'..'a')", "ab", 1},
      {"*('ax'..'c')", "xab", 3},  // the left operand's other members stay
      {"*(ws)", " \t\r", 2},
      {"*(nl)", "\r\n\r\nx", 4},
      {"'a' + nl", "a\nb", 2},  // the string nl is LF alone
      {"'a' + nl", "a\r\nb", -1},
      {"'a' + '\\n'", "a\nb", 2},
      {"*(specials)", "!_~a", 3},
      {"*(-(letters + digits))", " ,a", 2},
      {"*(digits) + *(letters) + 'x'", "12abx", 5, {2, 2, 1}},
      {"*(digits) + *(letters) + 'x'", "12abx1", 5},
      {"? + ? + ?", "ab", -1},
      // Chains of class elements.
      {"* + * length(3..) + 'x'", "abcdxefghx", 5, {1, 3, 1}},
      {"* + * length(3..) + 'x'", "abx", -1},
      {"*(letters) + * + '1'", "ab 1", 4, {1, 2, 1}},
      {"* + ? + 'x'", "aax", 3, {1, 1, 1}},
      {"* + * + 'x' + * + 'y'", "aaxbbxcy", 8, {1, 1, 1, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    PatternElement* p = Compile(c.pattern);
    ASSERT_NE(p, nullptr);
    MatchText t = TextOf(c.text);
    uint16_t ahead = static_cast<uint16_t>(c.text.size());
    Status error = kOk;
    int16_t r = MatchElements(t, 0, ahead < kMaxMatch ? ahead : kMaxMatch, p, error);
    EXPECT_EQ(error, kOk);
    EXPECT_EQ(r, c.expected) << c.text;
    // Pieces are read only after a match. Each start is the sum of the lengths before it, so 2, 2,
    // 1 begin at 0, 2 and 4.
    if (r >= 0 && !c.pieces.empty()) {
      std::vector<int> pieces;
      uint16_t start = 0;
      for (PatternElement* e = p; e != nullptr; e = e->next) {
        EXPECT_EQ(e->matchStart, start);
        start = static_cast<uint16_t>(start + e->matchLength);
        pieces.push_back(e->matchLength);
      }
      EXPECT_EQ(pieces, c.pieces);
    }
    // SetUp and TearDown run once for the whole table, so each case clears its own program and
    // values.
    ResetCompiledProgram();
    ResetValues();
  }
}

// The offset puts the match inside the block, where the byte before it can be read directly: a
// space allows a word, a letter forbids it, and an underscore forbids a cword.
TEST_F(MatcherTest, WordLooksAtNeighboursInsideTheBlock) {
  EXPECT_EQ(Match("'cat' word", "a cat.", 2), 3);
  EXPECT_EQ(Match("'cat' word", "bobcat", 3), -1);
  EXPECT_EQ(Match("'cat' cword", "_cat", 1), -1);
}

TEST_F(MatcherTest, WordAtTheFirstByteOfABlockSeesThePreviousBlock) {
  PatternElement* p = Compile("'cat' word");
  std::string block = "cat ";
  // Position 5000 places the block in the middle of a larger text. The space after "cat" keeps the
  // right side valid, so only the before byte decides.
  MatchText t = TextOf(block, 0, 5000);
  Status error = kOk;
  t.before = 'b';  // "...bcat": not a word
  EXPECT_EQ(MatchElements(t, 0, 4, p, error), -1);
  t.before = ' ';
  EXPECT_EQ(MatchElements(t, 0, 4, p, error), 3);
  t.before = -1;  // start of the text
  EXPECT_EQ(MatchElements(t, 0, 4, p, error), 3);
}

TEST_F(MatcherTest, AvailableBoundsTheWholeMatch) {
  PatternElement* p = Compile("'ab' + *");
  std::string text = "abcdef";
  MatchText t = TextOf(text);
  Status error = kOk;
  // The block holds six bytes but only four are available: two for 'ab' and two for '*'.
  EXPECT_EQ(MatchElements(t, 0, 4, p, error), 4);
  EXPECT_EQ(MatchElements(t, 0, 2, p, error), -1);  // '*' needs a byte
}

TEST_F(MatcherTest, ChainOfBareClassesFailsWithoutRetryingTails) {
  // Without remembering failed tails this takes about 1000^3 / 6 steps.
  PatternElement* p = Compile("* + * + * + * + 'x'");
  std::string text(1000, 'a');
  MatchText t = TextOf(text);
  Status error = kOk;
  EXPECT_EQ(MatchElements(t, 0, 1000, p, error), -1);
  text[700] = 'x';
  // The text changed under the matcher, so the tails remembered as failing in the first call must
  // be forgotten before trying again.
  t = TextOf(text);
  EXPECT_EQ(MatchElements(t, 0, 1000, p, error), 701);
  std::vector<int> pieces;
  for (PatternElement* e = p; e != nullptr; e = e->next) pieces.push_back(e->matchLength);
  // Earlier elements stay at their minimum and the last class takes up the slack: 1 + 1 + 1 + 697
  // reaches the x at index 700, for a total of 701.
  EXPECT_EQ(pieces, (std::vector<int>{1, 1, 1, 697, 1}));
}

// The matching rule written plainly (every count tried, nothing
// remembered), to check the matcher's shortcuts against.
struct RefElement {
  bool is_class;
  std::string text;   // string element
  std::string set;    // class members; empty: any byte
  int min, max;       // class lengths
};

// Returns the length matched from element i onward, or -1. It compares bytes exactly, without case
// folding, which is enough because the random patterns and texts use only lower-case letters and
// digits.
int RefMatch(const std::vector<RefElement>& p, size_t i, const std::string& t, int at,
             int available) {
  const RefElement& e = p[i];
  const bool last = i + 1 == p.size();
  if (!e.is_class) {
    int n = static_cast<int>(e.text.size());
    if (n > available || t.compare(static_cast<size_t>(at), e.text.size(), e.text) != 0) return -1;
    if (last) return n;
    int r = RefMatch(p, i + 1, t, at + n, available - n);
    return r < 0 ? -1 : n + r;
  }
  if (e.min > available) return -1;
  int maximum = std::min(e.max, available);
  int count = 0;
  for (;;) {
    // Trying the tail at each count from the minimum upward makes the first success the shortest
    // run. The last element has no tail and goes on to its longest run.
    if (count >= e.min && !last) {
      int r = RefMatch(p, i + 1, t, at + count, available - count);
      if (r >= 0) return count + r;
    }
    // Tested before the byte is read: maximum does not exceed available, so the index stays inside
    // the text.
    if (count >= maximum) break;
    if (!e.set.empty() && e.set.find(t[static_cast<size_t>(at + count)]) == std::string::npos) break;
    ++count;
  }
  // An element that is not last gets here only after its tail failed at every permitted count, so
  // it fails whatever its own count is.
  return count < e.min || !last ? -1 : count;
}

TEST_F(MatcherTest, AgreesWithThePlainRuleOnRandomChains) {
  struct Piece {
    const char* source;
    RefElement ref;
  };
  const Piece pieces[] = {
      {"*", {true, "", "", 1, 1000}},
      {"?", {true, "", "", 1, 1}},
      {"*(digits)", {true, "", "0123456789", 1, 1000}},
      {"* length(0..2)", {true, "", "", 0, 2}},
      {"* length(2..)", {true, "", "", 2, 1000}},
      {"*('ab') length(0..)", {true, "", "ab", 0, 1000}},
      {"'a'", {false, "a", "", 0, 0}},
      {"'ab'", {false, "ab", "", 0, 0}},
      {"'x' case_sensitive", {false, "x", "", 0, 0}},
      {"''", {false, "", "", 0, 0}},
  };
  // The fixed seed and plain remainders give the same patterns and texts on every run, so a
  // failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string source;
    std::vector<RefElement> ref;
    size_t length = 1 + random() % 4;
    for (size_t i = 0; i < length; ++i) {
      const Piece& piece = pieces[random() % std::size(pieces)];
      source += (i ? " + " : "") + std::string(piece.source);
      ref.push_back(piece.ref);
    }
    PatternElement* p = Compile(source);
    ASSERT_NE(p, nullptr) << source;
    for (int k = 0; k < 10; ++k) {
      std::string text;
      size_t size = random() % 14;
      // Four letters are enough to separate the pieces: 1 is the only digit, a and b form the set,
      // and x is outside both. Sizes run from 0 to 13, so empty texts occur as well.
      for (size_t i = 0; i < size; ++i) text.push_back("ab1x"[random() % 4]);
      MatchText t = TextOf(text);
      Status error = kOk;
      int expected = RefMatch(ref, 0, text, 0, static_cast<int>(text.size()));
      EXPECT_EQ(MatchElements(t, 0, static_cast<uint16_t>(text.size()), p, error), expected)
          << source << " on " << text;
    }
    ResetCompiledProgram();
    ResetValues();
  }
}

// A failed operand also returns -1, so only the error status tells it from a plain mismatch. The
// Match helper expects kOk and cannot be used here.
TEST_F(MatcherTest, OperandFailureIsReported) {
  PatternElement* p = Compile("$expand('a', 1001, ' ')");
  std::string text = "abc";
  MatchText t = TextOf(text);
  Status error = kOk;
  EXPECT_EQ(MatchElements(t, 0, 3, p, error), -1);
  EXPECT_EQ(error, kErrStringTooLong);
}

TEST_F(MatcherTest, LengthOperandFailureIsReported) {
  // Compile expects kOk, so the oversized string must fail when the length is evaluated during
  // matching, not earlier.
  PatternElement* p = Compile("* length(#len('a' * 1001))");
  std::string text = "abc";
  MatchText t = TextOf(text);
  Status error = kOk;
  EXPECT_EQ(MatchElements(t, 0, 3, p, error), -1);
  EXPECT_EQ(error, kErrStringTooLong);
}

TEST_F(MatcherTest, StringOperandIsReadAtEveryAttempt) {
  PatternElement* p = Compile("$s");
  // Looked up after Compile, since the variable enters the table through the program that names
  // it.
  Value* s = FindStringVariable("$s");
  ASSERT_NE(s, nullptr);
  std::string text = "hello";
  MatchText t = TextOf(text);
  Status error = kOk;
  ASSERT_EQ(SetString(*s, "he"), kOk);
  EXPECT_EQ(MatchElements(t, 0, 5, p, error), 2);
  // The same MatchText is used again without forgetting anything, so a remembered operand value
  // would still give 2 here instead of 5.
  ASSERT_EQ(SetString(*s, "hello"), kOk);
  EXPECT_EQ(MatchElements(t, 0, 5, p, error), 5);
}

}  // namespace
}  // namespace vdx
