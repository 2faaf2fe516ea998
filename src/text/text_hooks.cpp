// The hook table through which closing a window reaches the dialogs, with
// the defaults that apply until the exec layer installs them. Used by the
// windows and the text files.
#include "text/text_hooks.h"

#include "console/run_state.h"
#include "text/text_buffer.h"

namespace vdx {

TextHooks g_text_hooks;

void ResetTextHooks() { g_text_hooks = TextHooks{}; }

void CallStatisticsReport() {
  if (g_text_hooks.statistics_report) g_text_hooks.statistics_report();
}

PerformOptions CallWriteDialog(TextBuffer& buffer) {
  if (g_text_hooks.write_dialog)
    return g_text_hooks.write_dialog(buffer.name, buffer.open_mode, buffer.save_as_name);
  // Without the dialog a changed text is written exactly when execute write
  // is on, a new file ('n') under its own name.
  return g_run.this_file_options;
}

}  // namespace vdx
