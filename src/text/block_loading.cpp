// Loading a block's text into a small buffer: from the source, from the
// swap file, or, for a new block, the next piece of the source (with a
// record made for the rest) or the variable's string; and a piece of the
// source read straight into an expansion. Part of the text buffer; uses
// paging, the source reading, the swap file and the values.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "language/value.h"
#include "text/block_paging.h"
#include "text/block_references.h"
#include "text/source_reading.h"
#include "text/swap_file.h"
#include "text/text_buffer.h"

namespace vdx {

namespace {

// The text of an unchanged piece, read again from the source.
void ReadSourceText(TextBlock* b) {
  size_t got = ReadSource(b->buffer, b->text_position, b->data, b->used);
  if (got < b->used) {
    // The source changed under us: what is missing reads as zeros.
    std::memset(b->data + got, 0, b->used - got);
    RecordTextError(b->buffer, TextFault::kSourceRead);
  }
}

// A changed text, read back from the swap file.
void ReadSwapText(TextBlock* b) {
  if (b->text_position < 0) {
    // A text whose write to the swap file failed is lost; zeros keep its
    // length, so that the offsets of the text after it stay as they were.
    RecordTextError(b->buffer, TextFault::kSwapWrite);
    std::memset(b->data, 0, b->data_slot->capacity);
  } else if (SwapRead(b->data, b->used, b->buffer, b->text_position) != kOk) {
    std::memset(b->data, 0, b->data_slot->capacity);
  }
  if (b->kind == kBlockVariableText) b->capacity = kVariableCapacity;
}

// A new block of a variable text: the variable's string, up to the
// capacity of a variable block.
Status CopyVariableText(TextBlock* b) {
  Status status = kOk;
  b->capacity = kVariableCapacity;
  b->used = 0;
  std::string_view text;
  if (b->buffer->variable != nullptr) {
    status = GetString(*b->buffer->variable, &text);
    if (status == kOk) {
      size_t n = std::min<size_t>(text.size(), kVariableCapacity);
      std::memcpy(b->data, text.data(), n);
      b->used = static_cast<uint16_t>(n);
    }
  }
  // Not dirty: an unchanged variable text is simply copied again.
  b->state = static_cast<uint8_t>((b->state & ~kBlockUnread) | kBlockLast);
  return status;
}

// A new block of a file text: the next piece of the source. A whole piece
// gets an unread record after it for the rest, which is returned (null
// when the piece ends the text).
TextBlock* ReadNextPiece(TextBlock* b) {
  TextBuffer* buffer = b->buffer;
  size_t got = 0;
  if (buffer->source.IsOpen()) {
    got = ReadSource(buffer, buffer->read_position, b->data, kReadPiece);
  }
  b->used = static_cast<uint16_t>(got);
  b->state = static_cast<uint8_t>((b->state & ~kBlockUnread) | kBlockInSource);
  b->text_position = buffer->read_position;
  buffer->read_position =
      static_cast<int32_t>(static_cast<uint32_t>(buffer->read_position) + got);
  TextBlock* placeholder = nullptr;
  if (got < kReadPiece) {
    b->state |= kBlockLast;
  } else if (NextForm(b) == RefForm::kNone) {
    Status made = NewBlock(buffer, &placeholder);
    if (made == kOk) {
      placeholder->kind = kBlockFileText;
      placeholder->state = kBlockUnread;
      SetNext(b, RefForm::kMemory, SlotIndexOf(placeholder));
      SetPrev(placeholder, RefForm::kMemory, SlotIndexOf(b));
    } else {
      // Without a record for the rest the text would end here silently.
      RecordTextError(buffer, TextFault::kSourceRead);
      b->state |= kBlockLast;
    }
  }
  return placeholder;
}

// A new block's counts (the first block decides whether the text is
// text), and the start of the unread record after it.
void CountNewText(TextBlock* b, TextBlock* placeholder) {
  if (b->IsFirst()) DecideTextFlag(b);
  if (b->buffer->text_flag == 1) {
    ComputeEndColumn(b);
  } else {
    b->line_feeds = 0;
    b->end_column = 0;
  }
  if (placeholder != nullptr) {
    placeholder->start_offset =
        static_cast<int32_t>(static_cast<uint32_t>(b->start_offset) + b->used);
    placeholder->start_line = static_cast<int32_t>(
        static_cast<uint32_t>(b->start_line) + b->line_feeds);
    int32_t column = 0;
    if (ColumnAfter(b, b->start_column, &column) == kOk) {
      placeholder->start_column = column;
    }
  }
}

}  // namespace

bool ReadBlockTextInto(TextBlock* b, uint8_t* into) {
  if (b->data != nullptr || b->kind != kBlockFileText || b->Has(kBlockInSwap)) return false;
  PinBlock(b);
  b->data = into;  // the reads and counts below go through it
  if (b->Has(kBlockInSource)) {
    ReadSourceText(b);
  } else {
    TextBlock* placeholder = ReadNextPiece(b);
    CountNewText(b, placeholder);
  }
  b->data = nullptr;
  UnpinBlock(b);
  return true;
}

std::span<const uint8_t> HeldSource(const TextBuffer* buffer, int32_t position) {
  if (!buffer->ahead || position < buffer->ahead_start) return {};
  const int64_t offset = position - buffer->ahead_start;
  if (offset >= static_cast<int64_t>(buffer->ahead_size)) return {};
  return {buffer->ahead.get() + offset, buffer->ahead_size - static_cast<size_t>(offset)};
}

bool RecordHeldPiece(TextBlock* b, TextBlock** rest) {
  TextBuffer* buffer = b->buffer;
  if (!b->Has(kBlockUnread) || b->data != nullptr || b->kind != kBlockFileText || b->IsFirst() ||
      NextForm(b) != RefForm::kNone || !buffer->source.IsOpen()) {
    return false;
  }
  const std::span<const uint8_t> held = HeldSource(buffer, buffer->read_position);
  if (held.size() < kReadPiece) return false;
  PinBlock(b);
  TextBlock* placeholder = nullptr;
  const Status made = NewBlock(buffer, &placeholder);
  UnpinBlock(b);
  if (made != kOk) return false;
  // As ReadNextPiece and CountNewText make a whole piece and the record
  // after it.
  b->used = kReadPiece;
  b->state = static_cast<uint8_t>((b->state & ~kBlockUnread) | kBlockInSource);
  b->text_position = buffer->read_position;
  buffer->read_position =
      static_cast<int32_t>(static_cast<uint32_t>(buffer->read_position) + kReadPiece);
  int32_t column = 0;
  if (buffer->text_flag == 1) {
    const LineCount count = CountSpan(held.data(), kReadPiece, 0);
    b->line_feeds = static_cast<uint16_t>(count.line_feeds);
    b->end_column = static_cast<uint16_t>(count.column);
    b->reserved = static_cast<uint8_t>(count.tab_in_last_line ? b->reserved | kColumnNeedsText
                                                              : b->reserved & ~kColumnNeedsText);
    column = count.line_feeds > 0
                 ? b->end_column
                 : static_cast<int32_t>(
                       CountSpan(held.data(), kReadPiece, static_cast<uint32_t>(b->start_column)).column);
  } else {
    b->line_feeds = 0;
    b->end_column = 0;
  }
  placeholder->kind = kBlockFileText;
  placeholder->state = kBlockUnread;
  SetNext(b, RefForm::kMemory, SlotIndexOf(placeholder));
  SetPrev(placeholder, RefForm::kMemory, SlotIndexOf(b));
  placeholder->start_offset = static_cast<int32_t>(static_cast<uint32_t>(b->start_offset) + b->used);
  placeholder->start_line =
      static_cast<int32_t>(static_cast<uint32_t>(b->start_line) + b->line_feeds);
  placeholder->start_column = column;
  *rest = placeholder;
  return true;
}

Status LoadBlockText(TextBlock* b) {
  if (b->data != nullptr) {
    // The text is here already (and may be dirty): reading it again from
    // the source or the swap file would lose a change.
    TouchBlock(b);
    return kOk;
  }
  PinBlock(b);
  Status status = TakeDataSlot(g_pools.small, b);
  if (status == kOk) {
    if (b->Has(kBlockInSource)) {
      ReadSourceText(b);
    } else if (b->Has(kBlockInSwap)) {
      ReadSwapText(b);
    } else {
      // A new block: the next piece of the source, or the variable's string.
      TextBlock* placeholder = nullptr;
      if (b->kind == kBlockVariableText) {
        status = CopyVariableText(b);
      } else {
        placeholder = ReadNextPiece(b);
      }
      CountNewText(b, placeholder);
    }
  }
  UnpinBlock(b);
  return status;
}

}  // namespace vdx
