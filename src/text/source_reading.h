// Reading a text's source and counting over block texts: the read-ahead,
// the counts of a kept record read again, and the line feeds and columns
// of a block. Used by the pieces of the text buffer that load, fetch and
// step over blocks; uses host file reads, line counting and the text rule.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace vdx
