// Names in git's C-quoted form: which names are quoted, how, and that the
// inverse gives every name back.
#include "host/name_quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace vdx {
namespace {

// Runs a table of raw names through QuoteName and UnquoteName in both directions, so each row
// proves the quoted form and the way back. The second test gives UnquoteName texts that start a
// quote but break its rules.
TEST(NameQuotingTest, QuotesOnlyWhatCouldBreakALine) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  // Control bytes without a letter escape become three octal digits: 0x1b is 27, so \033. The
  // UTF-8 bytes of the accented name stay as they are, unquoted.
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"with space.txt", "with space.txt"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"x\nwriting changes to file victim.txt",
       "\"x\\nwriting changes to file victim.txt\""},
      {"y\rz.txt", "\"y\\rz.txt\""},
      {"tab\there", "\"tab\\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash.txt", "\"back\\\\slash.txt\""},
      {"trailing ", "\"trailing \""},
      {" leading", "\" leading\""},
      {std::string("nul\x01\x1b\x7f", 6), "\"nul\\001\\033\\177\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.name), c.quoted) << c.name;
    std::string back;
    ASSERT_TRUE(UnquoteName(c.quoted, &back)) << c.quoted;
    EXPECT_EQ(back, c.name);
  }
}

TEST(NameQuotingTest, MalformedQuotedTextsAreRefused) {
  // In turn: no closing quote, an unknown escape, one octal digit where three are needed, a bare
  // quote inside, octal 400 (256, too large for a byte), and a last quote that is itself escaped.
  for (const char* text : {"\"open", "\"bad\\q\"", "\"cut\\1\"", "\"in\"side\"",
                           "\"\\400\"", "\"end\\\""}) {
    std::string name;
    EXPECT_FALSE(UnquoteName(text, &name)) << text;
  }
}

}  // namespace
}  // namespace vdx
