// vdxpack, the program-file writer: `vdxpack SOURCE [-o PROGRAM]` compiles
// the source and writes the program file (SOURCE.vdp by default, "-" for
// standard output); `--check SOURCE` only compiles; `-d PROGRAM` prints the
// source text of a program file. Called by vdxpack_main; uses the program
// loader.
#pragma once

namespace vdx {

// Returns 0 on success, 2 on any error (already reported on standard error,
// the compiler's error listing included).
[[nodiscard]] int RunVdxpack(int argc, char** argv);

}  // namespace vdx
