// The run sequence of vdxrts (stub until its stages exist).
#include "startup/run_sequence.h"

namespace vdx {

int RunVdxrts(int, char**) { return 2; }

void RunListingInterruptDialog(const char*) {}

}  // namespace vdx
