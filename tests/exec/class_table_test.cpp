// Class tables: the members of built tables (ranges, wrap-around, union and
// difference precedence, complement, predefined classes) and the rebuild of
// a cached table after a $ variable used in it changed.
#include "exec/class_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/console_capture.h"
#include "language/compiled_program.h"
#include "language/parser.h"
#include "exec/exec_hooks.h"
#include "language/value.h"

namespace vdx {
namespace {

// Turns class expressions into tables of 256 entries and compares their members. Members compiles
// a one-element pattern and builds a fresh table directly; the later tests go through
// RefreshClassTable, which keeps a table in the pattern element and decides by a stamp whether to
// build it again.
class ClassTableTest : public ::testing::Test {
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

  // The members of the class of "*(<expression>)", as a string of bytes.
  std::string Members(const std::string& expression) {
    ResetCompiledProgram();
    std::string program = "*(" + expression + ");";
    EXPECT_EQ(CompileProgram(program.c_str(), program.size()), kOk) << console_.Text();
    PatternElement* e = g_program.first_statement->pattern;
    ClassTable table;
    const ClassTerm* rest = nullptr;
    EXPECT_EQ(BuildClassTable(e->classes, 0, table, rest), kOk);
    std::string members;
    // Bytes are visited in ascending order, so expected strings must be sorted: 'cab' gives abc.
    // The counter is an int because an 8-bit one could never reach 256.
    for (int b = 0; b < 256; ++b)
      if (table[static_cast<size_t>(b)]) members.push_back(static_cast<char>(b));
    return members;
  }

  // Both ends are included, and int bounds let a span end at 255.
  static std::string Span(int lo, int hi) {
    std::string s;
    for (int b = lo; b <= hi; ++b) s.push_back(static_cast<char>(b));
    return s;
  }

  ConsoleCapture console_;
};

// A range whose start lies above its end wraps: 'z'..'a' holds z to 255 and 0 to a. With several
// bytes on the left, the range starts at the lowest of them and the others stay members: 'xa'..'c'
// is x with a to c, and '05'..'3' is 5 with 0 to 3. Union and difference work from left to right,
// so 'abc' - 'b' + 'b' has its b back.
TEST_F(ClassTableTest, MembersOfExpressions) {
  struct Case {
    const char* expression;
    std::string members;
  } cases[] = {
      {"'cab'", "abc"},
      {"'a'..'e'", "abcde"},
      {"'a'..'a'", "a"},
      {"'z'..'a'", Span(0, 'a') + Span('z', 255)},
      {"'a'..'c' + digits", "0123456789abc"},
      {"digits + 'a'..'c'", "0123456789abc"},  // .. binds tighter
      {"letters - 'aeiou'", Span('A', 'Z') + "bcdfghjklmnpqrstvwxyz"},
      {"'abc' - 'b' + 'b'", "abc"},  // left to right
      {"'abc' - ('b' + 'c')", "a"},
      {"-digits", Span(0, '0' - 1) + Span('9' + 1, 255)},
      {"-(-'ab')", "ab"},
      {"-('b'..'y') - 'a'", Span(0, 'a' - 1) + Span('z', 255)},
      {"ws", "\t "},
      {"nl", "\n\r"},  // the string nl is LF alone; its class keeps CR
      {"newline + 'a'", "\n\ra"},
      {"'xa'..'c'", "abcx"},
      {"'05'..'3'", "01235"},
  };
  for (const Case& c : cases) EXPECT_EQ(Members(c.expression), c.members) << c.expression;
  // Only the sizes are checked for these two; 52 is two cases of 26 letters.
  EXPECT_EQ(Members("specials").size(), 32u);
  EXPECT_EQ(Members("letters").size(), 52u);
}

TEST_F(ClassTableTest, ChangedVariableRebuildsTheCachedTable) {
  std::string program = "($v = 'ab'); *($v + '1');";
  ASSERT_EQ(CompileProgram(program.c_str(), program.size()), kOk) << console_.Text();
  Value* v = FindStringVariable("$v");
  ASSERT_NE(v, nullptr);
  // Set by hand, because the program's own assignment is compiled here but never run.
  ASSERT_EQ(SetString(*v, "ab"), kOk);
  PatternElement* e = g_program.first_statement->next->pattern;
  ASSERT_EQ(RefreshClassTable(*e), kOk);
  // The flag marks $v as used by a class; changing such a variable must make tables built earlier
  // out of date.
  EXPECT_TRUE(v->flags & kValueInClass);
  EXPECT_TRUE(e->table['a'] && e->table['b'] && e->table['1'] && !e->table['c']);
  const uint32_t stamp = e->stamp;

  ASSERT_EQ(RefreshClassTable(*e), kOk);  // nothing changed: kept
  EXPECT_EQ(e->stamp, stamp);

  ASSERT_EQ(SetString(*v, "c"), kOk);
  // The change moved the global generation past the stamp kept in the element, which is what tells
  // the next refresh to rebuild.
  EXPECT_GT(g_values.class_generation, stamp);
  ASSERT_EQ(RefreshClassTable(*e), kOk);
  EXPECT_TRUE(e->table['c'] && e->table['1'] && !e->table['a']);
}

// Neither element has a class expression, so a refresh succeeds without building a table.
TEST_F(ClassTableTest, ElementWithoutClassHasNoTable) {
  std::string program = "* + ?;";
  ASSERT_EQ(CompileProgram(program.c_str(), program.size()), kOk);
  PatternElement* e = g_program.first_statement->pattern;
  ASSERT_EQ(RefreshClassTable(*e), kOk);
  EXPECT_TRUE(e->table.empty());
  EXPECT_EQ(e->stamp, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vdx
