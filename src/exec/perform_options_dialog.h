// The perform-options dialog: set or reset modes of kinds of events for this
// file or all files, batch mode, okay and cancel; and StoreWindowOptions,
// which keeps the this-file options with the search window. Used by every
// dialog and the run loop's cmd prompt. Prints and reads through console/;
// reads the window table (text/).
#pragma once

#include <cstdint>

#include "console/perform_options.h"

namespace vdx {

// Result bits of the dialogs, also the argument of StoreWindowOptions.
inline constexpr uint16_t kOptionsThisFile = 0x01;
inline constexpr uint16_t kOptionsAllFiles = 0x02;

// What batch mode keeps: logging and execution; every show and confirm bit
// and show output are cleared.
inline constexpr PerformOptions kBatchModeKeep = 0xBF00;

// Edits both words (normally g_run.this_file_options and
// g_run.all_files_options) on copies and commits them on okay or batch
// mode. Returns 0 when cancelled or nothing changed, else kOptionsThisFile
// OR kOptionsAllFiles for what changed. A commit that leaves the this-file
// options 0 sets the stop flag; the all-files options 0, the run-aborted
// flag.
uint16_t PerformOptionsDialog(PerformOptions& this_file,
                              PerformOptions& all_files);

// Batch mode on the copies: -1 on Escape, 1 for this file, 3 for all files.
int16_t BatchModeDialog(PerformOptions& this_file, PerformOptions& all_files);

// With kOptionsThisFile and a search window, the search window's options
// word becomes the this-file options. kOptionsAllFiles needs nothing.
void StoreWindowOptions(uint16_t which);

// True when the main window is the search window (also both none): only
// then are the all-files options offered and stored.
bool MainWindowIsSearchWindow();

}  // namespace vdx
