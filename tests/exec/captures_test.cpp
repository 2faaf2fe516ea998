// Captures: store into string and number variables (the number is the
// element's start in the whole text), append, and the refused append that
// would exceed the string limit.
#include "exec/captures.h"

#include <gtest/gtest.h>

#include <string>

#include "support/console_capture.h"
#include "language/compiled_program.h"
#include "language/parser.h"
#include "exec/exec_hooks.h"
#include "language/value.h"

namespace vdx {
namespace {

// Runs the matcher and the capture step on hand-made text, without windows or files.
// MatchAndCapture compiles a pattern, matches it and only then assigns the captures; StringOf and
// NumberOf read the variables the compiled program created. The program has to stay in place until
// they have been read, so each test compiles once.
class CapturesTest : public ::testing::Test {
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

  // Compiles the pattern, matches it at `offset` of `text` (the cursor being
  // at that offset and at `position` in the whole text), assigns captures.
  void MatchAndCapture(const std::string& pattern, const std::string& text, uint16_t offset,
                       int32_t position) {
    std::string program = pattern + ";";
    ASSERT_EQ(CompileProgram(program.c_str(), program.size()), kOk) << console_.Text();
    PatternElement* p = g_program.first_statement->pattern;
    MatchText t;
    // The block points into the caller's string, which must outlive both the match and the
    // assignment, since captures take their bytes from it.
    t.block = reinterpret_cast<const uint8_t*>(text.data());
    t.used = static_cast<uint16_t>(text.size());
    t.cursor_offset = offset;
    t.cursor_position = position;
    Status error = kOk;
    // A match returns its length in bytes, so 0 is a valid empty match and only a negative value
    // means none. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_GE(MatchElements(t, offset, static_cast<uint16_t>(text.size() - offset), p, error), 0);
    EXPECT_EQ(AssignCaptures(t, p), kOk);
  }

  std::string StringOf(const char* name) {
    Value* v = FindStringVariable(name);
    std::string_view s;
    EXPECT_TRUE(v != nullptr && GetString(*v, &s) == kOk) << name;
    // Copies the bytes, so the caller does not depend on a view of the variable's storage.
    return std::string(s);
  }
  int32_t NumberOf(const char* name) {
    Value* v = FindNumberVariable(name);
    int32_t n = 0;
    EXPECT_TRUE(v != nullptr && GetNumber(*v, &n) == kOk) << name;
    return n;
  }

  ConsoleCapture console_;
};

// Positions are moved from the block to the whole text: '<' lies at the cursor, offset 2, and
// gives 1000; the letters begin at offset 3 and give 1000 + (3 - 2) = 1001.
TEST_F(CapturesTest, StoreBytesAndPositions) {
  MatchAndCapture("'<' > #open_at + *(letters) > $tag > #name_at + '>'", "xx<abc>yy", 2, 1000);
  EXPECT_EQ(StringOf("$tag"), "abc");
  EXPECT_EQ(NumberOf("#open_at"), 1000);
  EXPECT_EQ(NumberOf("#name_at"), 1001);
}

// Each capture on an element receives the same bytes. The append takes 12 and later 345, and the
// comma between them has no capture, so it is missing from $all.
TEST_F(CapturesTest, SeveralCapturesOnOneElementAndAppend) {
  MatchAndCapture("*(digits) > $a > $b >> $all + ',' + *(digits) >> $all", "12,345", 0, 0);
  EXPECT_EQ(StringOf("$a"), "12");
  EXPECT_EQ(StringOf("$b"), "12");
  EXPECT_EQ(StringOf("$all"), "12345");
}

// 999 + 2 = 1001 bytes would pass the limit of 1000. The append is refused as a whole, not cut to
// the one byte that would fit, and AssignCaptures still reports success. The steps are written out
// because $s must be filled between compiling and matching.
TEST_F(CapturesTest, AppendBeyondTheLimitLeavesTheVariable) {
  std::string program = "'ab' >> $s;";
  ASSERT_EQ(CompileProgram(program.c_str(), program.size()), kOk);
  Value* s = FindStringVariable("$s");
  ASSERT_NE(s, nullptr);
  const std::string full(999, 'q');
  ASSERT_EQ(SetString(*s, full), kOk);
  std::string text = "ab";
  MatchText t;
  t.block = reinterpret_cast<const uint8_t*>(text.data());
  t.used = 2;
  Status error = kOk;
  PatternElement* p = g_program.first_statement->pattern;
  ASSERT_EQ(MatchElements(t, 0, 2, p, error), 2);
  EXPECT_EQ(AssignCaptures(t, p), kOk);
  std::string_view now;
  ASSERT_EQ(GetString(*s, &now), kOk);
  EXPECT_EQ(now, full);
}

}  // namespace
}  // namespace vdx
