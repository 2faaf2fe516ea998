// The gap a run of replacements leaves in the main cursor's expansion: the
// text before the last replacement stays at the front of the large buffer,
// the text after it at the back, and the bytes between the two are free.
// A replacement then moves only the bytes the cursor passed since the one
// before, where it would move the whole rest of the block. Opened and
// widened by the cursor's replacement; closed (the back moved down to the
// front) before anything other than the cursor's forward moves and the
// matcher reads the block: a shrink, a pass-on, a step to a neighbour, a
// walk over the text, a move back, a seek, the read cursor.
#pragma once

#include <cstdint>

#include "text/text_buffer.h"

namespace vdx {

// While block is set: its text is data[0, start) then data[end, used), the
// main cursor of `cursor` stands at or after `end`, and the byte at end - 1
// repeats the one at start - 1 (start > 0), so that the byte before the
// cursor reads right. A close calls shift_cursor(cursor, end, size) to
// bring the cursor's offsets to the same bytes of the closed text.
struct CursorGap {
  TextBlock* block = nullptr;
  CursorMarks* cursor = nullptr;
  void (*shift_cursor)(CursorMarks* cursor, uint16_t end, uint16_t size) = nullptr;
  uint16_t start = 0;
  uint16_t end = 0;
};
extern CursorGap g_cursor_gap;

// Closes the gap (of any block).
void CloseCursorGap();
// Closes the gap if it lies in block b.
inline void CloseCursorGapIn(const TextBlock* b) {
  if (g_cursor_gap.block != nullptr && g_cursor_gap.block == b) CloseCursorGap();
}
// Forgets the gap of block b without moving anything: its text is going.
inline void ForgetCursorGapIn(const TextBlock* b) {
  if (g_cursor_gap.block != nullptr && g_cursor_gap.block == b) g_cursor_gap = CursorGap{};
}
// Bytes free in the gap of block b (0 without one).
inline uint16_t CursorGapSize(const TextBlock* b) {
  return g_cursor_gap.block == b && b != nullptr
             ? static_cast<uint16_t>(g_cursor_gap.end - g_cursor_gap.start)
             : 0;
}

}  // namespace vdx
