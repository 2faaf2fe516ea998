// The match and replace dialogs: after a search statement matched, show the
// match (and its replacement) in context, ask the user when the perform
// options want confirmation, log it, and record the answer in the options
// and the run flags. Called by the run loop's ExecuteSearch with the main
// cursor at the match start. Uses show_match, view_dialog,
// perform_options_dialog, the console and the window table.
#pragma once

#include <cstdint>

#include "console/perform_options.h"
#include "language/compiled_program.h"

namespace vdx {

// Keeps only show and log of statistic and write: what cancel and quit
// leave of an options word.
inline constexpr PerformOptions kCancelKeepBits = 0x0C0C;

// Returns the this-file options as they apply to this match, after the
// statement's show/noshow override and the user's answer.
PerformOptions MatchDialog(uint16_t length);

// The same for a replacement; the caller replaces exactly when the result
// has kExecuteReplace.
PerformOptions ReplaceDialog(uint16_t length, const char* replacement,
                             uint16_t replacement_length);

// Whether ReplaceDialog has nothing to show, ask or log for a match of a
// search of this kind (its show/noshow keywords) under these options: it
// then answers the options themselves, and the caller need not call it.
inline bool ReplaceDialogIsQuiet(uint16_t search_kind, PerformOptions options) {
  return !(search_kind & kSearchShow) &&
         !(options & (kShowReplace | kConfirmReplace | kLogReplace));
}

}  // namespace vdx
