// Fuzz target: the search-language compiler on arbitrary program text,
// errors listed to an in-memory console; the compiled program is dropped
// after each input.
#include <cstddef>
#include <cstdint>

#include "fuzz_console.h"
#include "language/compiled_program.h"
#include "language/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vdx::fuzz::InputConsole console;
  vdx::ResetCompiledProgram();
  (void)vdx::CompileProgram(reinterpret_cast<const char*>(data), size);
  vdx::ResetCompiledProgram();
  return 0;
}
