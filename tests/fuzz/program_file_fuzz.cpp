// Fuzz target: a program file's image as the /f: option loads it (framing
// checks and descrambling with the file's size as capacity), then the
// unquote step and the compiler on the payload. Also checks that writing
// the payload again gives an image that decodes to the same payload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/run_state.h"
#include "fuzz_console.h"
#include "language/compiled_program.h"
#include "startup/program_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  std::string payload;
  if (vdx::DecodeProgramImage(image, static_cast<uint32_t>(size), payload) != vdx::kLoadOk) return 0;

  std::string again;
  if (vdx::DecodeProgramImage(vdx::EncodeProgramImage(payload), 0xFFFF, again) != vdx::kLoadOk ||
      again != payload) {
    __builtin_trap();
  }

  vdx::fuzz::InputConsole console;
  vdx::ResetRunState();
  vdx::ResetCompiledProgram();
  vdx::g_run.program_text = payload;
  vdx::g_run.program_loaded = true;
  (void)vdx::UnquoteAndCompile();
  vdx::ResetCompiledProgram();
  vdx::ResetRunState();
  return 0;
}
