// Line and column left pending by forward moves against the count at
// every move, pieces of the source read straight into an expansion
// against pieces loaded and copied, and replacements that keep a gap in
// the block against replacements that move the rest of it: random programs that read the line and
// column (#line, #column, column ranges, line and column moves, shown and
// logged matches, an error report), mixed with the skip's searches and
// chains, over random texts that straddle blocks and the 1000-byte window,
// each run with those paths on and off. Transcripts, logs, files,
// variables, statuses, run flags and key polls must be the same.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "support/random_program.h"
#include "support/search_run.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;
using test::Shortcuts;

// Statements that read the line or the column. A move back is made only
// at a byte of the text and followed by a longer move forward, so that no
// run loops (an empty search of the generator inserts at every pass).
const char* const kLineReaders[] = {
    "'a' *(letters) length(1..4) = $num(#line()) + ':' + $num(#column());",
    "<1..3> '1' = $num(#column());",
    "<2..5> 'b' = 'C';",
    ":<lines +2>;",
    ":<lines +25>;",
    "'9' :false b1; :<lines -1>; (#l = #l + #line()); :<lines +2>; b1:;",
    "'B' :false b2; :<lines -30>; (#l = #l + #line()); :<lines +31>; b2:;",
    "'1' :false b3; :<-2>; (#c = #c + #column()); :<+3>; b3:;",
    ":<columns +3>; (#c = #c + #column());",
    "(#g < 2) :false g1; 'x' :false g1; (#g = #g + 1); :<lines 2>; g1:;",
    "(#h < 2) :false h1; '9' :false h1; (#h = #h + 1); :<columns 4>; h1:;",
    "'x9' :false e1; (#n = #open('x', 'q')); e1:;",
    "'A' :false d1; (display = $num(#line()) + '/' + $num(#column()) + nl); d1:;",
};

class PendingLinesTest : public test::SearchRunTest {
 protected:
  // The run with every byte counted, every merged piece copied, the rest
  // of the block moved at every replacement and each changed expansion
  // split before it is streamed out, against the pending
  // count alone, every path on, and every path on with the
  // text kept to the end of the scan.
  void Compare(const RunSpec& spec) {
    Shortcuts plain;
    plain.lazy_lines = false;
    plain.direct_merge = false;
    plain.pass_on = false;
    plain.gap = false;
    plain.leave_behind = false;
    plain.count_once = false;
    plain.quick_gap = false;
    plain.quick_move = false;
    Shortcuts pending = plain;
    pending.lazy_lines = true;
    Shortcuts kept;  // every path on, the text kept to the end of the scan
    kept.streaming = false;
    Outcome counted;
    ASSERT_TRUE(RunWith(spec, plain, &counted)) << "does not compile: " << spec.program;
    for (const Shortcuts& shortcuts : {pending, Shortcuts{}, kept}) {
      Outcome other;
      ASSERT_TRUE(RunWith(spec, shortcuts, &other));
      EXPECT_TRUE(counted == other)
          << "program: " << spec.program << "\ntext size " << spec.text.size() << " options "
          << spec.options << " keys " << spec.keys << " poll " << spec.waiting_at
          << " direct merge " << shortcuts.direct_merge << " pass on " << shortcuts.pass_on
          << " streaming " << shortcuts.streaming << " gap " << shortcuts.gap
          << "\n--- counted:\n"
          << counted.transcript.substr(0, 3000) << "\n--- other:\n"
          << other.transcript.substr(0, 3000) << "\nfile equal " << (counted.file == other.file)
          << " log equal " << (counted.log == other.log) << "\nvariables " << counted.variables
          << " / " << other.variables;
    }
  }
};

TEST_F(PendingLinesTest, RandomProgramsThatReadLinesGiveTheSameRun) {
  std::mt19937 rng(20270104);
  test::ProgramMaker maker(rng);
  for (int round = 0; round < 200; ++round) {
    RunSpec spec;
    std::string readers;
    const size_t first = rng() % std::size(kLineReaders);
    const size_t count = 1 + rng() % 3;  // distinct, so that no label is defined twice
    for (size_t i = 0; i < count; ++i) {
      readers += kLineReaders[(first + i * 5) % std::size(kLineReaders)];
      readers += " ";
    }
    const std::string program = maker.Make(rng() % 3 == 0, rng() % 2 == 0);
    spec.program = rng() % 2 ? readers + program : program + " " + readers;
    const size_t size = round % 5 == 4 ? 20000 + rng() % 6000 : test::RandomSize(rng);
    spec.text = rng() % 3 == 0 ? test::RandomRunsText(rng, size) : test::RandomText(rng, size);
    test::PickRandomOptions(rng, spec);
    SCOPED_TRACE(spec.program);
    Compare(spec);
    if (HasFailure()) break;
  }
}

// Texts that page through the swap file: every line changed, the log
// giving each change's line, and rare matches shown or displayed with
// their line and column over long stretches left as they were.
TEST_F(PendingLinesTest, LargeTextsChangedAndUnchanged) {
  std::mt19937 rng(11);
  const char* programs[] = {
      "'\\n' = ';\\n';",
      "'\\n' = $num(#line()) + '\\n';",
      "<3..> 'ab' = 'X' + $num(#column());",
      "'x9x' :false q1; (display = $num(#line()) + ',' + $num(#column()) + nl); q1:;",
      "'9x9';",
      "'x9' + *(digits) = $num(#line());",
      // Replacements one after another in a block, read back at once.
      "'a' + *(letters) = *2 + 'a' :false r1; 'q' + *(digits) = *2 + *1; r1:;",
      "'b' = '' :false r2; 'c' = 'bcb'; r2:;",
      "'ab' = 'xyz' :false r3; :<-2>; :<+3>; r3:;",
      "'9' = '99' :false r4; :<lines -1>; :<lines +2>; r4:;",
  };
  for (const char* program : programs) {
    RunSpec spec;
    spec.program = program;
    spec.text = test::RandomText(rng, 300000);
    spec.options = test::kBatch | kShowMatch | kLogMatch | kLogReplace;
    SCOPED_TRACE(program);
    Compare(spec);
  }
}

}  // namespace
}  // namespace vdx
