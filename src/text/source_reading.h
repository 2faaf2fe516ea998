// Reading a text's source and counting over block texts: the read-ahead,
// the counts of a kept record read again, and the line feeds and columns
// of a block. Used by the pieces of the text buffer that load, fetch and
// step over blocks; uses host file reads, line counting and the text rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text_buffer.h"

namespace vdx {

// Reads up to `size` bytes of the source at `position`; a short read is
// the end of the file, a failed one makes the text unwritable.
size_t ReadSource(TextBuffer* buffer, int32_t position, uint8_t* data, size_t size);
// A kept record's line feeds, end column and column bit, counted over its
// text read again from the source.
void CountKeptRecord(TextBlock* block);
// The block's line feeds, end column and column bit, from its text.
void ComputeEndColumn(TextBlock* block);
// The column after the block when it starts at `column` (its text is
// loaded when only its text can tell).
[[nodiscard]] Status ColumnAfter(TextBlock* block, int32_t column, int32_t* after);
// Decides the buffer's text flag from its first block's text.
void DecideTextFlag(TextBlock* block);

// Reads the text of a file block that has none straight into `into`, which
// has room for a piece of the source, as LoadBlockText would into a buffer
// of its own: an unchanged piece from the source, or a new block's piece
// with the record after it made and counted. The block keeps no text.
// False, with nothing done, for a text in the swap file or a variable's.
bool ReadBlockTextInto(TextBlock* block, uint8_t* into);

// The source bytes the read-ahead holds from `position` on (empty when
// it holds none there).
std::span<const uint8_t> HeldSource(const TextBuffer* buffer, int32_t position);

// Makes the file text's unread record `block` the record of the next
// piece of the source, where the read-ahead holds that piece whole, as
// loading it would, but with no text in memory: its counts are taken in
// the read-ahead, and an unread record after it stands for the rest.
// *rest is that record. False, with nothing done, where that does not
// apply (the piece not held whole, no record to be had).
bool RecordHeldPiece(TextBlock* block, TextBlock** rest);

}  // namespace vdx
