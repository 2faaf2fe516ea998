// The text rule over a first block. Called by the text buffer and the file
// set's binary attribute; uses nothing else.
#include "text/text_rule.h"

namespace vdx {

bool IsTextSample(const uint8_t* bytes, size_t size) {
  if (size == 0) return true;
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = bytes[i];
    if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7F)) ++count;
  }
  return 100 * count / size >= 95;
}

}  // namespace vdx
