// Match and replace dialogs.
#include "exec/match_dialog.h"

#include "console/run_state.h"

namespace vdx {

PerformOptions MatchDialog(uint16_t) { return g_run.this_file_options; }

PerformOptions ReplaceDialog(uint16_t, const char*, uint16_t) {
  return g_run.this_file_options;
}

}  // namespace vdx
