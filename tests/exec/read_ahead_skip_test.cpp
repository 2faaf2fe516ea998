// The first-byte skip that makes the key polls of the passes it skips and
// looks for its next position in the read-ahead, against the skip that
// stops before each pass that polls and at the end of the expansion:
// random programs of the skip's generator (chains of classes and '*'
// among them) over random texts with long stretches no search can start
// in, that straddle pieces, blocks, the 64 KB read-ahead and the
// 1000-byte window, streamed and pulled at every pass or kept whole, with
// the host's pools and with the small ones that page through the swap
// file. Transcript, log, file, variables, status, run flags and key polls
// (when, and at which position) must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exec/run_loop.h"
#include "console/console.h"
#include "host/fault_injection.h"
#include "support/random_program.h"
#include "support/search_run.h"
#include "text/slot_pool.h"
#include "text/text_buffer.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;
using test::Shortcuts;

class ReadAheadSkipTest : public test::SearchRunTest {
 protected:
  // Runs the program over its text with the skip stopping as before (and
  // every hit a pass of its own; without faults, also expansions split and
  // counted again, replacements and moves through the general loop) and
  // with it going on into the read-ahead; returns the positions the second
  // skipped. Under faults the text's own paths stay on: the expansion
  // after one left behind merges the source's next two pieces at once
  // (where the last piece of a split one merged one), so a read that fails
  // is met, and the run stopped, with the cursor at another place.
  uint64_t Compare(const RunSpec& spec, bool streaming = true) {
    Shortcuts before;
    before.skip_in_read_ahead = false;
    before.quiet_hits = false;
    if (faults_ == nullptr) {
      before.leave_behind = before.count_once = false;
      before.quick_gap = before.quick_move = false;
    }
    before.streaming = streaming;
    Shortcuts after;
    after.streaming = streaming;
    Outcome off, on;
    if (faults_ != nullptr) g_host_faults = *faults_;
    if (!RunWith(spec, before, &off)) {
      ADD_FAILURE() << "does not compile: " << spec.program;
      return 0;
    }
    if (faults_ != nullptr) g_host_faults = *faults_;
    EXPECT_TRUE(RunWith(spec, after, &on));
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
    EXPECT_LE(off.skipped, on.skipped);
    return on.skipped;
  }

  const HostFaults* faults_ = nullptr;  // armed again before each run
};

// Stretches of bytes that few generated searches start with (their
// strings are made of "abAB1-_ " and line feeds; their classes are
// letters, digits, white space and specials, 'a' and 'b'), some with line
// feeds, some without, between short stretches of the generator's text.
std::string SparseText(std::mt19937& rng, size_t size) {
  static const char* kQuiet[] = {"zyxq", "9876", ".,;~^", "\t\r", "zy9.\t"};
  std::string t;
  while (t.size() < size) {
    if (rng() % 4 == 0) {
      t += test::RandomText(rng, 1 + rng() % 100);
      continue;
    }
    const std::string quiet = kQuiet[rng() % std::size(kQuiet)];
    const size_t run = 1 + rng() % 60000;
    const bool lines = rng() % 2 == 0;
    for (size_t i = 0; i < run; ++i)
      t += lines && rng() % 60 == 0 ? '\n' : quiet[rng() % quiet.size()];
  }
  t.resize(size);
  return t;
}

// Sizes about the read-ahead's, and a few times it.
size_t ReadAheadSize(std::mt19937& rng) {
  static const size_t kEdges[] = {kReadAhead - 2 * 3072, kReadAhead, kReadAhead + 3072,
                                  2 * kReadAhead, 3 * kReadAhead + 1000, 5 * kReadAhead};
  return kEdges[rng() % std::size(kEdges)] + rng() % 7000 - 3500;
}

TEST_F(ReadAheadSkipTest, RandomProgramsGiveTheSameRun) {
  std::mt19937 rng(20270105);
  test::ProgramMaker maker(rng);
  uint64_t skipped = 0;
  for (int round = 0; round < 90; ++round) {
    SetPoolSizes(round % 3 == 2 ? kSmallPoolSizes : kHostPoolSizes);
    RunSpec spec;
    // Passes of one statement poll at their first (the skip makes those
    // polls); the generator's have one to a few statements.
    static const char* kOneSearch[] = {
        "'ab' = 'X';", "'A-' case_sensitive = '-';", "'b1' word = 'c';", "'b\\n' = 'E';",
        "*(digits) length 2 + '-' = *2 + *1;", "'a' + * + 'b' = 'Q';", "*('ab') length 3 = 'R';",
        "'_' noshow;",
    };
    spec.program = round % 2 == 0 ? kOneSearch[rng() % std::size(kOneSearch)]
                                  : maker.Make(round % 4 == 3, round % 4 == 1);
    spec.text = SparseText(rng, ReadAheadSize(rng));
    test::PickRandomOptions(rng, spec);
    // Without writing: the text streams with no output, to the end.
    if (rng() % 3 == 0) spec.options &= static_cast<PerformOptions>(~(kExecuteWrite | kExecuteReplace));
    if (rng() % 4 == 0) spec.view.context_before = 999;
    SCOPED_TRACE(spec.program);
    skipped += Compare(spec, round % 5 != 4);
    if (HasFailure()) break;
  }
  EXPECT_GT(skipped, 5000000u);
}

// A key at a poll the skip makes itself interrupts at the same pass, and
// polls fall at the same positions, for passes of one statement and of
// several (which poll at other statements than the first).
TEST_F(ReadAheadSkipTest, KeysAtThePollsItMakes) {
  std::mt19937 rng(11);
  const char* programs[] = {
      "'ab' = 'X';",
      "'b1' :false l0; 'A-'; l0: 'a_' = 'Y';",
      "*(digits) length 2 + '-' = *2 + *1;",
  };
  for (const char* program : programs) {
    for (int poll = 1; poll <= 40; poll += 13) {
      RunSpec spec;
      spec.program = program;
      spec.text = SparseText(rng, 3 * kReadAhead);
      spec.keys = "kvd\x1bg";
      spec.waiting_at = poll;
      SCOPED_TRACE(std::string(program) + " poll " + std::to_string(poll));
      EXPECT_GT(Compare(spec), 0u);
      if (HasFailure()) return;
    }
  }
}

TEST_F(ReadAheadSkipTest, PassesTheReadAheadOfAQuietText) {
  RunSpec spec;
  spec.program = "'colour' word = 'color';";
  spec.options = kExecuteReplace;  // a dry run: nothing is written
  std::string text;
  while (text.size() < 40 * kReadAhead) text += "the grey wall; shade of blue\tand green\n";
  text += "a colour at the end\n";
  spec.text = text;
  Shortcuts after;
  Outcome on;
  ASSERT_TRUE(RunWith(spec, after, &on));
  EXPECT_EQ(on.file, text);
  EXPECT_GT(on.skipped, text.size() * 9 / 10);
  EXPECT_EQ(Compare(spec), on.skipped);
}

// A source read that fails, at every read of the run, or every call of
// any kind: the skip reads the source at the same calls either way, so
// the run ends the same (the failure reported where the cursor stands).
TEST_F(ReadAheadSkipTest, EveryFailingCallGivesTheSameRun) {
  std::mt19937 rng(5);
  const char* programs[] = {"'ab' = 'X';", "'b1' word noshow;"};
  for (const char* program : programs) {
    for (const PerformOptions options : {test::kBatch, PerformOptions{kExecuteReplace}}) {
      RunSpec spec;
      spec.program = program;
      spec.options = options;
      spec.text = SparseText(rng, 4 * kReadAhead + 5000);
      HostFaults counting;
      counting.active = true;
      g_host_faults = counting;
      Outcome clean;
      ASSERT_TRUE(RunWith(spec, Shortcuts{}, &clean));
      const uint32_t calls = g_host_faults.all_calls;
      const uint32_t reads = g_host_faults.calls[static_cast<size_t>(HostCall::kPread)];
      ASSERT_GT(reads, 4u);
      // The calls that open the run's log come first, and are not the run's.
      g_host_faults = counting;
      ASSERT_EQ(OpenLogFile(dir_ / "probe.log"), kOk);
      const uint32_t log_calls = g_host_faults.all_calls;
      CloseLogFile();
      for (uint32_t n = 1; n <= calls + 1; ++n) {
        for (const bool any : {false, true}) {
          if (any ? n <= log_calls : n > reads + 1) continue;
          HostFaults faults;
          faults.active = true;
          if (any) {
            faults.fail_any_at = n;
          } else {
            faults.fail_at[static_cast<size_t>(HostCall::kPread)] = n;
          }
          SCOPED_TRACE(std::string(program) + (any ? " call " : " read ") + std::to_string(n));
          faults_ = &faults;
          Compare(spec);
          faults_ = nullptr;
          ResetHostFaults();
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vdx
