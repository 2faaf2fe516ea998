// The main cursor and the read cursor of a window: moving by bytes, lines
// and columns with line and column bookkeeping, seeking, replacing text at
// the main cursor, and placing the read cursor for streaming text out.
// Called by the run loop, the pattern matcher, the dialogs and the windows,
// always on the search window's record (the work area); uses the text
// buffer.
#pragma once

#include <cstdint>
#include <span>

#include "console/status.h"
#include "text/cursor_gap.h"
#include "text/text_buffer.h"

namespace vdx {

// A window's main cursor and read cursor, with their marks in the buffer
// they point into (text_buffer.h).
struct Cursors : CursorMarks {
  // Read cursor.
  int32_t read_position = 0;
  uint16_t read_offset = 0;
  uint16_t read_remaining = 0;

  // Main cursor.
  int32_t position = 0;
  int32_t column = 0;
  int32_t line = 0;
  uint8_t* pointer = nullptr;
  uint16_t offset = 0;
  uint16_t ahead = 0;
  uint8_t end_reached = 0;
  uint8_t track_lines = 0;
  // Forward moves leave the line and column pending: `line` and `column`
  // are then those at `counted_offset` of the main block's text as it was
  // at `counted_data`, and SettleLines counts the rest up to the cursor.
  uint8_t lines_pending = 0;
  uint16_t counted_offset = 0;
  const uint8_t* counted_data = nullptr;
};

// Test-only switches: the line and column counted at every move, which the
// pending count must agree with; every replacement moving the rest of the
// block, where a run of them keeps a gap (text/cursor_gap.h); a
// replacement in the gap the one before left open, and a forward move
// that stays within the span, taken through the general steps, where they
// go straight on.
struct CursorMode {
  bool lazy_lines = true;
  bool gap = true;
  bool quick_gap = true;
  bool quick_move = true;
};
extern CursorMode g_cursor_mode;
void ResetCursorMode();

// Bytes a forward move keeps contiguous ahead of the main cursor: below
// that it re-seeks (unless the block is the text's last).
inline constexpr uint16_t kAheadMinimum = 1000;

// Every operation returns 0, or kBoundary (-1) at a boundary of the text or
// line, or when line tracking is off for the line operations. After each of
// them w.pointer / w.ahead give at least 1000 contiguous bytes from the
// cursor, or the rest of the text when it is shorter.

// Brings w.line and w.column up to the cursor where moves left them
// pending; every reader of them outside the cursor calls it first.
void SettleLines(Cursors& w);
// The cursor's line and column (0-based) for a reader that cannot settle
// them: counted again at each call.
int32_t CursorLine(const Cursors& w);
int32_t CursorColumn(const Cursors& w);

// Bytes of the gap a run of replacements left before the main cursor
// (text/cursor_gap.h), 0 without one: the cursor's offset in its block as
// it would be with the gap closed is w.offset minus this. Read at every
// match, so inline.
inline uint16_t CursorGapBefore(const Cursors& w) {
  const CursorGap& gap = g_cursor_gap;
  if (gap.block == nullptr || gap.cursor != static_cast<const CursorMarks*>(&w) ||
      !(w.cursor_flags & kMainMemoryRef) || w.main_block != gap.block || w.offset < gap.end)
    return 0;
  return static_cast<uint16_t>(gap.end - gap.start);
}

// Places the main cursor at w.position, clamped to the text.
[[nodiscard]] Status SeekCursor(Cursors& w);
// Moves n bytes forward (n > 0) or backward (n < 0); n = 0 clears end_reached.
[[nodiscard]] Status MoveCursor(Cursors& w, int32_t n);
// n > 0: to the start of the n-th following line; n <= 0: to the start of
// the line -n lines up.
[[nodiscard]] Status MoveLines(Cursors& w, int32_t n);
// Within the current line, to the byte that covers column c.
[[nodiscard]] Status MoveToColumn(Cursors& w, int32_t c);
// To the start of line n (0-based); beyond the last line, the end of text.
[[nodiscard]] Status GotoLine(Cursors& w, int32_t n);
// Replaces old_length bytes at the cursor (at most w.ahead) by new_length
// bytes of new_text; the cursor ends after the new text.
[[nodiscard]] Status ReplaceAtCursor(Cursors& w, uint16_t old_length,
                                     const uint8_t* new_text,
                                     uint16_t new_length);
// A run of replacements of one byte by a constant, each just after the
// one before in the gap it left open: the bounds the caller sets.
struct HitRun {
  uint8_t byte = 0;                     // the byte replaced
  const uint8_t* replacement = nullptr;
  uint16_t replacement_length = 0;
  uint32_t max_hits = 0;
  // Positions the run may take: the bytes it passes over before a hit and
  // one for the hit itself, added up over the run.
  uint64_t budget = 0;
  // The run ends after the first hit that leaves the cursor at or past it.
  int64_t stop_position = INT64_MAX;
};
// From a cursor just after a replacement into its gap: finds the next
// occurrence of run.byte, passes over the bytes before it and replaces it
// as MoveCursor and ReplaceAtCursor would, over and over, while that move
// stays within the span and the replacement goes into the open gap with
// no re-seek after it, within run's bounds. Stops, with nothing done for
// it, before the first occurrence that does not fit. Returns the hits
// made; *passed is the bytes passed over before them. The cursor stands
// where those moves and replacements leave it.
[[nodiscard]] uint32_t ReplaceRunOfHits(Cursors& w, const HitRun& run, uint64_t* passed);
// Places the read cursor at w.read_position: w.read_pointer gives
// w.read_remaining bytes to the end of that block. May fail with -8.
[[nodiscard]] Status SeekReader(Cursors& w);

// The unchanged source that follows the main cursor's expansion, as far
// as the read-ahead holds it, where no block has read it yet: the text
// after the expansion is the rest of the source, the text is unchanged
// and streams with no output opened, so that the blocks passed over are
// dropped unread. *position is the text position of its first byte.
// Empty where that does not hold.
std::span<const uint8_t> SourceAheadOfCursor(const Cursors& w, int32_t* position);
// Bytes of that source kept back from a pass over it: the piece a seek
// lands in and the one its expansion merges are read as before.
inline constexpr size_t kSourceAheadMargin = 2 * 3072;
// Moves the main cursor forward to `target`, which lies in the source
// ahead of it at least kSourceAheadMargin before its end: the whole pieces
// before the target's piece get their records from the read-ahead, counted
// there and with no text in memory, and the cursor seeks the target as a
// forward re-seek would (line and column pending from the start of its
// block). Elsewhere it is a plain forward move.
[[nodiscard]] Status PassSourceAhead(Cursors& w, int32_t target);

// Releases the pins a window holds (main and read) and clears their bits
// (a window that stops being the search window).
void ReleaseCursorPins(Cursors& w);
// Makes w the cursor owner again (a window that becomes the search
// window): fetches its main block back from the swap file, or starts at
// the buffer's first block when it has none; pins it, pins a memory read
// block, and seeks the main cursor to w.position.
[[nodiscard]] Status PlaceWindowCursor(Cursors& w);
// Puts the read cursor on the main cursor's block (releasing a pin held on
// another block, pinning this one), so that a following SeekReader near
// the main cursor starts there.
void PlaceReaderAtMainBlock(Cursors& w);

}  // namespace vdx
