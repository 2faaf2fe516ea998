// Reading the source through the read-ahead, and the counts of block
// texts: line feeds, end columns, the columns after blocks, the text flag.
// Used by the pieces of the text buffer; uses host file reads, line
// counting and the text rule.
#include "text/source_reading.h"

#include <algorithm>
#include <cstring>

#include "host/file_system.h"
#include "text/line_count.h"
#include "text/text_rule.h"

namespace vdx {

void ComputeEndColumn(TextBlock* b) {
  if (b->buffer->text_flag == 0 || b->data == nullptr) return;
  LineCount count = CountSpan(b->data, b->used, 0);
  b->line_feeds = static_cast<uint16_t>(count.line_feeds);
  b->end_column = static_cast<uint16_t>(count.column);
  b->reserved = static_cast<uint8_t>(count.tab_in_last_line ? b->reserved | kColumnNeedsText
                                                            : b->reserved & ~kColumnNeedsText);
}

// The column after block b when it starts at `column`.
Status ColumnAfter(TextBlock* b, int32_t column, int32_t* after) {
  if (b->buffer->text_flag == 0) {
    *after = 0;
    return kOk;
  }
  // An expanded block's stored end column is that of its own part (all of
  // it only where nothing is merged), and a changed one's is stale: count
  // over the text in memory.
  if (b->Has(kBlockChanged) || (HoldsLargeBuffer(b) && b->last_merged_size > 0)) {
    if (b->data != nullptr) {
      *after = static_cast<int32_t>(
          CountSpan(b->data, b->used, static_cast<uint32_t>(column)).column);
      return kOk;
    }
  }
  if (b->line_feeds > 0) {
    *after = b->end_column;
    return kOk;
  }
  if (!(b->reserved & kColumnNeedsText)) {
    *after = static_cast<int32_t>(static_cast<uint32_t>(column) + b->used);
    return kOk;
  }
  if (b->data == nullptr) {
    Status status = LoadBlockText(b);
    if (status != kOk) return status;
  }
  *after = static_cast<int32_t>(CountSpan(b->data, b->used, static_cast<uint32_t>(column)).column);
  return kOk;
}

namespace {

// Fills the read-ahead so that it holds [position, position + size) (or
// what the file has of it). Going back, the read-ahead ends with the piece,
// so that the pieces before it come from the same read. Going forward, the
// bytes already held from the new start on are kept and only those after
// them are read, so that reading the source piece by piece reads each byte
// once. False when the read fails.
bool RefillReadAhead(TextBuffer* buffer, int32_t position, size_t size) {
  if (!buffer->ahead) buffer->ahead = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
  const int64_t held_end = buffer->ahead_start + static_cast<int64_t>(buffer->ahead_size);
  int64_t start = position;
  if (position < buffer->ahead_start) {
    start = std::max<int64_t>(0, position + static_cast<int64_t>(size) -
                                     static_cast<int64_t>(kReadAhead));
  }
  size_t held = 0;
  if (buffer->ahead_size > 0 && start >= buffer->ahead_start && start < held_end) {
    held = static_cast<size_t>(held_end - start);
    std::memmove(buffer->ahead.get(), buffer->ahead.get() + (start - buffer->ahead_start), held);
  }
  buffer->ahead_start = start;
  const int64_t from = start + static_cast<int64_t>(held);
  // Within the size the file had when it was opened, only what it holds
  // is asked for, so that a small file takes one read and no second one
  // to find its end.
  size_t full = kReadAhead - held;
  if (buffer->source_size > from)
    full = static_cast<size_t>(std::min<int64_t>(full, buffer->source_size - from));
  size_t got = 0;
  if (ReadFileAt(buffer->source, from, buffer->ahead.get() + held, full, &got) != kOk) {
    buffer->ahead_size = 0;
    RecordTextError(buffer, TextFault::kSourceRead);
    return false;
  }
  buffer->ahead_size = held + got;
  buffer->source_bytes_read += static_cast<int64_t>(got);
  return true;
}

}  // namespace

// Reads up to `size` bytes of the source at `position`; a short read is
// the end of the file, a failed one makes the text unwritable.
size_t ReadSource(TextBuffer* buffer, int32_t position, uint8_t* data,
                  size_t size) {
  if (!buffer->source.IsOpen() || position < 0) return 0;
  const int64_t held_end = buffer->ahead_start + static_cast<int64_t>(buffer->ahead_size);
  const bool within = position >= buffer->ahead_start &&
                      position + static_cast<int64_t>(size) <= held_end;
  // A read-ahead shorter than asked ends at the end of the file.
  const bool at_end = buffer->ahead_size < kReadAhead && position >= buffer->ahead_start &&
                      position <= held_end;
  if (!within && !(buffer->ahead && at_end)) {
    if (!RefillReadAhead(buffer, position, size)) return 0;
  }
  const size_t offset = static_cast<size_t>(position - buffer->ahead_start);
  const size_t n = std::min(size, buffer->ahead_size - std::min(offset, buffer->ahead_size));
  std::memcpy(data, buffer->ahead.get() + offset, n);
  return n;
}

// A kept record's line feeds, end column and column bit, counted over its
// text read again from the source (a text of the source cannot lack them).
void CountKeptRecord(TextBlock* b) {
  if (!b->Has(kBlockInSource) || b->buffer->text_flag == 0) return;
  uint8_t text[kReadPiece];
  const size_t used = std::min<size_t>(b->used, kReadPiece);
  const size_t got = ReadSource(b->buffer, b->text_position, text, used);
  if (got < used) {
    std::memset(text + got, 0, used - got);
    RecordTextError(b->buffer, TextFault::kSourceRead);
  }
  LineCount count = CountSpan(text, used, 0);
  b->line_feeds = static_cast<uint16_t>(count.line_feeds);
  b->end_column = static_cast<uint16_t>(count.column);
  b->reserved = count.tab_in_last_line ? kColumnNeedsText : 0;
}

void DecideTextFlag(TextBlock* b) {
  b->buffer->text_flag = IsTextSample(b->data, b->used) ? 1 : 0;
}

}  // namespace vdx
