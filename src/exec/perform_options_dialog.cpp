// Perform-options dialog, batch mode and StoreWindowOptions.
#include "exec/perform_options_dialog.h"

namespace vdx {

uint16_t PerformOptionsDialog(PerformOptions&, PerformOptions&) { return 0; }
int16_t BatchModeDialog(PerformOptions&, PerformOptions&) { return -1; }
void StoreWindowOptions(uint16_t) {}
bool MainWindowIsSearchWindow() { return true; }

}  // namespace vdx
