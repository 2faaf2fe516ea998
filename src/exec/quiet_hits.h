// Quiet hits: the passes of a program that is one lone string replaced by
// a constant (exec/program_analysis.h, LoneStringReplace), made one after
// another in a loop while nothing is shown, logged or asked at a hit.
// Called by exec/run_loop between the first-byte skip and the pass; uses
// the skip, the cursor's replacement and the window's counters.
#pragma once

#include "console/status.h"
#include "language/compiled_program.h"

namespace vdx {

struct SkipPlan;  // exec/first_byte_skip.h
struct Window;    // text/window.h

// How the run loop goes on after the hits: with a failed replacement to
// report (status, then the run for the text stops), with the stop that a
// hit set, or with the pass at the cursor, from `resume` when the skip
// before it returned a statement to go on from (else from its start).
struct QuietHitsEnd {
  Status status = kOk;
  bool stop = false;
  Statement* resume = nullptr;
};

// At the start of a pass from the start statement, after the skip placed
// w's cursor: while the pass there is a hit of `search` that a pass would
// make with no dialog, no key poll and no failed read, makes it as the
// pass would (the match's counters and marks, the replacement, the end of
// the pass with the stream's pull) and then the skip to the next pass.
// Hands back, with nothing of that pass done, at the first pass that is
// not such a hit.
[[nodiscard]] QuietHitsEnd TakeQuietHits(SkipPlan& skip, Statement& search, Window& w);

}  // namespace vdx
