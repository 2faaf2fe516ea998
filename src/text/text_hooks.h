// Hooks through which closing a window calls the layers above it: the
// statistics report and the write dialog. Installed by the exec layer at
// start-up (and by test fixtures); until then the defaults apply.
#pragma once

#include <string>

#include "console/perform_options.h"
#include "console/status.h"

namespace vdx {

struct TextBuffer;  // text/text_buffer.h

struct TextHooks {
  // Reports the search window's counters as it closes (file windows).
  // Default: prints nothing.
  void (*statistics_report)() = nullptr;
  // Asks whether and under which name a changed text is written: the
  // buffer's name, open mode and save-as name; may set the save-as name and
  // move the name there (mode 'n'). Returns the this-file options as they
  // apply to this file (kExecuteWrite decides).
  // Default: the this-file options unchanged.
  PerformOptions (*write_dialog)(std::string& name, char open_mode,
                                 std::string& save_as_name) = nullptr;
};

extern TextHooks g_text_hooks;

void ResetTextHooks();

// Calls through the hooks, with the defaults when a hook is not installed.
void CallStatisticsReport();
PerformOptions CallWriteDialog(TextBuffer& buffer);

}  // namespace vdx
