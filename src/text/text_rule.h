// The text rule: whether the first block of a file holds text or binary
// data, from the share of text bytes in it. Used by the text buffer when it
// reads a first block and by the file set's binary attribute (/a:b).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdx {

// True when at least 95 in 100 of the bytes are text bytes (tab, line
// feed, carriage return, 32..127); an empty sample is text.
bool IsTextSample(const uint8_t* bytes, size_t size);

}  // namespace vdx
