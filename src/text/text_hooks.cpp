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
  if (g_text_hooks.write_dialog && buffer.open_mode != 'n' && buffer.place.IsHeld() &&
      buffer.place.Path() != buffer.name) {
    // A file reached through a link is written at its target: the question
    // and the log line name the file that is written (its backup is made
    // beside it), so that the log leads to both.
    std::string written = buffer.place.Path();
    return g_text_hooks.write_dialog(written, buffer.open_mode, buffer.save_as_name);
  }
  if (g_text_hooks.write_dialog)
    return g_text_hooks.write_dialog(buffer.name, buffer.open_mode, buffer.save_as_name);
  // Without the dialog a changed text is written exactly when execute write
  // is on, a new file ('n') under its own name.
  return g_run.this_file_options;
}

}  // namespace vdx
