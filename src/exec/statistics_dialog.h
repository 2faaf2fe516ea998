// The statistics report of a closing file window: matches, replacements and
// declined replacements, an optional confirm prompt, and the log line.
// Called through the window-closing hook (text/text_hooks.h, installed by
// dialog_hooks). Prints and reads through console/.
#pragma once

namespace vdx {

// Reports on the search window (a file window being closed); prints
// nothing when it had no match.
void StatisticsReport();

}  // namespace vdx
