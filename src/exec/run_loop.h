// The run loop: walks the compiled statement list once per cursor position
// (a pass) over the search window, with begin, end, stop and eof, the key
// poll every 1000 statements and the INTERRUPT cmd prompt with its view
// prompt, and the report of a failed statement. Called by the per-file
// driver through the text hooks; executes statements through
// exec/statement_execution.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/status.h"
#include "exec/pattern_matcher.h"
#include "language/compiled_program.h"
#include "text/window.h"

namespace vdx {

inline constexpr int16_t kKeyPollInterval = 1000;
inline constexpr uint16_t kReplacementCapacity = 1024;
// A text streams from this size on: below it the whole text stays in the
// pools anyway, and the write at the end costs no swap traffic.
inline constexpr int64_t kStreamMinimum = int64_t{1} << 20;
// A streamed text's finished blocks are pulled every so many bytes of the
// cursor's progress, long before the pools would page them out; after a
// change, already once the cursor has gone kStreamEditedStep further, so
// that changed blocks go out before a long stretch without hits could
// page them to the swap file.
inline constexpr int32_t kStreamPullStep = 128 * 1024;
inline constexpr int32_t kStreamEditedStep = 16 * 1024;

// Run-loop state, run-wide (step counter and countdown carry over from file
// to file). step_counter: -1 running freely, 1 a key was pressed (stop at
// the next statement start), 0 while the cmd prompt runs.
struct RunLoopState {
  int16_t step_counter = -1;
  int16_t key_poll_countdown = kKeyPollInterval;  // dialogs set 0 to poll at once
  uint16_t last_match_flags = 0;  // kind of the search statement that matched last
  bool no_input_reported = false;  // "no input files" is said once per run
  // Per pass: a non-empty match, or a move or switch that changed the
  // cursor's place. A pass with matches but no progress (only empty
  // matches) still moves the cursor on by one byte.
  bool pass_progress = false;
  uint32_t edit_count = 0;          // replacements made (eof re-entry check)
  uint8_t hit_without_window = 0;   // the hit flag while there is no search window
  bool first_byte_skip = true;      // test-only switch: false runs every pass
  bool first_byte_check = true;     // test-only switch: false gives every attempt to the matcher
  bool search_facts = true;         // test-only switch: false works out a search's fixed facts at every hit
  // Test-only switch: the skip makes the key polls of the passes it skips
  // and looks for its next position in the read-ahead (false: it stops
  // before the pass that polls, and at the end of the expansion).
  bool skip_in_read_ahead = true;
  // Test-only switch: false runs every hit of a lone string replaced by a
  // constant as a pass of its own (exec/quiet_hits.h).
  bool quiet_hits = true;
  // Test-only switch: false makes each quiet hit with a skip, a move and
  // a replacement of its own, where a run of them in the cursor's span is
  // made in one call (text/cursor.h, ReplaceRunOfHits).
  bool hit_runs = true;
  int32_t polled_position = -1;     // of the pass whose key poll is under way; -1 outside one
  uint64_t skipped_positions = 0;   // passed over by the skip (tests, benchmarks)
  uint64_t quiet_hits_made = 0;     // hits made by the loop of quiet hits (tests, benchmarks)
  uint64_t run_hits_made = 0;       // of them, those made in runs within the span (tests)
  bool streaming = true;            // test-only switch: false keeps every text whole to the end
  int64_t stream_minimum = kStreamMinimum;  // tests lower it to stream small texts
  int32_t stream_pull_step = kStreamPullStep;  // cursor progress between pulls; tests lower it
  uint64_t streamed_bytes = 0;      // text handed to outputs as the scans went (tests, benchmarks)
  // The current text's last pull: the cursor position and the edits made by then.
  int64_t stream_pulled_at = 0;
  uint32_t stream_pull_edits = 0;
  std::array<char, kReplacementCapacity> replacement{};
};

extern RunLoopState g_run_loop;

void ResetRunLoop();

// The key poll of a pass at `position`, for a skip that passes over it:
// the scan's progress, and any keys waiting read, so that the INTERRUPT
// prompt comes at that pass (step_counter is then 1). True when keys came.
bool PollSkippedPass(int32_t position);

// Hands the finished blocks of the streamed text in w to its output.
void PullFinishedBlocks(Window& w);

// The end of a pass over a streamed text: when the cursor has gone far
// enough on, or on from a change, its finished blocks are handed to the
// output. Inline: asked at the end of every pass.
inline void PullWhenDue(Window& w) {
  if (!w.buffer->streaming) return;
  const int64_t gone = int64_t{w.position} - g_run_loop.stream_pulled_at;
  if (gone >= g_run_loop.stream_pull_step ||
      (g_run_loop.edit_count != g_run_loop.stream_pull_edits &&
       gone >= std::min(g_run_loop.stream_pull_step, kStreamEditedStep)))
    PullFinishedBlocks(w);
}

// Runs g_program over the search window until the program stops, fails,
// the user quits or the text is exhausted (without eof). Returns 0.
[[nodiscard]] Status RunProgram();

// Reports a failed statement's status once (queued message first), as the
// run loop does before it stops the program for the file; with the
// statement, also where it failed: the file and line of the cursor, and
// the statement's line, number and text as the compiler's listing shows
// them.
void ReportRunFailure(Status status, const Statement* statement = nullptr);

}  // namespace vdx
