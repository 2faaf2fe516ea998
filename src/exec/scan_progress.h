// Progress of the scan of the search window's file, for the terminal's
// status line. Called by the run loop at its key poll; reads the search
// window (text/) and reports through console/.
#pragma once

namespace vdx {

// The file's name and how far the main cursor has got into its size.
void ReportScanProgress();

}  // namespace vdx
