// Installs the statistics report and the write dialog into the hooks the
// text layer calls when a window closes.
#include "exec/dialog_hooks.h"

#include "exec/statistics_dialog.h"
#include "exec/write_dialog.h"
#include "text/text_hooks.h"

namespace vdx {

void InstallDialogHooks() {
  g_text_hooks.statistics_report = StatisticsReport;
  g_text_hooks.write_dialog = WriteDialog;
}

}  // namespace vdx
