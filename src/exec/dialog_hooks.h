// Installs the dialogs into the hooks the text layer calls when a window
// closes (statistics report, write dialog). Called by the run sequence at
// start-up and by test fixtures.
#pragma once

namespace vdx {

void InstallDialogHooks();

}  // namespace vdx
