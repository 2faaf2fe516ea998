// The hook table through which closing a window reaches the dialogs, with
// the defaults that apply until the exec layer installs them, and the
// installation of the text layer's own hooks into the value layer. Used by
// the windows and the text files.
#include "text/text_hooks.h"

#include "console/run_state.h"
#include "language/value.h"
#include "text/text_buffer.h"
#include "text/window.h"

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

void InstallTextHooks() {
  g_value_hooks.take_window_text = [](const Value& value, std::string* out) {
    return TakeVariableWindowText(value, out);
  };
  g_value_hooks.update_windows = [](Value& value) { UpdateVariableWindows(value); };
}

}  // namespace vdx
