// The text rule: whether a file reads as text (line numbers, text display)
// or as binary (hex display), decided from its first block. Called by the
// text buffer when it reads the first block and by the file set's binary
// attribute (/a:b); uses nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdx {

// The number of text bytes in bytes[0..size): tab, LF, CR, 0x20 to 0x7F,
// and every byte of a valid UTF-8 multi-byte sequence, including one cut
// short by the end of the range. NUL, other control bytes and the bytes of
// invalid sequences (overlong forms, surrogates, above U+10FFFF, stray
// continuation bytes) are not text.
size_t CountTextBytes(const uint8_t* bytes, size_t size);

// True when the range (a first block, or any sample of a file) is empty or
// at least 95 % of it are text bytes.
bool IsTextSample(const uint8_t* bytes, size_t size);

// Test-only switch: the plain byte-by-byte count that the count taking
// eight printable ASCII bytes at a time must agree with.
struct TextRuleMode {
  bool plain = false;
};
extern TextRuleMode g_text_rule;

}  // namespace vdx
