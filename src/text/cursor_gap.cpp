// Closing the gap of the main cursor's expansion. Part of the cursor; the
// block store calls it before it reads or moves the block's text.
#include "text/cursor_gap.h"

#include <cstring>

namespace vdx {

CursorGap g_cursor_gap;

void CloseCursorGap() {
  CursorGap gap = g_cursor_gap;
  g_cursor_gap = CursorGap{};
  TextBlock* b = gap.block;
  if (b == nullptr || b->data == nullptr) return;
  const uint16_t size = static_cast<uint16_t>(gap.end - gap.start);
  std::memmove(b->data + gap.start, b->data + gap.end, b->used - gap.end);
  b->used = static_cast<uint16_t>(b->used - size);
  CursorMarks* w = gap.cursor;
  if (w != nullptr && gap.shift_cursor != nullptr && (w->cursor_flags & kMainMemoryRef) &&
      w->main_block == b) {
    gap.shift_cursor(w, gap.end, size);
  }
}

}  // namespace vdx
