// Perform-option letter syntax: the mode/kind table, signs, batch mode and
// the all-or-nothing rule for invalid pairs.
#include "console/perform_option_parse.h"

#include <gtest/gtest.h>

#include "console/run_state.h"

namespace vdx {
namespace {

struct Case {
  const char* text;
  PerformOptions before;
  int8_t result;
  PerformOptions after;
};

TEST(ParsePerformOptions, TableOfCases) {
  const Case cases[] = {
      {":-a", 0xFFFF, 1, 0x0000},
      {":-aa", 0xFFFF, 1, 0x0000},
      {":b", 0xFFFF, 1, 0xBF00},
      {":+b", 0xFFFF, 1, 0xBF00},     // b can only reset
      {":bxyz", 0xFFFF, 1, 0xBF00},   // kind letters after b are ignored
      {":b:+sm", 0xFFFF, 1, 0xBF01},
      {":-dm:+lw", 0x0000, 1, 0x0800},
      {":-dm:+lw", 0xFFFF, 1, 0xFFEE},
      {":+cmrw", 0x0000, 1, 0x00B0},
      {":-a:+so", 0xFFFF, 1, 0x4000},
      {":-a:ea", 0xFFFF, 1, 0x3000},
      {":l", 0x0000, 1, 0x8F00},      // a mode alone means all kinds
      {":+co", 0xFFFF, -1, 0xFFFF},
      {":-a:+em", 0xFFFF, -1, 0xFFFF},  // the valid group is not applied either
      {":-xm", 0xFFFF, -1, 0xFFFF},     // unknown mode
      {":-mz", 0xFFFF, -1, 0xFFFF},     // m is no mode letter
      {"", 0x1234, 0, 0x1234},
      {"xyz", 0x1234, 0, 0x1234},     // no colon: skipped entirely
      {":", 0x1234, 0, 0x1234},
      {":+", 0x1234, 0, 0x1234},
      {":-a:", 0xFFFF, 1, 0x0000},    // trailing separator
      {"junk:-sa", 0xFFFF, 1, 0xBFF0},  // text before the first colon is skipped
  };
  for (const Case& c : cases) {
    PerformOptions options = c.before;
    EXPECT_EQ(ParsePerformOptionsInto(c.text, options), c.result) << c.text;
    EXPECT_EQ(options, c.after) << c.text;
  }
}

TEST(ParsePerformOptions, WorksOnTheThisFileOptionsOnly) {
  ResetRunState();
  EXPECT_EQ(ParsePerformOptions(":-sm"), 1);
  EXPECT_EQ(g_run.this_file_options, 0xFFFE);
  EXPECT_EQ(g_run.all_files_options, 0xFFFF);
  ResetRunState();
}

TEST(PerformOptionBits, InvalidPairsAreZero) {
  for (const char* pair : {"co", "do", "em", "es", "eo", "bm", "xa", "ax"}) {
    EXPECT_EQ(PerformOptionBits(pair[0], pair[1]), 0) << pair;
  }
  EXPECT_EQ(PerformOptionBits('a', 'r'), 0x1222);
  EXPECT_EQ(PerformOptionBits('s', 'o'), 0x4000);
}

}  // namespace
}  // namespace vdx
