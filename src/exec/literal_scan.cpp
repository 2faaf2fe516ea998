// Literal comparison and scanning for the pattern matcher: the candidates
// for the first byte (one byte, or a letter and its case partner) are found
// with a memory scan, then the rest and the word checks decide.
#include "exec/literal_scan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace vdx {

namespace {

// Offset of the first a or b in p[0..n), or n.
size_t FindEither(const uint8_t* p, size_t n, uint8_t a, uint8_t b) {
  if (a == b) {
    const void* hit = std::memchr(p, a, n);
    return hit != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) : n;
  }
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const uint32_t mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

}  // namespace

int32_t FindLiteral(const MatchText& text, std::string_view literal, uint16_t options,
                    uint16_t from, uint16_t last) {
  if (literal.empty() || from > last) return -1;
  const bool case_sensitive = (options & kOptionCaseSensitive) != 0;
  const uint8_t first = static_cast<uint8_t>(literal[0]);
  // ToLowerChar folds only A-Z, so a byte matches the first one folded when
  // it is that byte or its ASCII case partner.
  uint8_t partner = first;
  if (!case_sensitive) {
    if (first >= 'A' && first <= 'Z') partner = static_cast<uint8_t>(first + 32);
    if (first >= 'a' && first <= 'z') partner = static_cast<uint8_t>(first - 32);
  }
  const std::string_view rest = literal.substr(1);
  size_t at = from;
  const size_t end = static_cast<size_t>(last) + 1;
  while (at < end) {
    at += FindEither(text.block + at, end - at, first, partner);
    if (at >= end) break;
    if (LiteralEquals(text.block + at + 1, rest, case_sensitive) &&
        PassesWordChecks(text, options, static_cast<uint16_t>(at), literal.size()))
      return static_cast<int32_t>(at);
    ++at;
  }
  return -1;
}

}  // namespace vdx
