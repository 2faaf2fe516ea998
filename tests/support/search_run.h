// One search program run over one text file by the per-file driver, with
// the shortcuts of the run loop and of the matcher each on or off, and
// what a user could tell of it: transcript, log, file, variables, status,
// run flags and key polls (when, and at which position). Used by the
// differential tests of those shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/console.h"
#include "console/run_state.h"
#include "exec/exec_hooks.h"
#include "exec/file_driver.h"
#include "exec/pattern_matcher.h"
#include "exec/run_loop.h"
#include "exec/show_match.h"
#include "host/fault_injection.h"
#include "host/keyboard.h"
#include "host/screen.h"
#include "language/compiled_program.h"
#include "language/message_queue.h"
#include "language/parser.h"
#include "language/value.h"
#include "support/scratch_directory.h"
#include "text/block_expansion.h"
#include "text/cursor.h"
#include "text/slot_pool.h"
#include "text/text_file.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx::test {

constexpr PerformOptions kBatch = kExecuteReplace | kExecuteWrite;

// Reports one key waiting at the n-th poll (0: never) and notes where the
// main cursor stood at every poll.
class PollingKeyboard : public MemoryKeyboard {
 public:
  using MemoryKeyboard::MemoryKeyboard;
  bool KeyWaiting() override {
    ++polls;
    // The run loop's polls are at the position of the pass polling (a
    // pass the skip passes over polls before the cursor gets there).
    const Window* w = SearchWindow();
    positions.push_back(g_run_loop.polled_position >= 0 ? g_run_loop.polled_position
                        : w != nullptr                  ? w->position
                                                        : -1);
    if (polls == waiting_at && KeysLeft() > 0) return true;
    return false;
  }
  int waiting_at = 0;
  int polls = 0;
  std::vector<int32_t> positions;
};

struct Outcome {
  std::string transcript, log, file, variables;
  Status status = kOk;
  uint8_t stop = 0, cancelled = 0, aborted = 0;
  std::vector<int32_t> polls;
  uint64_t skipped = 0;
  uint64_t streamed = 0;  // text the stream took behind the cursor
  uint64_t quiet_hits = 0;  // hits the loop of quiet hits made
  bool operator==(const Outcome& o) const {
    return transcript == o.transcript && log == o.log && file == o.file &&
           variables == o.variables && status == o.status && stop == o.stop &&
           cancelled == o.cancelled && aborted == o.aborted && polls == o.polls;
  }
};

struct RunSpec {
  std::string program;
  std::string text;
  PerformOptions options = kBatch;
  std::string keys;
  int waiting_at = 0;
  ViewSettings view;  // the context a shown match has
  int32_t pull_step = 1;  // cursor progress between the stream's pulls
  // In place of the write dialog, when set (text/text_hooks.h).
  PerformOptions (*write_dialog)(std::string& name, char open_mode,
                                 std::string& save_as_name) = nullptr;
};

// Closes every window and resets the state a run of a program leaves.
inline void ResetSearchState() {
  (void)CloseWindow(-1);
  ResetWindows();
  ResetCompiledProgram();
  ResetValues();
  ResetConsole();
  ResetRunState();
  ResetRunLoop();
  ResetViewSettings();
  ResetTextHooks();
  ResetMessageQueue();
  ResetPatternMatcher();
  ResetCursorMode();
  ResetExpansionMode();
  ResetOutputMode();
}

// Random perform options: batch, every event shown and logged, or
// replacements confirmed by keys; and now and then a key at some poll
// (INTERRUPT, view data, go).
inline void PickRandomOptions(std::mt19937& rng, RunSpec& spec) {
  switch (rng() % 4) {
    case 0:
      spec.options = kBatch | kShowMatch | kShowReplace | kLogMatch | kLogReplace |
                     kShowStatistic | kLogStatistic;
      break;
    case 1:  // replacements confirmed by keys, then the end of input
      spec.options = kBatch | kShowReplace | kConfirmReplace | kLogReplace;
      spec.keys = "ynyn" "a";
      break;
    default:
      break;
  }
  if (rng() % 3 == 0) {
    spec.waiting_at = 1 + static_cast<int>(rng() % 6);
    spec.keys = "kvd\x1bg" + spec.keys;
  }
}

// Which shortcuts a run takes; all of them by default.
struct Shortcuts {
  bool skip = true;           // the first-byte skip of the run loop
  bool check = true;          // the first-byte check of a search
  bool across_starts = true;  // the matcher's memory from one start to the next
  bool literal_scan = true;   // the matcher's scan for a required string
  bool lazy_lines = true;     // line and column counted only when asked
  bool direct_merge = true;   // an expansion reads the pieces it merges in place
  bool pass_on = true;        // a forward re-seek passes an unchanged expansion on
  bool leave_behind = true;   // a streamed text's changed expansion written out whole, unsplit
  bool count_once = true;     // a changed block's line feeds not counted again at its shrink
  bool streaming = true;      // finished blocks written out and dropped as the scan goes
  bool gap = true;            // replacements keep a gap in the block instead of moving its rest
  bool quick_gap = true;      // a replacement in the gap the one before left open made straight into it
  bool quick_move = true;     // a forward move within the span made without the general loop
  bool hit_facts = true;      // a search's fixed facts worked out once, a lone string matched directly
  bool skip_in_read_ahead = true;  // the skip polls for the passes it skips and looks in the read-ahead
  bool write_behind = true;   // a streamed output written by a thread of its own
  bool quiet_hits = true;     // the hits of a lone string replaced by a constant made in one loop
  bool hit_runs = true;       // those quiet hits that lie in the cursor's span made in one call
};

class SearchRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(600); }
  // A test that failed host calls or shrank the pools leaves neither
  // behind for the next.
  void TearDown() override {
    ResetHostFaults();
    SetPoolSizes(kHostPoolSizes);
    ResetAll();
    ::alarm(0);
  }

  void ResetAll() { ResetSearchState(); }

  // Runs one program over its text from a fresh state; false when the program does not compile.
  bool RunWith(const RunSpec& spec, const Shortcuts& shortcuts, Outcome* out) {
    ResetAll();
    MemoryScreen screen(80, 25);
    PollingKeyboard keyboard(spec.keys);
    keyboard.waiting_at = spec.waiting_at;
    InstallConsoleBackends(&screen, &keyboard);
    InstallExecHooks();
    if (spec.write_dialog != nullptr) g_text_hooks.write_dialog = spec.write_dialog;
    g_view = spec.view;
    g_run.this_file_options = g_run.all_files_options = spec.options;
    g_run.backup_flag = 0;
    g_run.input_named = true;
    g_run_loop.first_byte_skip = shortcuts.skip;
    g_run_loop.first_byte_check = shortcuts.check;
    g_run_loop.skip_in_read_ahead = shortcuts.skip_in_read_ahead;
    g_run_loop.quiet_hits = shortcuts.quiet_hits;
    g_run_loop.hit_runs = shortcuts.hit_runs;
    g_pattern_matcher.across_starts = shortcuts.across_starts;
    g_pattern_matcher.literal_scan = shortcuts.literal_scan;
    g_cursor_mode.lazy_lines = shortcuts.lazy_lines;
    g_expansion.direct_merge = shortcuts.direct_merge;
    g_expansion.pass_on = shortcuts.pass_on;
    g_expansion.leave_behind = shortcuts.leave_behind;
    g_expansion.count_once = shortcuts.count_once;
    g_cursor_mode.gap = shortcuts.gap;
    g_cursor_mode.quick_gap = shortcuts.quick_gap;
    g_cursor_mode.quick_move = shortcuts.quick_move;
    g_run_loop.search_facts = shortcuts.hit_facts;
    g_output_mode.write_behind = shortcuts.write_behind;
    g_pattern_matcher.lone_string = shortcuts.hit_facts;
    // Streaming of texts of any size, pulled every spec.pull_step bytes.
    g_run_loop.streaming = shortcuts.streaming;
    g_run_loop.stream_minimum = 0;
    g_run_loop.stream_pull_step = spec.pull_step;
    if (CompileProgram(spec.program.c_str(), spec.program.size()) != kOk) {
      InstallConsoleBackends(nullptr, nullptr);
      return false;
    }
    const std::string log = dir_ / "run.log";
    ::unlink(log.c_str());
    EXPECT_EQ(OpenLogFile(log), kOk);
    const std::string path = dir_.Write("t.txt", spec.text);
    out->status = ProcessFile(path);
    (void)CloseWindow(-1);
    CloseLogFile();
    FlushConsole();
    out->transcript = screen.Transcript(true);
    out->log = ScratchDirectory::Read(log);
    out->file = ScratchDirectory::Read(path);
    for (Value* v = g_program.first_number; v != nullptr; v = v->next)
      if (v->IsNamed() && !v->IsCall()) out->variables += v->name + "=" + std::to_string(v->number) + ";";
    for (Value* v = g_program.first_string; v != nullptr; v = v->next)
      if (v->IsNamed() && !v->IsCall() && v->has_string) out->variables += v->name + "=" + v->text + ";";
    out->stop = g_run.stop;
    out->cancelled = g_run.file_cancelled;
    out->aborted = g_run.run_aborted;
    out->polls = keyboard.positions;
    out->skipped = g_run_loop.skipped_positions;
    out->streamed = g_run_loop.streamed_bytes;
    out->quiet_hits = g_run_loop.quiet_hits_made;
    InstallConsoleBackends(nullptr, nullptr);
    return true;
  }

  ScratchDirectory dir_;
};

}  // namespace vdx::test
