// Streaming a text's output as the scan goes, against keeping the whole
// text to the end: random programs (the first-byte-skip and shortcut
// generator's, with forward and backward moves and line and column reads
// added) over random texts that straddle blocks and the 1000-byte window,
// pulled at every pass, with the host's pools and with the small ones that
// page through the swap file. Transcript, log, file, variables, status,
// run flags and key polls must be the same; the context a match shows
// reaches 999 bytes back. Fixed cases check which runs stream at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/run_state.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "support/random_program.h"
#include "support/search_run.h"
#include "support/scratch_directory.h"
#include "text/slot_pool.h"
#include "text/text_hooks.h"

namespace vdx {
namespace {

using test::Outcome;
using test::RunSpec;
using test::Shortcuts;

Shortcuts Whole() {
  Shortcuts s;
  s.streaming = false;
  return s;
}

class TextStreamingTest : public test::SearchRunTest {
 protected:
  // Runs the program over the text kept whole and streamed, streamed with
  // every replacement moving the rest of its block, the output written on
  // the scan's thread and every hit a pass of its own, and streamed with
  // each changed expansion split into small blocks before it is written
  // and each replacement taken through the general steps; returns the
  // text the stream took.
  uint64_t Compare(const RunSpec& spec) {
    Outcome whole, streamed, moved, split;
    Shortcuts no_gap;
    no_gap.gap = false;
    no_gap.write_behind = false;
    no_gap.quiet_hits = false;
    Shortcuts split_first;
    split_first.leave_behind = false;
    split_first.quick_gap = false;
    split_first.quick_move = false;
    EXPECT_TRUE(RunWith(spec, Whole(), &whole)) << "does not compile: " << spec.program;
    EXPECT_TRUE(RunWith(spec, no_gap, &moved));
    EXPECT_TRUE(RunWith(spec, split_first, &split));
    EXPECT_TRUE(RunWith(spec, Shortcuts{}, &streamed));
    EXPECT_EQ(whole.streamed, 0u);
    EXPECT_TRUE(moved == streamed) << "text size " << spec.text.size() << "\nfile equal "
                                   << (moved.file == streamed.file) << " log equal "
                                   << (moved.log == streamed.log) << " transcript equal "
                                   << (moved.transcript == streamed.transcript);
    EXPECT_TRUE(split == streamed) << "text size " << spec.text.size() << "\nfile equal "
                                   << (split.file == streamed.file) << " log equal "
                                   << (split.log == streamed.log) << " transcript equal "
                                   << (split.transcript == streamed.transcript);
    EXPECT_TRUE(whole == streamed) << "text size " << spec.text.size() << "\nfile equal "
                                   << (whole.file == streamed.file) << " log equal "
                                   << (whole.log == streamed.log) << " transcript equal "
                                   << (whole.transcript == streamed.transcript) << "\nvariables "
                                   << whole.variables << " / " << streamed.variables
                                   << "\n--- whole:\n" << whole.transcript.substr(0, 1500)
                                   << "\n--- streamed:\n" << streamed.transcript.substr(0, 1500);
    return streamed.streamed;
  }
};

// Moves and reads that a streamed program may make, and moves that keep a
// text whole (behind the cursor, or not surely forward).
std::string MovePiece(std::mt19937& rng) {
  static const char* kPieces[] = {
      ":<+1>;", ":<+300>;", ":<lines +1>;", ":<lines +30>;", "'b' :true <++>;",
      "(#l = #line()); (#c = #column()); (#y = #byte());",
      "'1' = $num(#line()) + ',' + $num(#column());",
      // These keep the text whole (and end: a move back never meets the
      // same match again).
      "'x' :true <-1>;", "'x1' = 'y' :true <-->;", "'a' :true <columns +1>;",
  };
  return kPieces[rng() % std::size(kPieces)];
}

TEST_F(TextStreamingTest, RandomProgramsGiveTheSameRunStreamedAndWhole) {
  std::mt19937 rng(20270104);
  test::ProgramMaker maker(rng);
  uint64_t streamed = 0;
  int streamed_runs = 0;
  for (int round = 0; round < 240; ++round) {
    SetPoolSizes(round % 3 == 2 ? kSmallPoolSizes : kHostPoolSizes);
    RunSpec spec;
    spec.program = maker.Make(round % 4 == 3, round % 2 == 1);
    if (rng() % 3 == 0) spec.program = MovePiece(rng) + " " + spec.program;
    const size_t size = round % 3 == 0 ? 6000 + rng() % 40000 : test::RandomSize(rng);
    spec.text = rng() % 2 ? test::RandomRunsText(rng, size) : test::RandomText(rng, size);
    test::PickRandomOptions(rng, spec);
    // Context before a match as far as it reaches: 999 bytes, or the line.
    switch (rng() % 4) {
      case 0: spec.view.context_before = 999; break;
      case 1: spec.view.lines_before = spec.view.lines_after = true; break;
      default: break;
    }
    SCOPED_TRACE(spec.program);
    const uint64_t took = Compare(spec);
    streamed += took;
    if (took > 0) ++streamed_runs;
    if (HasFailure()) break;
  }
  // Most large texts stream; a fault that stopped every stream would
  // leave the comparison empty.
  EXPECT_GT(streamed_runs, 40);
  EXPECT_GT(streamed, 1000000u);
}

TEST_F(TextStreamingTest, WhichRunsStream) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "a line with an old word " + std::to_string(i) + "\n";
  struct Case {
    const char* program;
    PerformOptions options;
    bool streams;
  };
  const Case cases[] = {
      {"'old' = 'new';", test::kBatch, true},
      {"'old' = 'new'; :<lines +1>;", test::kBatch, true},
      // A text that does not change streams nothing but is still dropped.
      {"'none' = 'new';", test::kBatch, true},
      {"'old' = 'new'; 'word' :true <-2>;", test::kBatch, false},
      {"'old' = 'new'; 'word 1999' = 'w' :true <-->;", test::kBatch, false},
      // The write is confirmed, or not made: only the unchanged start is
      // dropped.
      {"'old' = 'new';", test::kBatch | kConfirmWrite, false},
      {"'old' = 'new';", kExecuteReplace, false},
      {"'word 1999' = 'new';", test::kBatch | kConfirmWrite, true},
      {"'word 1999' = 'new';", kExecuteReplace, true},
      {"'word' = 'new';", kExecuteWrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunSpec spec;
    spec.program = c.program;
    spec.text = text;
    spec.options = c.options;
    spec.keys = "y";
    const uint64_t took = Compare(spec);
    if (c.streams) {
      EXPECT_GT(took, text.size() / 2);
    } else {
      EXPECT_EQ(took, 0u);
    }
  }
}

// Write dialogs that answer otherwise than the options at the start of
// the scan said (options changed while it ran): a save-as name, or no write.
std::string g_save_as;
PerformOptions SaveAs(std::string&, char, std::string& save_as_name) {
  save_as_name = g_save_as;
  return g_run.this_file_options;
}
PerformOptions NoWrite(std::string&, char, std::string&) {
  return g_run.this_file_options & static_cast<PerformOptions>(~kExecuteWrite);
}

TEST_F(TextStreamingTest, AWriteDialogThatAnswersOtherwiseGetsTheWholeText) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + (i % 7 ? "\n" : " old\n");
  test::ScratchDirectory other;
  g_save_as = other / "saved.txt";
  struct Case {
    const char* what;
    PerformOptions (*dialog)(std::string&, char, std::string&);
  };
  for (const Case& c : {Case{"save as", SaveAs}, Case{"no write", NoWrite}}) {
    SCOPED_TRACE(c.what);
    RunSpec spec;
    spec.program = "'old' = 'new';";
    spec.text = text;
    spec.write_dialog = c.dialog;
    std::string saved[2];
    Outcome outcomes[2];
    for (int streamed = 0; streamed < 2; ++streamed) {
      (void)::unlink(g_save_as.c_str());
      ASSERT_TRUE(RunWith(spec, streamed ? Shortcuts{} : Whole(), &outcomes[streamed]));
      saved[streamed] = test::ScratchDirectory::Read(g_save_as);
    }
    EXPECT_GT(outcomes[1].streamed, text.size() / 2);
    EXPECT_TRUE(outcomes[0] == outcomes[1]);
    EXPECT_TRUE(saved[0] == saved[1]);
    // The file itself is as it was; nothing else is left beside it.
    EXPECT_TRUE(outcomes[1].file == text);
    EXPECT_EQ(saved[1].empty(), c.dialog == NoWrite);
    EXPECT_EQ(test::ScratchDirectory::List(dir_.path()).size(), 2u);  // the text and the log
  }
}

// Quit at the INTERRUPT prompt part way through a streamed scan: the file
// stays as it was, and its output is gone with the run.
TEST_F(TextStreamingTest, AQuitRunLeavesTheFileAsItWas) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "line " + std::to_string(i) + (i % 3 ? "\n" : " old\n");
  RunSpec spec;
  spec.program = "'old' = 'new';";
  spec.text = text;
  spec.keys = "q";
  spec.waiting_at = 40;
  Outcome whole, streamed;
  ASSERT_TRUE(RunWith(spec, Whole(), &whole));
  ASSERT_TRUE(RunWith(spec, Shortcuts{}, &streamed));
  EXPECT_GT(streamed.streamed, 10000u);
  EXPECT_EQ(streamed.aborted, 1);
  EXPECT_TRUE(whole == streamed);
  EXPECT_TRUE(streamed.file == text);
  EXPECT_EQ(test::ScratchDirectory::List(dir_.path()).size(), 2u);  // the text and the log
}

}  // namespace
}  // namespace vdx
