// The matcher's shortcuts (failures remembered from one start to the next,
// the scan for a string a pattern must contain, and its use by the
// first-byte skip) against the plain matcher: random programs with chains
// of classes and '*' over random texts that straddle blocks and the
// 1000-byte match window, run with every shortcut off, with the matcher's
// alone, and with all of them. Transcript, log, file, variables, status,
// run flags and key polls must be the same. Fixed cases check that the
// work stays linear where the plain matcher's does not.
#include "exec/pattern_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/random_program.h"
#include "support/search_run.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;
using test::Shortcuts;

class PatternShortcutsTest : public test::SearchRunTest {
 protected:
  static Shortcuts None() {
    Shortcuts s{false, false, false, false};
    s.hit_facts = false;
    s.leave_behind = false;
    s.quiet_hits = false;
    s.count_once = false;
    s.quick_gap = false;
    s.quick_move = false;
    return s;
  }
  static Shortcuts MatcherOnly() { return Shortcuts{false, false, true, true}; }

  void Compare(const RunSpec& spec) {
    Outcome plain, matcher, all;
    ASSERT_TRUE(RunWith(spec, None(), &plain)) << "does not compile: " << spec.program;
    ASSERT_TRUE(RunWith(spec, MatcherOnly(), &matcher));
    ASSERT_TRUE(RunWith(spec, Shortcuts{}, &all));
    EXPECT_TRUE(plain == matcher) << "matcher shortcuts, text size " << spec.text.size()
                                  << "\n--- plain:\n" << plain.transcript.substr(0, 2000)
                                  << "\n--- shortcuts:\n" << matcher.transcript.substr(0, 2000)
                                  << "\nfile equal " << (plain.file == matcher.file)
                                  << "\nvariables " << plain.variables << " / " << matcher.variables;
    EXPECT_TRUE(plain == all) << "all shortcuts, text size " << spec.text.size()
                              << "\nfile equal " << (plain.file == all.file) << " log equal "
                              << (plain.log == all.log) << "\nvariables " << plain.variables
                              << " / " << all.variables;
  }

  // Elements the matcher tried over a run of the program on the text.
  uint64_t Steps(const std::string& program, const std::string& text, const Shortcuts& shortcuts) {
    RunSpec spec;
    spec.program = program;
    spec.text = text;
    Outcome out;
    EXPECT_TRUE(RunWith(spec, shortcuts, &out));
    return g_pattern_matcher.steps;
  }
};

TEST_F(PatternShortcutsTest, RandomChainsGiveTheSameRunWithAndWithoutTheShortcuts) {
  std::mt19937 rng(20261225);
  test::ProgramMaker maker(rng);
  for (int round = 0; round < 150; ++round) {
    RunSpec spec;
    spec.program = maker.Make(round % 4 == 3, true);
    const size_t size = round % 5 == 4 ? 20000 + rng() % 6000 : test::RandomSize(rng);
    spec.text = rng() % 2 ? test::RandomRunsText(rng, size) : test::RandomText(rng, size);
    test::PickRandomOptions(rng, spec);
    SCOPED_TRACE(spec.program);
    Compare(spec);
    if (HasFailure()) break;
  }
}

TEST_F(PatternShortcutsTest, MatchesThatFillTheWindowOrEndTheText) {
  const std::string filler(998, 'c');
  const std::string texts[] = {
      "zz a" + filler + "b zz",         // a match of exactly 1000 bytes
      "zz a" + filler + "cb zz",        // one byte too long
      std::string(3000, 'z') + "a" + std::string(20, 'c') + "b",  // ends the text
      std::string(5000, 'z') + "acb",
  };
  const char* programs[] = {"'a' + * + 'b' = 'X';", "'a' + *(letters) + 'b' word = 'X';",
                            "? + 'b' = 'X';"};
  for (const char* program : programs) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(program) + " on " + std::to_string(text.size()) + " bytes");
      RunSpec spec;
      spec.program = program;
      spec.text = text;
      Compare(spec);
    }
  }
}

TEST_F(PatternShortcutsTest, ChainsThatFailEverywhereTakeLinearWork) {
  std::string lines;
  while (lines.size() < 60000) lines += std::string(79, 'a') + "\n";
  struct Case {
    const char* program;
    std::string text;
  };
  const Case cases[] = {
      {"'a' + * + 'b' = 'X';", lines},                                 // a required string
      {"*('a') + 'b' = 'X';", std::string(60000, 'a')},                // the same, past the window
      {"*(letters) + *(letters) + 'X' = 'Y';", std::string(30000, 'a')},
      {"*(letters) + *(letters) + *(digits) = '#';", lines},           // no string: the memory
      {"'a' + *(letters) + ?(digits) + * length(0..3) = '#';", lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const uint64_t fast = Steps(c.program, c.text, Shortcuts{});
    const uint64_t matcher = Steps(c.program, c.text, MatcherOnly());
    EXPECT_LE(fast, 8 * c.text.size());
    EXPECT_LE(matcher, 8 * c.text.size());
  }
  // Without them the same chains take about a window's worth per start.
  EXPECT_GT(Steps("*('a') + 'b' = 'X';", std::string(5000, 'a'), None()), 1000000u);
}

}  // namespace
}  // namespace vdx
