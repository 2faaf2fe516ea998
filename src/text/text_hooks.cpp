// The hook table through which the text layer reaches the run loop and the
// dialogs, with the defaults that apply until the exec layer installs them.
// Used by the windows and the per-file driver.
#include "text/text_hooks.h"

namespace vdx {

TextHooks g_text_hooks;

void ResetTextHooks() { g_text_hooks = TextHooks{}; }

Status CallRunProgram() {
  return g_text_hooks.run_program ? g_text_hooks.run_program() : kOk;
}

void CallStatisticsReport() {
  if (g_text_hooks.statistics_report) g_text_hooks.statistics_report();
}

PerformOptions CallWriteDialog(TextBuffer&) { return 0; }

void InstallTextHooks() {}

}  // namespace vdx
