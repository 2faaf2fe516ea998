// The main cursor and the read cursor: seeking over the block chain,
// moving by bytes with line and column bookkeeping, by lines and to
// columns, replacing at the main cursor, and placing the read cursor.
// Called on the search window's record by the run loop, the matcher, the
// dialogs, the windows and the writer; uses the text buffer.
//
// The main block of the search window is pinned and expanded, so the bytes
// from the cursor to the end of its large buffer are one span: `pointer`
// and `ahead`. MoveCursor re-seeks when fewer than 1000 bytes are ahead.
// Forward moves leave the line and column pending (those of an earlier
// point of the same block); whatever reads them settles them first. A
// forward move into the source the read-ahead holds after the expansion
// (PassSourceAhead) gives the pieces it passes records without text.
#include "text/cursor.h"

#include <algorithm>
#include <cstring>

#include "text/block_expansion.h"
#include "text/block_references.h"
#include "text/cursor_gap.h"
#include "text/source_reading.h"
#include "text/text_buffer.h"

namespace vdx {

CursorMode g_cursor_mode;

void ResetCursorMode() {
  g_cursor_mode = CursorMode{};
  g_cursor_gap = CursorGap{};
}

namespace {

void SetMainMemory(Cursors& w, TextBlock* b) {
  w.cursor_flags = static_cast<uint8_t>(
      (w.cursor_flags & ~kMainSwapRef) | kMainMemoryRef);
  w.main_block = b;
}

void SetReadMemory(Cursors& w, TextBlock* b) {
  w.cursor_flags = static_cast<uint8_t>(
      (w.cursor_flags & ~kReadSwapRef) | kReadMemoryRef);
  w.read_block = b;
}

// The main block as a record in memory: fetched back from the swap file,
// or the buffer's first block when the window has none.
Status MainBlock(Cursors& w, TextBlock** out) {
  if (w.cursor_flags & kMainMemoryRef) {
    *out = w.main_block;
    return kOk;
  }
  TextBlock* b = nullptr;
  Status status = (w.cursor_flags & kMainSwapRef)
                      ? FetchBlock(w.buffer, w.main_swap, &b)
                      : FirstBlock(w.buffer, &b);
  if (status != kOk) return status;
  SetMainMemory(w, b);
  *out = b;
  return kOk;
}

int32_t Add32(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

// Column of the byte at the cursor, counted from the start of its line.
int32_t ColumnAtCursor(const Cursors& w) {
  const TextBlock* b = w.main_block;
  if (b == nullptr || b->data == nullptr) return 0;
  const uint8_t* begin = b->data;
  const uint8_t* at = begin + w.offset;
  const uint8_t* line = at;
  while (line != begin && line[-1] != '\n') --line;
  int32_t column = line == begin ? b->start_column : 0;
  uint16_t line_feeds = 0;
  CountLines(line, static_cast<size_t>(at - line), &line_feeds, &column);
  return column;
}

struct Remembered {
  TextBlock* main = nullptr;  // set when the window held a pin on it
  TextBlock* read = nullptr;  // likewise
};

// Clears the pin bits but keeps the pins until the new block is pinned,
// so that the old blocks stay in memory during the walk.
Remembered TakePinBits(Cursors& w) {
  Remembered r;
  if (w.cursor_flags & kMainPinned) r.main = w.main_block;
  if (w.cursor_flags & kReadPinned) r.read = w.read_block;
  w.cursor_flags &= static_cast<uint8_t>(~(kMainPinned | kReadPinned));
  return r;
}

// The line and column at the cursor, from those left pending.
void CountPending(const Cursors& w, int32_t* line, int32_t* column) {
  *line = w.line;
  *column = w.column;
  if (!w.lines_pending) return;
  const TextBlock* b = (w.cursor_flags & kMainMemoryRef) ? w.main_block : nullptr;
  // Text that moved since (given back or split) cannot be counted: the
  // line and column stay those of the last count.
  if (b == nullptr || b->data == nullptr || b->data != w.counted_data ||
      w.counted_offset > w.offset || w.offset > b->used) {
    return;
  }
  const CursorGap& gap = g_cursor_gap;
  if (CursorGapBefore(w) > 0 && w.counted_offset < gap.end) {
    if (w.counted_offset > gap.start) return;
    // From the counted point to the gap, then from the gap to the cursor.
    LineCount front = CountSpan(b->data + w.counted_offset,
                                static_cast<size_t>(gap.start - w.counted_offset),
                                static_cast<uint32_t>(w.column));
    LineCount back = CountSpan(b->data + gap.end, static_cast<size_t>(w.offset - gap.end),
                               front.column);
    *line = Add32(w.line, int64_t{front.line_feeds} + back.line_feeds);
    *column = static_cast<int32_t>(back.column);
    return;
  }
  LineCount count = CountSpan(b->data + w.counted_offset,
                              static_cast<size_t>(w.offset - w.counted_offset),
                              static_cast<uint32_t>(w.column));
  *line = Add32(w.line, count.line_feeds);
  *column = static_cast<int32_t>(count.column);
}

// Line and column at the cursor, from the start of its block: counted
// now, or left pending to the first that asks.
void CountFromBlockStart(Cursors& w, TextBlock* b) {
  w.line = b->start_line;
  w.column = b->start_column;
  if (g_cursor_mode.lazy_lines) {
    w.lines_pending = 1;
    w.counted_offset = 0;
    w.counted_data = b->data;
    return;
  }
  uint16_t line_feeds = 0;
  int32_t column = b->start_column;
  CountLines(b->data, w.offset, &line_feeds, &column);
  w.line = Add32(b->start_line, line_feeds);
  w.column = column;
}

// Places the main cursor at w.position starting the walk at block b; the
// line and column are counted from the start of the block it lands in.
Status SeekFrom(Cursors& w, TextBlock* b, Remembered remembered,
                bool retry = true) {
  int32_t position = std::max<int32_t>(w.position, 0);
  while (b->start_offset > position) {
    (void)ShrinkBlock(b);
    if (StepBlock(&b, -1) != kOk) {
      position = 0;
      break;
    }
  }
  while (Add32(b->start_offset, b->used) <= position) {
    if (b->IsLast()) {
      position = Add32(b->start_offset, b->used);
      break;
    }
    (void)ShrinkBlock(b);
    Status status = StepBlock(&b, 1);
    if (status != kOk) {
      position = Add32(b->start_offset, b->used);
      break;
    }
  }
  PinBlock(b);
  SetMainMemory(w, b);
  w.cursor_flags |= kMainPinned;
  UnpinBlock(remembered.main);
  UnpinBlock(remembered.read);

  (void)ExpandBlock(b);
  if (b->data == nullptr) (void)LoadBlockText(b);
  w.position = position;
  if (b->data == nullptr) {
    // Nothing could be read into memory: an empty span.
    w.pointer = nullptr;
    w.offset = 0;
    w.ahead = 0;
    return kErrMemory;
  }
  int32_t offset = std::clamp<int32_t>(position - b->start_offset, 0, b->used);
  w.position = Add32(b->start_offset, offset);
  w.offset = static_cast<uint16_t>(offset);
  w.pointer = b->data + offset;
  w.ahead = static_cast<uint16_t>(b->used - offset);
  // A position in the merged tail of a block that was already expanded can
  // lie near its end: shrinking gives that tail back to its own block,
  // whose expansion brings the following text in.
  if (retry && w.ahead < kAheadMinimum && !b->IsLast() && HoldsLargeBuffer(b)) {
    (void)ShrinkBlock(b);
    return SeekFrom(w, b, TakePinBits(w), false);
  }
  if (w.track_lines) CountFromBlockStart(w, b);
  return kOk;
}

// Line feeds of the few bytes a replacement takes out or puts in, without
// the set-up of a long count.
uint16_t LineFeedsIn(const uint8_t* bytes, uint16_t size) {
  if (size > 32) {
    uint16_t line_feeds = 0;
    CountLines(bytes, size, &line_feeds);
    return line_feeds;
  }
  unsigned line_feeds = 0;
  for (const uint8_t* end = bytes + size; bytes != end; ++bytes) line_feeds += *bytes == '\n';
  return static_cast<uint16_t>(line_feeds);
}

// The few bytes of a replacement, without the call a copy of any length
// costs.
void CopyReplacement(uint8_t* to, const uint8_t* from, uint16_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
    return;
  }
  for (uint16_t i = 0; i < size; ++i) to[i] = from[i];
}

bool AtEndOfText(const Cursors& w) {
  return w.ahead == 0 && w.main_block->IsLast();
}

// Replaces old_length bytes at the cursor by new_length bytes without
// moving the cursor. The caller has made room.
void SpliceAtCursor(Cursors& w, uint16_t old_length, const uint8_t* text,
                    uint16_t new_length) {
  CloseCursorGapIn(w.main_block);
  TextBlock* b = w.main_block;
  if (w.track_lines) {
    const uint16_t removed = LineFeedsIn(w.pointer, old_length);
    const uint16_t added = new_length > 0 ? LineFeedsIn(text, new_length) : 0;
    b->line_feeds = static_cast<uint16_t>(b->line_feeds - removed + added);
  }
  if (old_length != new_length) {
    std::memmove(w.pointer + new_length, w.pointer + old_length,
                 w.ahead - old_length);
    b->used = static_cast<uint16_t>(b->used - old_length + new_length);
    w.ahead = static_cast<uint16_t>(w.ahead - old_length + new_length);
  }
  if (new_length > 0) std::memcpy(w.pointer, text, new_length);
  // The bytes after the new ones are as they were.
  const uint16_t after = static_cast<uint16_t>(w.ahead - new_length);
  if (after < b->unchanged_tail) b->unchanged_tail = after;
  if (HoldsLargeBuffer(b)) {
    b->state |= kBlockChanged;
  } else {
    // A variable text is never expanded (nor a block for which no large
    // buffer could be had): its change must survive a reuse of its small
    // buffer while the window is not current.
    b->state |= kBlockDirty;
  }
}

// The cursor's offsets after its block's gap (at `end`, `size` bytes)
// closed: the same bytes, `size` earlier.
void ShiftPastGap(CursorMarks* marks, uint16_t end, uint16_t size) {
  Cursors& w = static_cast<Cursors&>(*marks);
  if (w.offset >= end) {
    w.offset = static_cast<uint16_t>(w.offset - size);
    w.pointer = w.main_block->data + w.offset;
  }
  if (w.lines_pending && w.counted_data == w.main_block->data && w.counted_offset >= end)
    w.counted_offset = static_cast<uint16_t>(w.counted_offset - size);
}

// The line bookkeeping of a replacement at the cursor whose new text goes
// to `front`; with a gap [gap_start, gap_end) open before the cursor, the
// bytes passed since it move down with the new text. The block's line
// feeds lose the old bytes' and gain the new text's; the cursor's line and
// column are brought past the new text, or left pending from the front,
// or from the counted point, moved down when it lies among bytes passed.
inline void KeepLinesOverGap(Cursors& w, TextBlock* b, uint16_t old_length, const uint8_t* text,
                             uint16_t new_length, uint16_t front, bool open, uint16_t gap_start,
                             uint16_t gap_end) {
  const uint16_t removed = LineFeedsIn(w.pointer, old_length);
  const uint16_t added = new_length > 0 ? LineFeedsIn(text, new_length) : 0;
  b->line_feeds = static_cast<uint16_t>(b->line_feeds - removed + added);
  if (!g_cursor_mode.lazy_lines) {
    const LineCount count = CountSpan(text, new_length, static_cast<uint32_t>(w.column));
    w.line = Add32(w.line, count.line_feeds);
    w.column = static_cast<int32_t>(count.column);
  } else if (!w.lines_pending) {
    w.lines_pending = 1;
    w.counted_offset = front;
    w.counted_data = b->data;
  } else if (open && w.counted_offset >= gap_end) {
    w.counted_offset = static_cast<uint16_t>(gap_start + (w.counted_offset - gap_end));
  }
}

// As SpliceAtCursor and then a move past the new text, where the block is
// an expansion of file text and that move would take one run: the new text
// goes to the front of the gap (after the bytes the cursor passed since the
// last replacement, moved down), the old bytes join the gap, and the cursor
// stands after it; the first such replacement in the block moves the rest
// of the block to the end of the large buffer. False, with nothing done,
// where that does not apply.
bool SpliceIntoGap(Cursors& w, uint16_t old_length, const uint8_t* text,
                   uint16_t new_length) {
  TextBlock* b = w.main_block;
  if (!g_cursor_mode.gap || b->kind != kBlockFileText || !HoldsLargeBuffer(b) ||
      old_length > w.ahead) {
    return false;
  }
  const uint16_t tail = static_cast<uint16_t>(w.ahead - old_length);
  // A move past the new text that re-seeks part way would place it
  // otherwise.
  if (!b->IsLast() && tail + 1 < kAheadMinimum) return false;
  CursorGap& gap = g_cursor_gap;
  const bool open = gap.block == b && gap.cursor == static_cast<CursorMarks*>(&w) &&
                    w.offset >= gap.end;
  if (gap.block != nullptr && !open) {
    // A gap left elsewhere (by another cursor): closed, and this one
    // replaces as before.
    CloseCursorGap();
    return false;
  }
  const uint16_t passed = open ? static_cast<uint16_t>(w.offset - gap.end) : 0;
  const uint16_t front = open ? static_cast<uint16_t>(gap.start + passed) : w.offset;
  const uint32_t start = uint32_t{front} + new_length;
  // The byte before the cursor must be in the block (else it is read from
  // the block before), and the text must fit.
  if (start == 0 || start + tail > b->capacity) return false;

  if (w.track_lines) {
    KeepLinesOverGap(w, b, old_length, text, new_length, front, open, gap.start, gap.end);
  }
  uint16_t end = static_cast<uint16_t>(w.offset + old_length);
  if (open) {
    std::memmove(b->data + gap.start, b->data + gap.end, passed);
  } else {
    const uint16_t back = static_cast<uint16_t>(b->capacity - tail);
    std::memmove(b->data + back, b->data + end, tail);
    end = back;
    b->used = b->capacity;
  }
  CopyReplacement(b->data + front, text, new_length);
  gap.block = b;
  gap.cursor = &w;
  gap.shift_cursor = ShiftPastGap;
  gap.start = static_cast<uint16_t>(start);
  gap.end = end;
  if (gap.end > gap.start) b->data[gap.end - 1] = b->data[gap.start - 1];

  if (tail < b->unchanged_tail) b->unchanged_tail = tail;
  b->state |= kBlockChanged;
  w.offset = end;
  w.pointer = b->data + end;
  w.ahead = tail;
  w.position = Add32(w.position, new_length);
  // Pending lines count on from the counted point, over the front of the
  // gap and then its back.
  return true;
}

void ClearReadCursor(Cursors& w) {
  if (w.cursor_flags & kReadPinned) UnpinBlock(w.read_block);
  w.cursor_flags &= static_cast<uint8_t>(~(kReadPinned | kReadMemoryRef |
                                           kReadSwapRef));
  w.read_block = nullptr;
  w.read_pointer = nullptr;
  w.read_remaining = 0;
}

// In a text that streams its writes, a changed expansion the cursor
// re-seeks in is left behind whole, with the text from the cursor on in
// an expansion of its own (LeaveExpansionBehind), where the cursor lands;
// the run loop's pull writes the rest out from its large buffer. Its line
// feeds must be those the replacements kept, so lines are tracked. False,
// with nothing moved, where that does not apply; else *status is the seek's.
bool LeaveStreamedExpansion(Cursors& w, Status* status) {
  TextBlock* b = w.main_block;
  const TextBuffer* buffer = b->buffer;
  if (!buffer->streaming || !buffer->stream_writes || !(w.cursor_flags & kMainPinned) ||
      w.track_lines != buffer->text_flag) {
    return false;
  }
  CloseCursorGapIn(b);
  TextBlock* t = LeaveExpansionBehind(b, w.offset);
  if (t == nullptr) return false;
  *status = SeekFrom(w, t, TakePinBits(w));
  return true;
}

// A seek at the cursor's own position, for the text that follows it. The
// seek counts the line and column again from the start of the block, so
// what forward moves left pending needs no count.
Status Reseek(Cursors& w) {
  w.lines_pending = 0;
  if (Status status = kOk; LeaveStreamedExpansion(w, &status)) return status;
  if (!PassExpansion(w.main_block, w.offset)) (void)ShrinkBlock(w.main_block);
  return SeekCursor(w);
}

bool MainTextHeld(const Cursors& w) {
  return (w.cursor_flags & kMainMemoryRef) && w.main_block != nullptr &&
         w.main_block->data != nullptr;
}

// The seek that brings the main text back where it is not in memory.
[[gnu::noinline]] bool SeekMainText(Cursors& w) {
  (void)SeekCursor(w);
  return MainTextHeld(w);
}

// The main cursor stands on a block in memory with its text; when paging
// could not give it one (every slot pinned, a damaged swap file) the
// operation cannot move. Checked at every move and replacement, so the
// common case is inline.
inline bool HasMainText(Cursors& w) { return MainTextHeld(w) || SeekMainText(w); }

}  // namespace

void SettleLines(Cursors& w) {
  if (!w.lines_pending) return;
  CountPending(w, &w.line, &w.column);
  w.lines_pending = 0;
}

int32_t CursorLine(const Cursors& w) {
  int32_t line = 0;
  int32_t column = 0;
  CountPending(w, &line, &column);
  return line;
}

int32_t CursorColumn(const Cursors& w) {
  int32_t line = 0;
  int32_t column = 0;
  CountPending(w, &line, &column);
  return column;
}

Status SeekCursor(Cursors& w) {
  CloseCursorGap();
  SettleLines(w);
  if (w.position < 0) w.position = 0;
  Remembered remembered = TakePinBits(w);
  TextBlock* b = nullptr;
  Status status = MainBlock(w, &b);
  if (status != kOk) {
    UnpinBlock(remembered.main);
    UnpinBlock(remembered.read);
    return status;
  }
  return SeekFrom(w, b, remembered);
}

namespace {

// Passes `run` bytes of the span at the cursor in block b: the line and
// column left pending from the first unsettled point, or counted here (a
// single byte, as the run loop steps, or a count of the span).
inline void PassForward(Cursors& w, const TextBlock* b, uint16_t run) {
  if (w.track_lines && g_cursor_mode.lazy_lines) {
    if (!w.lines_pending) {
      w.lines_pending = 1;
      w.counted_offset = w.offset;
      w.counted_data = b->data;
    }
  } else if (w.track_lines && run == 1) {
    const uint8_t c = *w.pointer;
    uint32_t column = static_cast<uint32_t>(w.column);
    if (c == '\n') {
      w.line = Add32(w.line, 1);
      column = 0;
    } else {
      column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
    }
    w.column = static_cast<int32_t>(column);
  } else if (w.track_lines) {
    LineCount count = CountSpan(w.pointer, run, static_cast<uint32_t>(w.column));
    w.line = Add32(w.line, count.line_feeds);
    w.column = static_cast<int32_t>(count.column);
  }
  w.pointer += run;
  w.offset = static_cast<uint16_t>(w.offset + run);
  w.ahead = static_cast<uint16_t>(w.ahead - run);
  w.position = Add32(w.position, run);
}

// A forward move of n bytes that stays 1000 or more bytes before the end
// of the cursor's span, in a block that is not the text's last: what
// MoveCursor makes of it (one run, no re-seek), without its loop. False,
// with nothing done, elsewhere.
bool MoveWithinSpan(Cursors& w, int32_t n) {
  if (!g_cursor_mode.quick_move || n <= 0 || !MainTextHeld(w)) return false;
  TextBlock* b = w.main_block;
  if (b->IsLast() || w.ahead < kAheadMinimum || n > w.ahead - kAheadMinimum) return false;
  PassForward(w, b, static_cast<uint16_t>(n));
  w.end_reached = 0;
  return true;
}

// MoveCursor's general steps, apart so that the move within the span
// sets up no more than it needs.
[[gnu::noinline]] Status MoveCursorSteps(Cursors& w, int32_t n);

}  // namespace

Status MoveCursor(Cursors& w, int32_t n) {
  if (MoveWithinSpan(w, n)) return kOk;
  return MoveCursorSteps(w, n);
}

namespace {

Status MoveCursorSteps(Cursors& w, int32_t n) {
  if (!HasMainText(w)) return kBoundary;
  const int direction = n >= 0 ? 1 : -1;
  if (direction < 0) CloseCursorGap();
  for (;;) {
    TextBlock* b = w.main_block;
    if (direction > 0 && w.ahead < kAheadMinimum && !b->IsLast()) {
      (void)Reseek(w);
      b = w.main_block;
    }
    if (n == 0) {
      w.end_reached = 0;
      return kOk;
    }
    if (direction > 0) {
      if (w.ahead == 0) {
        if (b->IsLast()) {
          w.end_reached = 1;
          return kBoundary;
        }
        // Only when no text could be brought in.
        return kBoundary;
      }
      // Every byte that keeps 1000 ahead (or lies in the last block) is
      // passed in one run; the loop re-seeks before the next.
      uint16_t run = b->IsLast() || w.ahead <= kAheadMinimum
                         ? 1
                         : static_cast<uint16_t>(w.ahead - kAheadMinimum + 1);
      if (b->IsLast()) run = w.ahead;
      if (static_cast<uint32_t>(n) < run) run = static_cast<uint16_t>(n);
      PassForward(w, b, run);
      n -= run;
      continue;
    } else {
      SettleLines(w);
      if (w.offset == 0) {
        if (b->IsFirst()) return kBoundary;
        // The byte before is the last of the previous block: the seek
        // counts line and column there.
        int32_t target = Add32(w.position, -1);
        (void)ShrinkBlock(b);
        w.position = target;
        (void)SeekCursor(w);
        if (w.position != target) return kBoundary;
      } else {
        --w.pointer;
        --w.offset;
        ++w.ahead;
        w.position = Add32(w.position, -1);
        if (w.track_lines) {
          uint8_t c = *w.pointer;
          if (c == '\n') {
            w.line = Add32(w.line, -1);
            w.column = ColumnAtCursor(w);
          } else if (c == '\t') {
            w.column = ColumnAtCursor(w);
          } else {
            w.column = Add32(w.column, -1);
          }
        }
      }
    }
    n -= direction;
  }
}

}  // namespace

namespace {

// The record after the main block's expansion when it is the unread rest
// of the source, else null.
TextBlock* UnreadAfterExpansion(const Cursors& w) {
  if (!(w.cursor_flags & kMainMemoryRef) || w.main_block == nullptr) return nullptr;
  TextBlock* b = w.main_block;
  const TextBuffer* buffer = b->buffer;
  if (buffer == nullptr || buffer->kind != 'f' || b->kind != kBlockFileText ||
      !HoldsLargeBuffer(b) || b->IsLast() || g_cursor_gap.block == b) {
    return nullptr;
  }
  // Passed blocks without text are only dropped: no output takes them, and
  // no change comes before them.
  if (!buffer->streaming || buffer->modified || buffer->output.IsOpen()) return nullptr;
  TextBlock* x = b;
  for (;;) {
    if (NextForm(x) != RefForm::kMemory) return nullptr;
    x = BlockAt(x->next);
    if (!x->IsMerged()) break;
  }
  if (!x->Has(kBlockUnread) || NextForm(x) != RefForm::kNone) return nullptr;
  // Unchanged: the expansion ends where the source was read to.
  if (buffer->read_position != Add32(b->start_offset, b->used)) return nullptr;
  return x;
}

}  // namespace

std::span<const uint8_t> SourceAheadOfCursor(const Cursors& w, int32_t* position) {
  const TextBlock* unread = UnreadAfterExpansion(w);
  if (unread == nullptr) return {};
  const TextBlock* b = w.main_block;
  *position = Add32(b->start_offset, b->used);
  return HeldSource(b->buffer, b->buffer->read_position);
}

Status PassSourceAhead(Cursors& w, int32_t target) {
  const int64_t n = int64_t{target} - w.position;
  int32_t start = 0;
  const std::span<const uint8_t> held = SourceAheadOfCursor(w, &start);
  TextBlock* unread = held.empty() ? nullptr : UnreadAfterExpansion(w);
  if (unread == nullptr || target < start ||
      static_cast<size_t>(target - start) + kSourceAheadMargin > held.size()) {
    return MoveCursor(w, static_cast<int32_t>(n));
  }
  static_assert(kSourceAheadMargin == 2 * kReadPiece);
  for (int32_t pieces = (target - start) / kReadPiece; pieces > 0; --pieces) {
    if (!RecordHeldPiece(unread, &unread)) break;  // the seek reads the rest
  }
  // As a forward re-seek: the seek counts the line and column from the
  // start of the block it lands in.
  w.lines_pending = 0;
  w.position = target;
  return SeekCursor(w);
}

Status MoveLines(Cursors& w, int32_t n) {
  if (!w.track_lines || !HasMainText(w)) return kBoundary;
  CloseCursorGap();
  SettleLines(w);
  w.track_lines = 0;
  w.column = 0;
  Status result = kOk;
  if (n > 0) {
    while (n > 0) {
      if (AtEndOfText(w)) {
        result = kBoundary;
        break;
      }
      if (w.ahead == 0) {
        (void)Reseek(w);
        if (w.ahead == 0) {
          result = kBoundary;
          break;
        }
        continue;
      }
      const void* lf = std::memchr(w.pointer, '\n', w.ahead);
      if (lf == nullptr) {
        (void)MoveCursor(w, w.ahead);
        continue;
      }
      int32_t distance =
          static_cast<int32_t>(static_cast<const uint8_t*>(lf) - w.pointer) + 1;
      (void)MoveCursor(w, distance);
      w.line = Add32(w.line, 1);
      --n;
    }
  } else {
    for (;;) {
      if (MoveCursor(w, -1) != kOk) {
        w.line = 0;
        break;
      }
      if (*w.pointer == '\n') {
        if (n == 0) {
          (void)MoveCursor(w, 1);
          break;
        }
        w.line = Add32(w.line, -1);
        ++n;
      }
    }
  }
  w.track_lines = 1;
  if (result != kOk) {
    w.end_reached = 1;
    w.column = ColumnAtCursor(w);
  }
  return result;
}

Status MoveToColumn(Cursors& w, int32_t c) {
  if (!w.track_lines || !HasMainText(w)) return kBoundary;
  CloseCursorGap();
  if (c < 0) c = 0;
  SettleLines(w);
  if (c <= w.column) (void)MoveLines(w, 0);
  for (;;) {
    SettleLines(w);
    if (w.end_reached || AtEndOfText(w) ||
        (w.ahead > 0 && (*w.pointer == '\r' || *w.pointer == '\n'))) {
      return kBoundary;
    }
    if (w.ahead == 0) {
      (void)Reseek(w);
      if (w.ahead == 0) return kBoundary;
    }
    uint32_t column = static_cast<uint32_t>(w.column);
    uint32_t after = *w.pointer == '\t' ? (column / 8 + 1) * 8 : column + 1;
    if (after > static_cast<uint32_t>(c)) return kOk;
    if (MoveCursor(w, 1) != kOk) return kBoundary;
  }
}

Status GotoLine(Cursors& w, int32_t n) {
  if (!w.track_lines) return kBoundary;
  CloseCursorGap();
  SettleLines(w);
  if (n < 0) n = 0;
  if (w.cursor_flags & kReadMemoryRef) ClearReadCursor(w);
  Remembered remembered = TakePinBits(w);
  TextBlock* b = nullptr;
  Status status = MainBlock(w, &b);
  if (status != kOk) {
    UnpinBlock(remembered.main);
    return status;
  }
  // Line n starts after the cursor: the walk never goes back, even where
  // a damaged text's counts disagree.
  const bool forward = n > w.line;
  TextBlock* const cursor_block = b;
  int32_t position = 0;
  bool found = false;
  while (!forward && b->start_line >= n) {
    (void)ShrinkBlock(b);
    if (StepBlock(&b, -1) != kOk) {
      found = true;  // the start of the text
      break;
    }
  }
  if (!found) {
    while (Add32(b->start_line, b->line_feeds) < n) {
      (void)ShrinkBlock(b);
      if (StepBlock(&b, 1) != kOk) {
        position = Add32(b->start_offset, b->used);
        found = true;  // fewer lines: the end of the text
        break;
      }
    }
  }
  if (!found) {
    PinBlock(b);
    if (b->data == nullptr) (void)LoadBlockText(b);
    UnpinBlock(b);
    int32_t line = b->start_line;
    uint16_t from = 0;
    position = b->start_offset;
    if (forward && b == cursor_block) {
      from = static_cast<uint16_t>(
          std::clamp<int32_t>(w.position - b->start_offset, 0, b->used));
      line = w.line;
      position = Add32(b->start_offset, b->used);
    }
    if (b->data != nullptr) {
      const uint8_t* end = b->data + b->used;
      for (const uint8_t* p = b->data + from; p < end;) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (lf == nullptr) break;
        p = static_cast<const uint8_t*>(lf) + 1;
        line = Add32(line, 1);
        if (line == n) {
          position = Add32(b->start_offset, p - b->data);
          break;
        }
      }
    }
  }
  w.position = position;
  (void)SeekFrom(w, b, remembered);
  return kOk;
}

namespace {

// A replacement just after the last one, in the gap that one left open
// before the cursor in its expansion, whose old bytes are in the span and
// whose growth fits the gap: what ReplaceAtCursor makes of it (the
// replacement into the gap, then the re-seek where fewer than 1000 bytes
// are left ahead), without its general steps. False, with nothing done,
// elsewhere.
bool ReplaceInOpenGap(Cursors& w, uint16_t old_length, const uint8_t* text,
                      uint16_t new_length) {
  CursorGap& gap = g_cursor_gap;
  TextBlock* b = w.main_block;
  if (!g_cursor_mode.quick_gap || !g_cursor_mode.gap || gap.block == nullptr || gap.block != b ||
      gap.cursor != static_cast<CursorMarks*>(&w) || !(w.cursor_flags & kMainMemoryRef)) {
    return false;
  }
  // The gap's bounds and the cursor's offsets as locals: the copies below
  // would make the compiler read them again.
  const uint16_t gap_start = gap.start;
  const uint16_t gap_end = gap.end;
  const uint16_t offset = w.offset;
  const uint16_t ahead = w.ahead;
  if (offset < gap_end || old_length > ahead) return false;
  const uint16_t tail = static_cast<uint16_t>(ahead - old_length);
  if (tail + 1 < kAheadMinimum && !b->IsLast()) return false;
  const uint16_t passed = static_cast<uint16_t>(offset - gap_end);
  const uint16_t front = static_cast<uint16_t>(gap_start + passed);
  const uint32_t start = uint32_t{front} + new_length;
  const int room = b->capacity - b->used + (gap_end - gap_start);
  if (start == 0 || start + tail > b->capacity ||
      (new_length > old_length && new_length - old_length > room)) {
    return false;
  }
  w.buffer->modified = 1;
  if ((w.cursor_flags & (kReadPinned | kReadMemoryRef | kReadSwapRef)) || w.read_block != nullptr ||
      w.read_pointer != nullptr || w.read_remaining != 0) {
    ClearReadCursor(w);
  }
  uint8_t* data = b->data;
  if (w.track_lines)
    KeepLinesOverGap(w, b, old_length, text, new_length, front, true, gap_start, gap_end);
  const uint16_t end = static_cast<uint16_t>(offset + old_length);
  gap.start = static_cast<uint16_t>(start);
  gap.end = end;
  w.offset = end;
  w.pointer = data + end;
  w.ahead = tail;
  w.position = Add32(w.position, new_length);
  if (tail < b->unchanged_tail) b->unchanged_tail = tail;
  b->state |= kBlockChanged;
  std::memmove(data + gap_start, data + gap_end, passed);
  CopyReplacement(data + front, text, new_length);
  if (end > start) data[end - 1] = data[start - 1];
  if (tail < kAheadMinimum && !b->IsLast()) (void)Reseek(w);
  w.end_reached = 0;
  return true;
}

// ReplaceAtCursor's general steps, apart so that the replacement into the
// open gap sets up no more than it needs.
[[gnu::noinline]] Status ReplaceAtCursorSteps(Cursors& w, uint16_t old_length,
                                              const uint8_t* new_text, uint16_t new_length);

}  // namespace

Status ReplaceAtCursor(Cursors& w, uint16_t old_length, const uint8_t* new_text,
                       uint16_t new_length) {
  if (ReplaceInOpenGap(w, old_length, new_text, new_length)) return kOk;
  return ReplaceAtCursorSteps(w, old_length, new_text, new_length);
}

uint32_t ReplaceRunOfHits(Cursors& w, const HitRun& run, uint64_t* passed_total) {
  *passed_total = 0;
  CursorGap& gap = g_cursor_gap;
  // The moves within the span and the replacements into the open gap, with
  // the line and column left pending, are what the run repeats.
  if (run.max_hits == 0 || !g_cursor_mode.quick_move || !g_cursor_mode.quick_gap ||
      !g_cursor_mode.gap || !g_cursor_mode.lazy_lines || !MainTextHeld(w)) {
    return 0;
  }
  TextBlock* b = w.main_block;
  // The span runs to the end of the block's text, so that the text fits
  // after a replacement exactly where its growth fits the room left.
  if (gap.block != b || gap.cursor != static_cast<CursorMarks*>(&w) || b->IsLast() ||
      w.offset < gap.end || gap.start == 0 || w.offset + w.ahead != b->used ||
      b->used > b->capacity || (w.track_lines && !w.lines_pending)) {
    return 0;
  }
  const uint8_t* const text = run.replacement;
  const uint16_t new_length = run.replacement_length;
  const int growth = new_length - 1;
  uint8_t* const data = b->data;
  uint16_t gap_start = gap.start;
  uint16_t gap_end = gap.end;
  uint16_t offset = w.offset;
  uint16_t ahead = w.ahead;
  int room = b->capacity - b->used + (gap_end - gap_start);
  const int64_t first_position = w.position;
  int64_t position = first_position;
  uint64_t budget = run.budget;
  uint32_t hits = 0;
  while (hits < run.max_hits && ahead > kAheadMinimum) {
    // The occurrence must leave 1000 bytes or more after it in the span, so
    // that neither the move to it nor the replacement re-seeks.
    const void* found = std::memchr(data + offset, run.byte, ahead - kAheadMinimum);
    if (found == nullptr) break;
    const auto skip = static_cast<uint16_t>(static_cast<const uint8_t*>(found) - (data + offset));
    if (uint64_t{skip} + 1 > budget || growth > room) break;
    const auto passed = static_cast<uint16_t>(offset + skip - gap_end);
    const auto front = static_cast<uint16_t>(gap_start + passed);
    const auto start = static_cast<uint16_t>(front + new_length);
    const auto end = static_cast<uint16_t>(offset + skip + 1);
    std::memmove(data + gap_start, data + gap_end, passed);
    CopyReplacement(data + front, text, new_length);
    if (end > start) data[end - 1] = data[start - 1];
    gap_start = start;
    gap_end = end;
    offset = end;
    ahead = static_cast<uint16_t>(ahead - skip - 1);
    room -= growth;
    position += skip + new_length;
    budget -= uint64_t{skip} + 1;
    ++hits;
    if (position >= run.stop_position) break;
  }
  if (hits == 0) return 0;
  w.buffer->modified = 1;
  if ((w.cursor_flags & (kReadPinned | kReadMemoryRef | kReadSwapRef)) || w.read_block != nullptr ||
      w.read_pointer != nullptr || w.read_remaining != 0) {
    ClearReadCursor(w);
  }
  if (w.track_lines) {
    // Each hit takes the old byte's line feed out and puts the new text's
    // in. A counted point among the bytes the first hit passed moves down
    // with them; the later hits find it before their gap.
    const int removed = run.byte == '\n' ? 1 : 0;
    const int added = new_length > 0 ? LineFeedsIn(text, new_length) : 0;
    b->line_feeds = static_cast<uint16_t>(b->line_feeds + hits * static_cast<uint32_t>(added - removed));
    if (w.counted_offset >= gap.end)
      w.counted_offset = static_cast<uint16_t>(gap.start + (w.counted_offset - gap.end));
  }
  gap.start = gap_start;
  gap.end = gap_end;
  if (ahead < b->unchanged_tail) b->unchanged_tail = ahead;  // the tail only shrinks
  b->state |= kBlockChanged;
  w.offset = offset;
  w.pointer = data + offset;
  w.ahead = ahead;
  w.position = Add32(w.position, position - first_position);
  w.end_reached = 0;
  *passed_total = static_cast<uint64_t>(position - first_position) - uint64_t{hits} * new_length;
  return hits;
}

namespace {

Status ReplaceAtCursorSteps(Cursors& w, uint16_t old_length, const uint8_t* new_text,
                            uint16_t new_length) {
  if (!HasMainText(w)) return kErrMemory;
  TextBlock* b = w.main_block;
  if (b->kind == kBlockVariableText) {
    uint16_t old_bytes = std::min(old_length, w.ahead);
    if (b->used - old_bytes + new_length > kVariableCapacity) {
      return kErrStringTooLong;
    }
  }
  w.buffer->modified = 1;
  // Start offsets of the blocks after this one are stale until they are
  // reached forward again; a read cursor beyond it must start afresh.
  ClearReadCursor(w);

  // A file text grows only in a large buffer, so that every block in a
  // small one keeps at most 3072 bytes.
  auto room = [&w]() -> int {
    const TextBlock* m = w.main_block;
    if (m->kind != kBlockVariableText && !HoldsLargeBuffer(m)) return 0;
    return m->capacity - m->used + CursorGapSize(m);
  };
  uint16_t old_left = old_length;
  uint16_t done = 0;
  bool reseeked = false;
  for (;;) {
    // Old bytes beyond the span are removed piece by piece.
    while (old_left > w.ahead) {
      if (w.ahead == 0) {
        if (AtEndOfText(w)) {
          old_left = 0;
          break;
        }
        (void)Reseek(w);
        if (w.ahead == 0) {
          old_left = 0;
          break;
        }
        continue;
      }
      uint16_t piece = w.ahead;
      SpliceAtCursor(w, piece, nullptr, 0);
      old_left = static_cast<uint16_t>(old_left - piece);
      (void)Reseek(w);
    }
    int piece = new_length - done;
    if (piece > old_left && piece - old_left > room()) {
      // A re-seek at the same place splits the block and expands again,
      // which leaves more than 1024 bytes free; it may also shorten the
      // span, so the old bytes are checked again.
      if (!reseeked && w.main_block->kind != kBlockVariableText) {
        (void)Reseek(w);
        reseeked = true;
        continue;
      }
      piece = old_left + room();
    }
    if (piece == 0 && old_left == 0 && done < new_length) {
      return kErrMemory;  // no room could be made (no large buffer)
    }
    if (SpliceIntoGap(w, old_left, new_text + done, static_cast<uint16_t>(piece))) {
      // What the move past the new text does at its end.
      if (w.ahead < kAheadMinimum && !w.main_block->IsLast()) (void)Reseek(w);
      w.end_reached = 0;
    } else {
      SpliceAtCursor(w, old_left, new_text + done, static_cast<uint16_t>(piece));
      (void)MoveCursor(w, piece);
    }
    old_left = 0;
    reseeked = false;
    done = static_cast<uint16_t>(done + piece);
    if (done == new_length) return kOk;
  }
}

}  // namespace

Status SeekReader(Cursors& w) {
  CloseCursorGap();
  TextBlock* remembered = nullptr;
  TextBlock* r = nullptr;
  if (w.cursor_flags & kReadMemoryRef) {
    if (w.cursor_flags & kReadPinned) remembered = w.read_block;
    w.cursor_flags &= static_cast<uint8_t>(~kReadPinned);
    r = w.read_block;
  } else {
    Status status = MainBlock(w, &r);
    if (status != kOk) return status;
  }
  // A block merged into an expansion since the last seek is empty; its
  // bytes are in the expanded block before it.
  while (r->IsMerged() && (r->links & kPrevMemory)) r = BlockAt(r->previous);
  Status status = kOk;
  int32_t position = std::max<int32_t>(w.read_position, 0);
  while (r->start_offset > position) {
    status = StepBlock(&r, -1);
    if (status == kNoNeighbour) {
      position = 0;
      status = kOk;
      break;
    }
    if (status != kOk) break;
  }
  while (status == kOk && Add32(r->start_offset, r->used) <= position) {
    status = StepBlock(&r, 1);
    if (status == kNoNeighbour) {
      position = Add32(r->start_offset, r->used);
      status = kOk;
      break;
    }
  }
  if (status != kOk) {
    UnpinBlock(remembered);
    ClearReadCursor(w);
    return status;
  }
  PinBlock(r);
  SetReadMemory(w, r);
  w.cursor_flags |= kReadPinned;
  UnpinBlock(remembered);
  if (r->data == nullptr) {
    status = LoadBlockText(r);
    if (status != kOk) {
      w.read_pointer = nullptr;
      w.read_remaining = 0;
      return status;
    }
  }
  TouchBlock(r);
  w.read_position = position;
  int32_t offset = std::clamp<int32_t>(position - r->start_offset, 0, r->used);
  w.read_offset = static_cast<uint16_t>(offset);
  w.read_pointer = r->data + offset;
  w.read_remaining = static_cast<uint16_t>(r->used - offset);
  return kOk;
}

void ReleaseCursorPins(Cursors& w) {
  CloseCursorGap();
  SettleLines(w);
  if (w.cursor_flags & kMainPinned) UnpinBlock(w.main_block);
  if (w.cursor_flags & kReadPinned) UnpinBlock(w.read_block);
  w.cursor_flags &= static_cast<uint8_t>(~(kMainPinned | kReadPinned));
}

Status PlaceWindowCursor(Cursors& w) {
  CloseCursorGap();
  TextBlock* b = nullptr;
  Status status = MainBlock(w, &b);
  if (status != kOk) return status;
  if (!(w.cursor_flags & kMainPinned)) {
    PinBlock(b);
    w.cursor_flags |= kMainPinned;
  }
  if ((w.cursor_flags & kReadMemoryRef) && !(w.cursor_flags & kReadPinned)) {
    PinBlock(w.read_block);
    w.cursor_flags |= kReadPinned;
  }
  return SeekCursor(w);
}

void PlaceReaderAtMainBlock(Cursors& w) {
  CloseCursorGap();
  if (w.cursor_flags & kReadPinned) UnpinBlock(w.read_block);
  w.cursor_flags &= static_cast<uint8_t>(~kReadPinned);
  TextBlock* b = nullptr;
  if (MainBlock(w, &b) != kOk) {
    ClearReadCursor(w);
    return;
  }
  SetReadMemory(w, b);
  PinBlock(b);
  w.cursor_flags |= kReadPinned;
}

}  // namespace vdx
