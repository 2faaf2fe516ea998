// The write dialog: before a changed text is written, tell which file is
// written and ask to write, not write, save under another name, change the
// perform options or quit; and take the name of a file opened with mode 'n'.
// Called by BeginWrite through text/text_hooks.h. Prints and reads through
// console/; looks names up through host/file_system.
#pragma once

#include <string>

#include "console/perform_options.h"

namespace vdx {

// name: the buffer's file name (may be emptied: a mode 'n' file's name moves
// to save_as_name); open_mode: 'r', 'w' or 'n'; save_as_name: empty or the
// name to write to instead, set here. Returns the this-file options as they
// apply to this file; the caller writes exactly when kExecuteWrite is set,
// to save_as_name when not empty, else to name.
PerformOptions WriteDialog(std::string& name, char open_mode,
                           std::string& save_as_name);

}  // namespace vdx
