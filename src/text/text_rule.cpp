// The text rule over a file's first block: ASCII text bytes and valid
// UTF-8 sequences count as text. Called by the text buffer and the file
// set's binary attribute (/a:b); uses nothing else.
#include "text/text_rule.h"

#include <cstring>

namespace vdx {

TextRuleMode g_text_rule;

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes from 0x20 to 0x7F: no high bit, and none below 0x20.
bool AllPrintableAscii(const uint8_t* p) {
  uint64_t x = 0;
  std::memcpy(&x, p, sizeof x);
  return ((x | ((x - 0x20 * kOnes) & ~x)) & kHighBits) == 0;
}

bool IsAsciiText(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7F); }

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that lead byte c opens (0 for a byte
// that opens none), and the range its second byte must lie in: the narrow
// ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and
// code points above U+10FFFF.
struct Lead {
  uint8_t length;
  uint8_t low;
  uint8_t high;
};

Lead LeadOf(uint8_t c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};  // C0, C1, F5 to FF and continuation bytes
}

// The number of bytes at bytes[at..size) that form a valid UTF-8
// sequence, or one cut short by `size` whose present bytes are valid; 0
// when none starts there.
size_t Utf8SequenceAt(const uint8_t* bytes, size_t at, size_t size) {
  const Lead lead = LeadOf(bytes[at]);
  if (lead.length == 0) return 0;
  size_t n = 1;
  for (; n < lead.length && at + n < size; ++n) {
    const uint8_t c = bytes[at + n];
    const bool fits = n == 1 ? c >= lead.low && c <= lead.high : IsContinuation(c);
    if (!fits) return 0;
  }
  return n;
}

}  // namespace

size_t CountTextBytes(const uint8_t* bytes, size_t size) {
  size_t count = 0;
  size_t at = 0;
  while (at < size) {
    if (!g_text_rule.plain && size - at >= 8 && AllPrintableAscii(bytes + at)) {
      count += 8;
      at += 8;
      continue;
    }
    const uint8_t c = bytes[at];
    if (c < 0x80) {
      if (IsAsciiText(c)) ++count;
      ++at;
      continue;
    }
    // An invalid lead counts as one binary byte; what follows is judged
    // afresh, so its continuation bytes are stray and binary too.
    const size_t n = Utf8SequenceAt(bytes, at, size);
    if (n == 0) {
      ++at;
      continue;
    }
    count += n;
    at += n;
  }
  return count;
}

bool IsTextSample(const uint8_t* bytes, size_t size) {
  if (size == 0) return true;
  return 100 * CountTextBytes(bytes, size) / size >= 95;
}

}  // namespace vdx
