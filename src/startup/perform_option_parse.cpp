// Perform-option letter syntax (stub).
#include "startup/perform_option_parse.h"

#include "console/run_state.h"

namespace vdx {

PerformOptions PerformOptionBits(char, char) { return 0; }

int8_t ParsePerformOptionsInto(std::string_view, PerformOptions&) { return 0; }

// Passes g_run.this_file_options by reference and returns the callee's result unchanged;
// g_run.all_files_options is not handed over here.
int8_t ParsePerformOptions(std::string_view text) {
  return ParsePerformOptionsInto(text, g_run.this_file_options);
}

}  // namespace vdx
