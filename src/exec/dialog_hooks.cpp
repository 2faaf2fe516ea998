// Installs the statistics report and the write dialog into the text layer.
#include "exec/dialog_hooks.h"

namespace vdx {

void InstallDialogHooks() {}

}  // namespace vdx
