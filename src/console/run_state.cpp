// The one run state and its reset for tests.
#include "console/run_state.h"

namespace vdx {

RunState g_run;

void ResetRunState() { g_run = RunState{}; }

}  // namespace vdx
