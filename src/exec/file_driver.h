// The per-file driver: opens the main window on an input file, runs the
// search program over it and closes the main window (writing a changed
// text). Called by the run sequence once per file, or once with no path;
// uses the windows, the console and the run loop.
#pragma once

#include <optional>
#include <string_view>

#include "console/status.h"
#include "exec/run_loop.h"
#include "text/file_place.h"

namespace vdx {

// Runs the program over the file at `path` (its display path), or with no
// main window when there is none. 0, or the failure status of opening the
// file, which has been reported here. `run` runs the program over the
// search window: the run loop, or a stand-in of a test.
// `place`, when given, is where the walk found the file.
[[nodiscard]] Status ProcessFile(std::optional<std::string_view> path,
                                 Status (*run)() = RunProgram,
                                 const FilePlace* place = nullptr);

}  // namespace vdx
