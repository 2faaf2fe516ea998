// The per-file driver: opens the main window on an input file, runs the
// search program over it and closes the main window (writing a changed
// text). Called by the run sequence once per file, or once with no path;
// uses the windows, the console and the run-program hook.
#pragma once

#include <optional>
#include <string_view>

#include "console/status.h"

namespace vdx {

// Runs the program over the file at `path` (its display path), or with no
// main window when there is none. 0, or the failure status of opening the
// file, which has been reported here.
[[nodiscard]] Status ProcessFile(std::optional<std::string_view> path);

}  // namespace vdx
