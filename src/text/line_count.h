// Line and column bookkeeping over a span of text: the line feeds in it and
// the column after it, counted a machine word at a time, with the column
// taken only from the bytes after the span's last line feed. Used by the
// text buffer (block counts, end columns) and the cursors (moves, seeks,
// edits); uses only the standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdx {

struct LineCount {
  uint32_t line_feeds = 0;
  uint32_t column = 0;           // column after the span
  bool tab_in_last_line = false; // a tab follows the last line feed (or is
                                 // anywhere in a span without one)
};

// Counts a span that starts at `start_column`: a line feed sets column 0, a
// tab moves to the next multiple of 8, every other byte (carriage return
// included) adds 1. Columns wrap as unsigned 32-bit numbers.
LineCount CountSpan(const uint8_t* bytes, size_t size, uint32_t start_column);

// The column after a span and whether a tab follows its last line feed,
// as CountSpan(bytes, size, 0) gives them, without counting its line feeds
// (line_feeds is 0): only the bytes after the last line feed are read,
// from the end back to it.
LineCount CountLastLine(const uint8_t* bytes, size_t size);

// Counts the line feeds of a byte range; *column (when given) is the start
// column on entry and the column after the range on return.
void CountLines(const uint8_t* bytes, size_t size, uint16_t* line_feeds,
                int32_t* column = nullptr);

// Test-only switch: the plain byte-by-byte count that the word-at-a-time
// one must agree with.
struct LineCountMode {
  bool plain = false;
};
extern LineCountMode g_line_count;
void ResetLineCount();

}  // namespace vdx
