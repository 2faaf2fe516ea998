// The run sequence of vdxrts: console start-up, command line, compilation,
// the loop over the file set, the closing statistics and the exit status.
// Called by vdxrts_main; uses every layer below.
#pragma once

namespace vdx {

// Runs vdxrts with its command line; returns the exit status (0 files found,
// 1 none found, 2 command-line or program errors, or #exit_code & 0x7FFF).
[[nodiscard]] int RunVdxrts(int argc, char** argv);

// The sequence itself, on the console back ends already installed (tests
// install in-memory ones; RunVdxrts starts the real console around it).
[[nodiscard]] int RunSequence(int argc, char** argv);

// Listing mode: a key was pressed while names scroll; asks whether to go on
// and on q clears the perform options and sets the run-aborted flags.
void RunListingInterruptDialog(const char* specification);

}  // namespace vdx
