// The first-byte skip and the first-byte check of a search against the
// step-by-step run: random programs, of the kinds the skip accepts and of
// those it must refuse, over random texts that straddle block boundaries,
// each run the plain way, with the check and with the skip (and the loop
// of quiet hits that goes with it). The
// transcript, the log, the file, the program's variables, the driver's
// status, the run flags and the key polls (when, and at which position)
// must be the same. A few fixed cases check that the skip is used at all.
#include "exec/first_byte_skip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/random_program.h"
#include "support/search_run.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;

class FirstByteSkipTest : public test::SearchRunTest {
 protected:
  bool Run(const RunSpec& spec, bool skip, Outcome* out, bool check = true) {
    test::Shortcuts shortcuts;
    shortcuts.skip = skip;
    shortcuts.check = check;
    shortcuts.quiet_hits = skip;
    // The plain way takes the text's general steps too: expansions split
    // and counted again, replacements and moves through the general loop.
    shortcuts.leave_behind = shortcuts.count_once = skip;
    shortcuts.quick_gap = shortcuts.quick_move = skip;
    return RunWith(spec, shortcuts, out);
  }

  // Runs the plain way (every pass, every attempt through the matcher),
  // with the first-byte check alone, and with the skip too; returns the
  // positions skipped.
  uint64_t Compare(const RunSpec& spec) {
    Outcome off, checked, on;
    if (!Run(spec, false, &off, false)) {
      ADD_FAILURE() << "does not compile: " << spec.program;
      return 0;
    }
    EXPECT_TRUE(Run(spec, false, &checked));
    EXPECT_TRUE(off == checked) << "first-byte check, program: " << spec.program
                                << "\n--- plain:\n" << off.transcript.substr(0, 3000)
                                << "\n--- checked:\n" << checked.transcript.substr(0, 3000);
    EXPECT_TRUE(Run(spec, true, &on));
    EXPECT_EQ(off.skipped, 0u);
    EXPECT_TRUE(off == on) << "program: " << spec.program << "\ntext size " << spec.text.size()
                           << " options " << spec.options << " keys " << spec.keys
                           << " poll " << spec.waiting_at << "\n--- off:\n"
                           << off.transcript.substr(0, 3000) << "\n--- on:\n"
                           << on.transcript.substr(0, 3000) << "\nfile equal "
                           << (off.file == on.file) << " log equal " << (off.log == on.log)
                           << " polls " << off.polls.size() << "/" << on.polls.size()
                           << "\nvariables " << off.variables << " / " << on.variables;
    return on.skipped;
  }
};

using test::ProgramMaker;
using test::RandomSize;
using test::RandomText;

TEST_F(FirstByteSkipTest, RandomProgramsGiveTheSameRunWithAndWithoutTheSkip) {
  std::mt19937 rng(20261222);
  ProgramMaker maker(rng);
  uint64_t skipped = 0;
  for (int round = 0; round < 160; ++round) {
    RunSpec spec;
    spec.program = maker.Make(round % 3 == 2);
    spec.text = RandomText(rng, RandomSize(rng));
    test::PickRandomOptions(rng, spec);
    SCOPED_TRACE(spec.program);
    skipped += Compare(spec);
    if (HasFailure()) break;
  }
  EXPECT_GT(skipped, 100000u);  // the accepted kinds did skip
}

TEST_F(FirstByteSkipTest, LargeTextsThatSwapGiveTheSameRun) {
  std::mt19937 rng(7);
  const char* programs[] = {
      "'ab' = 'X';",
      "'A-' case_sensitive :false end; '1' = '2';",
      "*(digits) length 2 + '-' = *3 + *1;",
  };
  for (const char* program : programs) {
    RunSpec spec;
    spec.program = program;
    spec.text = RandomText(rng, 300000);  // more than the pools hold
    SCOPED_TRACE(program);
    EXPECT_GT(Compare(spec), 0u);
  }
}

TEST_F(FirstByteSkipTest, WhichProgramsTheSkipAccepts) {
  struct Case {
    const char* program;
    bool usable;
  };
  const Case cases[] = {
      {"'colour' word = 'color';", true},
      {"'TODO' case_sensitive noshow :false end; (#n = #n + 1);", true},
      {"*(digits) length 4 + '-' = 'D';", true},
      {"'a' :true stop; 'b' :false lab; 'c'; lab: 'd';", true},
      {"($v = 'x'); begin: $v = 'y';", true},
      {"(#n = #n + 1); 'a';", false},   // a test runs in every pass
      {"'a'; :<+1>;", false},           // a move
      {"'' = '-';", false},             // an empty match
      {"* + 'a';", false},              // any byte leads
      {"*(digits) length(0..2) + 'a';", false},
      {"$num(#n) = 'N';", false},       // a call is read at every attempt
      {"'a'; :stop;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunSpec spec;
    spec.program = c.program;
    spec.text = std::string(3000, 'z') + "a-1";
    Outcome on;
    ASSERT_TRUE(Run(spec, true, &on));
    EXPECT_EQ(on.skipped > 0, c.usable) << on.skipped;
  }
  // A failing pass that loops (it would run for ever) is not planned.
  ResetAll();
  const char* loop = "x: 'a' :false x;";
  ASSERT_EQ(CompileProgram(loop, std::strlen(loop)), kOk);
  EXPECT_FALSE(PlanFirstByteSkip(g_program, g_program.first_statement).usable);
}

}  // namespace
}  // namespace vdx
