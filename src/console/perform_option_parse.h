// The letter syntax of the perform options, shared by /p on the command line
// and the built-in function #options. Works on g_run.this_file_options.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/perform_options.h"

namespace vdx {

// Bits selected by a mode letter (c s d l e a) and a kind letter
// (m r s w o a); 0 when the pair is invalid (also for unknown letters).
PerformOptions PerformOptionBits(char mode, char kind);

// options -> { byte } [':' group { ':' group }]
// group -> [ '+' | '-' ] mode { kind } | [ '+' | '-' ] 'b' { byte }
// The text is expected in lower case. Returns 1 when at least one pair was
// applied and none was invalid (g_run.this_file_options replaced), 0 when the
// text held no pair, -1 when any pair was invalid (nothing changes).
[[nodiscard]] int8_t ParsePerformOptions(std::string_view text);

// The same parse on a given word instead of the this-file options.
[[nodiscard]] int8_t ParsePerformOptionsInto(std::string_view text, PerformOptions& options);

}  // namespace vdx
