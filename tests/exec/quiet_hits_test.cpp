// The loop of quiet hits against every hit made by a pass of its own:
// programs that are one lone string replaced by a constant (with and
// without case folding, word and cword checks, line feeds in the string
// and the replacement; replacements shorter, as long, longer, empty and
// as long as a string constant gets) over texts dense with hits that
// straddle blocks and the 1000-byte window, kept whole or streamed, in
// batch runs with and without a log of each replacement and of the
// file's counts, dry runs, shown
// and confirmed replacements, and keys at the polls. Transcript, log,
// file, variables, status, run flags and key polls must be the same; and
// the same with every call of a run failing in turn.
#include "exec/quiet_hits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exec/run_loop.h"
#include "host/fault_injection.h"
#include "support/random_program.h"
#include "support/search_run.h"
#include "text/slot_pool.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;
using test::Shortcuts;

class QuietHitsTest : public test::SearchRunTest {
 protected:
  // Runs the program over its text with every hit a pass, and with the
  // loop, its hits in the cursor's span made in runs or each on its own;
  // returns the hits the loop made.
  uint64_t Compare(const RunSpec& spec, bool streaming = true) {
    Shortcuts passes;
    passes.quiet_hits = false;
    passes.streaming = streaming;
    Outcome off;
    if (faults_ != nullptr) g_host_faults = *faults_;
    if (!RunWith(spec, passes, &off)) {
      ADD_FAILURE() << "does not compile: " << spec.program;
      return 0;
    }
    EXPECT_EQ(off.quiet_hits, 0u);
    uint64_t made = 0;
    for (const bool runs : {false, true}) {
      SCOPED_TRACE(runs ? "hits in runs" : "hits one by one");
      Shortcuts loop;
      loop.streaming = streaming;
      loop.hit_runs = runs;
      made = CompareWith(spec, off, loop);
      if (runs) run_hits_ += g_run_loop.run_hits_made;
      else EXPECT_EQ(g_run_loop.run_hits_made, 0u);
    }
    return made;
  }

  uint64_t CompareWith(const RunSpec& spec, const Outcome& off, const Shortcuts& loop) {
    Outcome on;
    if (faults_ != nullptr) g_host_faults = *faults_;
    EXPECT_TRUE(RunWith(spec, loop, &on));
    // The same skips, and the stream's pulls at the same passes.
    EXPECT_EQ(off.skipped, on.skipped);
    EXPECT_EQ(off.streamed, on.streamed);
    EXPECT_TRUE(off == on) << "program: " << spec.program << "\ntext size " << spec.text.size()
                           << " options " << spec.options << " keys " << spec.keys << " poll "
                           << spec.waiting_at << "\nfile equal " << (off.file == on.file)
                           << " log equal " << (off.log == on.log) << " transcript equal "
                           << (off.transcript == on.transcript) << " polls "
                           << off.polls.size() << "/" << on.polls.size() << " status "
                           << off.status << "/" << on.status << "\nvariables " << off.variables
                           << " / " << on.variables << "\n--- off:\n"
                           << off.transcript.substr(0, 1500) << "\n--- on:\n"
                           << on.transcript.substr(0, 1500);
    return on.quiet_hits;
  }

  const HostFaults* faults_ = nullptr;  // armed again before each run
  uint64_t run_hits_ = 0;  // hits made in runs, over the test
};

std::string Quoted(const std::string& s) {
  std::string q;
  for (char c : s) q += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "'" + q + "'";
}

std::string RandomBytes(std::mt19937& rng, const char* bytes, size_t n) {
  const std::string from(bytes);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += from[rng() % from.size()];
  return s;
}

// A lone string with a constant replacement, of a random kind.
std::string LoneStringProgram(std::mt19937& rng) {
  const std::string pattern = RandomBytes(rng, "abA\n1 _", 1 + rng() % 3);
  static const char* kChecks[] = {"", "", " case_sensitive", " word", " cword", " word case_sensitive"};
  std::string replacement;
  switch (rng() % 6) {
    case 0: break;  // empty
    case 1: replacement = RandomBytes(rng, "xyZ\n;", pattern.size()); break;
    case 2: replacement = RandomBytes(rng, "xyZ\n;", pattern.size() > 1 ? pattern.size() - 1 : 0); break;
    case 3: replacement = std::string(1000, 'w'); break;  // as long as a string constant gets
    default: replacement = RandomBytes(rng, "xyZ\n;", 2 + rng() % 40); break;
  }
  return Quoted(pattern) + kChecks[rng() % std::size(kChecks)] + " = " + Quoted(replacement) + ";";
}

// Text with a hit for most of the programs every few bytes, in lines of
// random length.
std::string DenseText(std::mt19937& rng, size_t size) {
  std::string t;
  while (t.size() < size) {
    t += RandomBytes(rng, "abA1 _xyz", rng() % 90);
    t += '\n';
  }
  t.resize(size);
  return t;
}

TEST_F(QuietHitsTest, RandomLoneStringsGiveTheSameRun) {
  std::mt19937 rng(20270104);
  uint64_t made = 0;
  for (int round = 0; round < 150; ++round) {
    SetPoolSizes(round % 4 == 3 ? kSmallPoolSizes : kHostPoolSizes);
    RunSpec spec;
    spec.program = LoneStringProgram(rng);
    spec.text = round % 3 == 0 ? test::RandomText(rng, test::RandomSize(rng))
                               : DenseText(rng, 2000 + rng() % 60000);
    switch (rng() % 6) {
      case 0:  // every replacement logged
        spec.options = test::kBatch | kLogReplace;
        break;
      case 1:  // a dry run
        spec.options = kExecuteReplace;
        break;
      case 2:  // nothing replaced
        spec.options = kExecuteWrite;
        break;
      default:
        test::PickRandomOptions(rng, spec);
        break;
    }
    // The file's counts of matches and replacements, shown and logged.
    if (rng() % 4 != 0) spec.options |= kShowStatistic | kLogStatistic;
    if (rng() % 4 == 0) spec.view.context_before = 999;
    // Pulls at every pass, or far enough apart that runs of hits go on.
    if (rng() % 2 == 0) spec.pull_step = 1 + static_cast<int32_t>(rng() % 40000);
    SCOPED_TRACE(spec.program);
    made += Compare(spec, round % 5 != 4);
    if (HasFailure()) break;
  }
  EXPECT_GT(made, 20000u);  // the loop did take the hits
  EXPECT_GT(run_hits_, 5000u);  // and many of them in runs
}

// The every-line replace of 80-column lines: the loop makes nearly every
// hit (the run loop those at a key poll or a block's edge).
TEST_F(QuietHitsTest, MakesMostHitsOfTheEveryLineRun) {
  RunSpec spec;
  spec.program = "'\\n' = ';\\n';";
  std::string line(79, 'x');
  line += '\n';
  for (int i = 0; i < 2000; ++i) spec.text += line;
  Outcome on;
  ASSERT_TRUE(RunWith(spec, Shortcuts{}, &on));
  EXPECT_GT(on.quiet_hits, 1800u);
  EXPECT_EQ(Compare(spec), on.quiet_hits);
  // Kept whole, and streamed with the pulls as far apart as in a real run:
  // most hits are made in runs.
  EXPECT_EQ(Compare(spec, false), on.quiet_hits);
  spec.pull_step = kStreamPullStep;
  run_hits_ = 0;
  EXPECT_EQ(Compare(spec), on.quiet_hits);
  EXPECT_GT(run_hits_, 1500u);
}

// The every-line replace, with a key at several polls: the loop hands the
// pass that polls to the run loop, which interrupts there.
TEST_F(QuietHitsTest, KeysAtThePolls) {
  std::mt19937 rng(3);
  for (int poll = 1; poll <= 60; poll += 19) {
    RunSpec spec;
    spec.program = "'\\n' = ';\\n';";
    spec.text = DenseText(rng, 30000);
    spec.keys = "kvd\x1bg";
    spec.waiting_at = poll;
    SCOPED_TRACE("poll " + std::to_string(poll));
    EXPECT_GT(Compare(spec), 0u);
    if (HasFailure()) return;
  }
}

// Every call of the run failing in turn (reads, writes, the stream's
// output): the loop makes the same calls at the same moments, so the run
// ends the same.
TEST_F(QuietHitsTest, EveryFailingCallGivesTheSameRun) {
  std::mt19937 rng(8);
  for (const char* program : {"'\\n' = ';\\n';", "'a' word = '';"}) {
    RunSpec spec;
    spec.program = program;
    spec.text = DenseText(rng, 20000);
    spec.pull_step = 3000;  // runs of hits between the pulls
    HostFaults counting;
    counting.active = true;
    g_host_faults = counting;
    Outcome clean;
    ASSERT_TRUE(RunWith(spec, Shortcuts{}, &clean));
    ASSERT_GT(clean.quiet_hits, 100u);
    const uint32_t calls = g_host_faults.all_calls;
    // The calls that open the run's log come first, and are not the run's.
    g_host_faults = counting;
    ASSERT_EQ(OpenLogFile(dir_ / "probe.log"), kOk);
    const uint32_t log_calls = g_host_faults.all_calls;
    CloseLogFile();
    for (uint32_t n = log_calls + 1; n <= calls + 1; ++n) {
      HostFaults faults;
      faults.active = true;
      faults.fail_any_at = n;
      SCOPED_TRACE(std::string(program) + " call " + std::to_string(n));
      faults_ = &faults;
      Compare(spec);
      faults_ = nullptr;
      ResetHostFaults();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vdx
