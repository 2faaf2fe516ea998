// Quiet hits. A pass of a program that is one search statement, at a
// position where its lone string matches, does the same fixed work every
// time when the replace dialog is quiet (no show, confirm or log of
// replacements, no `show` keyword) and replacements are executed: it
// clears the pass's marks, counts its statement for the key poll, counts
// an attempt of the matcher, forgets what the matcher remembered across
// starts, sets the hit flag and the pass's marks, counts the match, notes
// the statement as the last to match, replaces through the cursor
// (counting the replacement and the edit, or the refusal and the failure
// to report), and ends the pass (the stream's pull when due; the cursor
// is already past the new text, so it does not advance). The loop does
// exactly that, then the skip to the next pass, as the run loop would.
//
// It hands the pass back to the run loop, before doing any of it, where
// the pass would do more or something else: the key poll falls on it or
// a key stopped the run (step counter), the text's read failed, the
// string does not match there or does not fit in the bytes the match may
// take, or a word check would need the byte before the cursor's block.
// A variable window is left to the run loop altogether.
#include "exec/quiet_hits.h"

#include <algorithm>
#include <string>

#include "console/run_state.h"
#include "exec/first_byte_skip.h"
#include "exec/literal_scan.h"
#include "exec/match_dialog.h"
#include "exec/pattern_matcher.h"
#include "exec/run_loop.h"
#include "language/character_kind.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/window.h"

namespace vdx {

namespace {

void Count(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// Whether the word checks pass for n bytes at the cursor, read as the
// matcher reads them (the block with the cursor's gap closed); false
// where they would need the byte before the block, which the search reads
// with a seek of its own.
bool WordChecksPass(const Window& w, uint16_t options, size_t n) {
  if (w.offset == 0) return false;
  MatchText text;
  const uint16_t offset = static_cast<uint16_t>(w.offset - CursorGapBefore(w));
  text.block = w.pointer - offset;
  text.used = static_cast<uint16_t>(offset + w.ahead);
  text.cursor_offset = offset;
  text.cursor_position = w.position;
  return PassesWordChecks(text, options, offset, n);
}

void CountBy(int32_t& counter, uint32_t n) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + n);
}

// After a hit made and its pull: the hits that follow in the cursor's
// span, as many as the passes between them would make before a key poll
// falls or the stream's pull is due, made in runs (ReplaceRunOfHits), and
// counted as those passes and the skips before them would count them.
void MakeRunsOfHits(const Statement& search, Window& w, uint8_t byte, const uint8_t* replacement,
                    uint16_t replacement_length) {
  HitRun run;
  run.byte = byte;
  run.replacement = replacement;
  run.replacement_length = replacement_length;
  while (!g_run.stop && g_run_loop.step_counter <= 0 && g_run_loop.key_poll_countdown > 1 &&
         !SearchTextFailed()) {
    // Each hit and each position skipped before it takes one from the
    // countdown, which must stay above 0 after the hit.
    run.budget = static_cast<uint64_t>(g_run_loop.key_poll_countdown - 1);
    run.max_hits = UINT32_MAX;
    run.stop_position = INT64_MAX;
    if (w.buffer->streaming) {
      // The pull comes due after a hit no earlier than this far on.
      run.stop_position = g_run_loop.stream_pulled_at +
                          std::min(g_run_loop.stream_pull_step, kStreamEditedStep);
    }
    uint64_t passed = 0;
    const uint32_t hits = ReplaceRunOfHits(w, run, &passed);
    if (hits == 0) return;
    g_run_loop.key_poll_countdown =
        static_cast<int16_t>(g_run_loop.key_poll_countdown - static_cast<int64_t>(passed + hits));
    g_run_loop.skipped_positions += passed;
    g_pattern_matcher.steps += hits;
    g_pattern_matcher.generation += hits;
    w.hit = 1;
    w.matched_in_pass = 1;
    g_run_loop.pass_progress = true;
    CountBy(w.matches, hits);
    CountBy(w.replaced, hits);
    g_run_loop.last_match_flags = search.kind;
    g_run_loop.edit_count += hits;
    g_run_loop.quiet_hits_made += hits;
    g_run_loop.run_hits_made += hits;
    PullWhenDue(w);
  }
}

}  // namespace

QuietHitsEnd TakeQuietHits(SkipPlan& skip, Statement& search, Window& w) {
  QuietHitsEnd end;
  const PerformOptions options = g_run.this_file_options;
  if (!g_run_loop.quiet_hits || !g_run_loop.search_facts || !g_pattern_matcher.lone_string ||
      (w.kind & kWindowVariable) || w.buffer == nullptr || !(options & kExecuteReplace) ||
      !ReplaceDialogIsQuiet(search.kind, options))
    return end;
  const PatternElement& element = *search.pattern;
  const std::string& literal = element.subject->text;
  const bool case_sensitive = (element.options & kOptionCaseSensitive) != 0;
  const bool word_checks = (element.options & (kOptionWord | kOptionCword)) != 0;
  const size_t length = literal.size();
  const std::string& constant = search.replacement->operand->text;
  const auto* replacement = reinterpret_cast<const uint8_t*>(constant.data());
  const auto replacement_length =
      static_cast<uint16_t>(std::min<size_t>(constant.size(), kReplacementCapacity));

  int runs = -1;  // whether hits are made in runs: not yet asked
  for (;;) {
    // The pass at the cursor, if it is such a hit.
    if (g_run_loop.step_counter > 0 || g_run_loop.key_poll_countdown <= 1) return end;
    if (w.pointer == nullptr || length > std::min<uint16_t>(w.ahead, kMaxMatch)) return end;
    if (!LiteralEquals(w.pointer, literal, case_sensitive)) return end;
    if (word_checks && !WordChecksPass(w, element.options, length)) return end;
    if (SearchTextFailed()) return end;

    --g_run_loop.key_poll_countdown;
    ++g_pattern_matcher.steps;
    ForgetAcrossStarts();
    w.hit = 1;
    w.matched_in_pass = 1;
    g_run_loop.pass_progress = true;
    Count(w.matches);
    g_run_loop.last_match_flags = search.kind;
    if (const Status s = ReplaceAtCursor(w, static_cast<uint16_t>(length), replacement,
                                         replacement_length);
        s != kOk) {
      Count(w.not_replaced);
      end.status = s;
      return end;
    }
    Count(w.replaced);
    ++g_run_loop.edit_count;
    ++g_run_loop.quiet_hits_made;
    if (g_run.stop) {
      end.stop = true;
      return end;
    }
    PullWhenDue(w);
    // The hits after it that lie in the cursor's span, made in runs where
    // the skip finds the next pass by a search for the string's one byte,
    // that byte is the whole match (no case of its own, no word check)
    // and a pass is one statement. Asked at the first hit, so that passes
    // with no hit pay nothing for it.
    if (runs < 0) {
      runs = g_run_loop.hit_runs && skip.lone_byte && length == 1 && !word_checks &&
             skip.usable && g_run_loop.first_byte_skip && !skip.reads_initial_hit &&
             skip.statements_per_pass == 1 &&
             (case_sensitive || ToLowerChar(static_cast<uint8_t>(literal[0])) ==
                                    ToUpperChar(static_cast<uint8_t>(literal[0])));
    }
    if (runs > 0)
      MakeRunsOfHits(search, w, static_cast<uint8_t>(literal[0]), replacement, replacement_length);

    // The next pass, from the skip on.
    if (Statement* resume = SkipFailingPasses(skip, w)) {
      end.resume = resume;
      return end;
    }
  }
}

}  // namespace vdx
