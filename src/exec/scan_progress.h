// Progress of the scan of the search window's file, for the terminal's
// status line. Called by the run loop at its key poll; reads the search
// window (text/) and reports through console/.
#pragma once

#include <cstdint>

namespace vdx {

// The file's name and how far the scan has got into its size: the
// position of the pass that polls the keyboard.
void ReportScanProgress(int32_t position);

}  // namespace vdx
