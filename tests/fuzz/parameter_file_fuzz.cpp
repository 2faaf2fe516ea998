// Fuzz target: the splitter of parameter-file text into arguments. An
// argument is made of the text's own bytes with quotes removed, so the
// arguments together never hold more bytes than the text; without a quote
// in the text, each argument is a non-empty run of bytes above the blank.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "startup/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = vdx::SplitParameterText(text);
  const bool quoted = text.find_first_of("\"`") != std::string_view::npos;
  size_t total = 0;
  for (const std::string& arg : args) {
    total += arg.size();
    if (quoted) continue;
    if (arg.empty()) __builtin_trap();
    for (char c : arg) {
      if (static_cast<unsigned char>(c) <= 32) __builtin_trap();
    }
  }
  if (total > size) __builtin_trap();
  return 0;
}
