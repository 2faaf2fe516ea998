// Installs the execution layer into the hooks the lower layers declare:
// the element references of the value
// layer, and the hooks of the dialogs and built-in functions. Called by the
// run sequence at start-up and by test fixtures.
#pragma once

namespace vdx {

void InstallExecHooks();

}  // namespace vdx
