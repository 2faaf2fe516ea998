// Write dialog.
#include "exec/write_dialog.h"

#include "console/run_state.h"

namespace vdx {

PerformOptions WriteDialog(std::string&, char, std::string&) {
  return g_run.this_file_options;
}

}  // namespace vdx
