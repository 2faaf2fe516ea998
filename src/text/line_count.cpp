// Line and column bookkeeping: line feeds counted thirty-two bytes at a
// time where the processor has AVX2, else sixteen, with vector compares
// (eight at a time with exact zero-byte masks where there are none), the
// last line feed found the same way from the end, and
// the column counted byte by byte only over what follows it when that holds
// a tab. The plain twin counts every byte. Used by the text buffer and the
// cursors.
#include "text/line_count.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VDX_LINE_COUNT_AVX2 1
#endif

namespace vdx {

LineCountMode g_line_count;

void ResetLineCount() { g_line_count = LineCountMode{}; }

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFULL;
constexpr uint64_t kLowLanes = 0x0001000100010001ULL;
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

uint64_t Load(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The top bit of every byte of `word` that is a line feed, and no other bit
// (no carries between bytes, unlike the quick has-zero test).
uint64_t LineFeedMask(uint64_t word) {
  uint64_t x = word ^ kLineFeeds;
  uint64_t y = (x & kLow7) + kLow7;
  return ~(y | x | kLow7);
}

// Index in memory order of the last marked byte of a non-zero mask.
size_t LastMarked(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(63 - std::countl_zero(mask)) / 8;
  } else {
    return 7 - static_cast<size_t>(std::countr_zero(mask)) / 8;
  }
}

uint32_t ColumnAfterByte(uint32_t column, uint8_t c) {
  return c == '\t' ? (column / 8 + 1) * 8 : column + 1;
}

LineCount CountPlain(const uint8_t* bytes, size_t size, uint32_t column) {
  LineCount count;
  bool tab = false;
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = bytes[i];
    if (c == '\n') {
      ++count.line_feeds;
      column = 0;
      tab = false;
    } else {
      tab = tab || c == '\t';
      column = ColumnAfterByte(column, c);
    }
  }
  count.column = column;
  count.tab_in_last_line = tab;
  return count;
}

#if defined(VDX_LINE_COUNT_AVX2)
// Line feeds of the leading multiple of 32 bytes, 32 at a time, on
// processors that have AVX2; *done is how many bytes were counted.
__attribute__((target("avx2"))) uint32_t CountLineFeedsWide(const uint8_t* bytes, size_t size,
                                                              size_t* done) {
  uint32_t total = 0;
  size_t i = 0;
  const __m256i line_feed = _mm256_set1_epi8('\n');
  while (size - i >= 32) {
    __m256i counters = _mm256_setzero_si256();
    size_t chunks = (size - i) / 32;
    if (chunks > 255) chunks = 255;
    for (size_t k = 0; k < chunks; ++k, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
      counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(v, line_feed));
    }
    const __m256i sums = _mm256_sad_epu8(counters, _mm256_setzero_si256());
    total += static_cast<uint32_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                   _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  *done = i;
  return total;
}

const bool g_has_avx2 = [] {
  __builtin_cpu_init();  // may run before the library's own detection
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Line feeds of a span, a word at a time: byte counters in one word, summed
// before any of them can pass 255.
uint32_t CountLineFeeds(const uint8_t* bytes, size_t size) {
  uint32_t total = 0;
  size_t i = 0;
#if defined(VDX_LINE_COUNT_AVX2)
  if (g_has_avx2 && size >= 64) total = CountLineFeedsWide(bytes, size, &i);
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: each compare gives -1 per line feed, so the
  // byte counters go up by one; summed before any can pass 255.
  const __m128i line_feed = _mm_set1_epi8('\n');
  while (size - i >= 16) {
    __m128i counters = _mm_setzero_si128();
    size_t chunks = (size - i) / 16;
    if (chunks > 255) chunks = 255;
    for (size_t k = 0; k < chunks; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, line_feed));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    total += static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<uint32_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  while (size - i >= 8) {
    uint64_t counters = 0;
    size_t words = (size - i) / 8;
    if (words > 255) words = 255;
    for (size_t k = 0; k < words; ++k, i += 8) counters += LineFeedMask(Load(bytes + i)) >> 7;
    // Bytes into 16-bit lanes (each at most 510), then the lanes summed.
    uint64_t lanes = (counters & kEvenBytes) + ((counters >> 8) & kEvenBytes);
    total += static_cast<uint32_t>((lanes * kLowLanes) >> 48);
  }
  for (; i < size; ++i) total += bytes[i] == '\n';
  return total;
}

// Offset just past the last line feed of the span; 0 when it has none.
size_t AfterLastLineFeed(const uint8_t* bytes, size_t size) {
  size_t end = size;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  while (end >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end - 16));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed)));
    if (mask != 0) return end - 16 + static_cast<size_t>(31 - std::countl_zero(mask)) + 1;
    end -= 16;
  }
#endif
  while (end % 8 != 0) {
    if (bytes[end - 1] == '\n') return end;
    --end;
  }
  while (end >= 8) {
    uint64_t mask = LineFeedMask(Load(bytes + end - 8));
    if (mask != 0) return end - 8 + LastMarked(mask) + 1;
    end -= 8;
  }
  return 0;
}

// Short spans (a single step of the run loop) are not worth the set-up.
constexpr size_t kShortSpan = 16;

// The column after bytes[line, size), the last line, from `column`.
void CountTail(const uint8_t* bytes, size_t size, size_t line, uint32_t column, LineCount* count) {
  const uint8_t* tail = bytes + line;
  size_t tail_size = size - line;
  if (std::memchr(tail, '\t', tail_size) == nullptr) {
    count->column = column + static_cast<uint32_t>(tail_size);
    return;
  }
  for (size_t i = 0; i < tail_size; ++i) column = ColumnAfterByte(column, tail[i]);
  count->column = column;
  count->tab_in_last_line = true;
}

}  // namespace

LineCount CountSpan(const uint8_t* bytes, size_t size, uint32_t start_column) {
  if (g_line_count.plain || size <= kShortSpan) return CountPlain(bytes, size, start_column);
  LineCount count;
  count.line_feeds = CountLineFeeds(bytes, size);
  size_t line = count.line_feeds == 0 ? 0 : AfterLastLineFeed(bytes, size);
  CountTail(bytes, size, line, count.line_feeds == 0 ? start_column : 0, &count);
  return count;
}

LineCount CountLastLine(const uint8_t* bytes, size_t size) {
  if (g_line_count.plain || size <= kShortSpan) {
    LineCount count = CountPlain(bytes, size, 0);
    count.line_feeds = 0;
    return count;
  }
  LineCount count;
  CountTail(bytes, size, AfterLastLineFeed(bytes, size), 0, &count);
  return count;
}

void CountLines(const uint8_t* bytes, size_t size, uint16_t* line_feeds, int32_t* column) {
  LineCount count = CountSpan(bytes, size, column ? static_cast<uint32_t>(*column) : 0);
  *line_feeds = static_cast<uint16_t>(count.line_feeds);
  if (column) *column = static_cast<int32_t>(count.column);
}

}  // namespace vdx
