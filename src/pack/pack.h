// vdxpack, the program-file writer: `vdxpack SOURCE -o PROGRAM` compiles the
// source and writes the program file; `vdxpack -d PROGRAM` prints the source
// text of a program file. Called by vdxpack_main; uses the program loader.
#pragma once

namespace vdx {

// Returns 0 on success, 2 on any error (already reported on stderr or in the
// compiler's error listing).
[[nodiscard]] int RunVdxpack(int argc, char** argv);

}  // namespace vdx
