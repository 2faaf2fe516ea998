// The paged text buffer: block records and texts in the shared pools,
// eviction to and fetching from the buffer's swap file with the rewriting
// of every reference, lazy reading of the source, expansion into a large
// buffer with merging, shrinking with splits, and the text walk. Used by
// the cursors, the text files and the windows; uses the pools, the swap
// file, host file reads and the values (variable texts).
//
// Invariants (CheckTextBuffers verifies them):
//  1. A record is in memory exactly when it is the owner of its header slot
//     (block->header_slot->owner == block); otherwise it exists only as its
//     56-byte image at header_image in its buffer's swap file, or, for an
//     unchanged piece of the source, as a kept record at an offset from
//     kSourceRecordTag up (text/source_record.h).
//  2. Every reference to a record in memory is a memory reference (a header
//     slot index in links and first-block links, the record's address in
//     window references); every reference to a record in the swap file is
//     the offset of its image. Eviction and fetching rewrite them all, the
//     links of neighbours in the swap file by their leading 12 bytes.
//  3. Links are symmetric: A's next designates B exactly when B's previous
//     designates A. Only the first block lacks a previous link; the last
//     non-merged block has no next link except to one merged block.
//  4. A pin keeps a record and its text in memory. pins of a data slot
//     equal pins of its owner's header slot.
//  5. `merged` blocks have used 0, line feeds 0 and no text; each follows a
//     block holding a large buffer, which holds their bytes, and holds one
//     pin for as long as it is merged.
//  6. A block in a small buffer holds at most 3072 bytes (1000 for a
//     variable text); a block in a large buffer less than 8192.
//  7. `dirty` implies the text is in memory; an `unread` block has no text
//     and no text position; `in source` and `in swap` never hold together.
//
// Text states and the function making each transition:
//   unread     -> in source   LoadBlockText
//   in source  -> dirty       ShrinkBlock of a changed expanded block
//   dirty      -> in swap     FlushSmallBuffer
//   any        -> merged      ExpandBlock; back by ShrinkBlock or UnlinkBlock
//   (new split) in swap, -1   InsertBlockAfter; gets text in ShrinkBlock
#include "text/text_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "language/value.h"
#include "text/swap_file.h"
#include "text/text_rule.h"
#include "text/window.h"

namespace vdx {

namespace {

constexpr uint16_t kSplitLimit = 3072;   // largest block in a small buffer
constexpr uint16_t kThreeWayLimit = 6144;
// A piece read from the source fits the split limit; the largest split
// (under a full large buffer) gives three pieces within it; an expansion
// stops below 4096 + 3072, which leaves more than 1024 bytes to grow in.
static_assert(kReadPiece == kSplitLimit && kThreeWayLimit == 2 * kSplitLimit);
static_assert(kLargeCapacity / 3 + 1 <= kSplitLimit);
static_assert(kLargeCapacity - (kExpandedMinimum - 1 + kSplitLimit) > 1024);
static_assert(kSplitLimit <= kSmallCapacity && kVariableCapacity <= kSmallCapacity);
static_assert(kTextImageSize == kSplitLimit && kImageMaxUsed == kSplitLimit);

// ---- predicates -----------------------------------------------------------


RefForm PrevForm(const TextBlock* b) {
  if (b->links & kPrevMemory) return RefForm::kMemory;
  if (b->links & kPrevSwap) return RefForm::kSwap;
  return RefForm::kNone;
}
RefForm NextForm(const TextBlock* b) {
  if (b->links & kNextMemory) return RefForm::kMemory;
  if (b->links & kNextSwap) return RefForm::kSwap;
  return RefForm::kNone;
}
void SetPrev(TextBlock* b, RefForm form, uint32_t value) {
  b->links &= static_cast<uint8_t>(~(kPrevMemory | kPrevSwap));
  if (form == RefForm::kMemory) b->links |= kPrevMemory;
  if (form == RefForm::kSwap) b->links |= kPrevSwap;
  b->previous = form == RefForm::kNone ? 0 : value;
}
void SetNext(TextBlock* b, RefForm form, uint32_t value) {
  b->links &= static_cast<uint8_t>(~(kNextMemory | kNextSwap));
  if (form == RefForm::kMemory) b->links |= kNextMemory;
  if (form == RefForm::kSwap) b->links |= kNextSwap;
  b->next = form == RefForm::kNone ? 0 : value;
}

uint8_t ImagePrevFlags(RefForm form) {
  return form == RefForm::kMemory ? kPrevMemory
                                  : form == RefForm::kSwap ? kPrevSwap : 0;
}
uint8_t ImageNextFlags(RefForm form) {
  return form == RefForm::kMemory ? kNextMemory
                                  : form == RefForm::kSwap ? kNextSwap : 0;
}

// ---- windows --------------------------------------------------------------

template <typename Fn>
void ForEachWindow(TextBuffer* buffer, Fn fn) {
  for (auto& w : g_windows.windows) {
    if (w && w->buffer == buffer) fn(*w);
  }
  if (g_windows.search >= 0 && g_windows.work.buffer == buffer) {
    fn(g_windows.work);
  }
}

// ---- slots ----------------------------------------------------------------

void FreeDataSlot(TextBlock* b) {
  PoolSlot* slot = b->data_slot;
  if (slot == nullptr) return;
  ReleaseSlot(*slot);
  b->data = nullptr;
  b->data_slot = nullptr;
  b->capacity = 0;
}

void FreeHeaderSlot(TextBlock* b) { ReleaseSlot(*b->header_slot); }

Status EvictRecord(TextBlock* h);

// Takes a slot of a data pool for b without attaching it: the slot is
// owned by b and held by a pin of its own until AttachDataSlot, so that
// taking further slots cannot evict it.
Status ReserveDataSlot(SlotPool& pool, TextBlock* b, PoolSlot** out) {
  for (;;) {
    uint16_t index = 0;
    SlotSearch found = FindSlot(pool, &index);
    if (found == SlotSearch::kNone) return kErrMemory;
    if (found == SlotSearch::kVictim) {
      PoolSlot& victim = pool.slots[index];
      if (&pool == &g_pools.small) {
        FlushSmallBuffer(index);
      } else if (ShrinkBlock(victim.owner) != kOk || victim.owner != nullptr) {
        return kErrMemory;
      }
      continue;
    }
    OccupySlot(pool, index, b);
    PoolSlot& slot = pool.slots[index];
    slot.pins = 1;
    *out = &slot;
    return kOk;
  }
}

// Makes a reserved slot b's text buffer (the former one, if any, is left to
// the caller).
void AttachDataSlot(TextBlock* b, PoolSlot* slot) {
  b->data_slot = slot;
  b->data = slot->data.get();
  b->capacity = slot->capacity;
  slot->pins = b->header_slot->pins;
}

void ReleaseReservedSlot(PoolSlot* slot) { ReleaseSlot(*slot); }

Status TakeDataSlot(SlotPool& pool, TextBlock* b) {
  PoolSlot* slot = nullptr;
  Status status = ReserveDataSlot(pool, b, &slot);
  if (status != kOk) return status;
  AttachDataSlot(b, slot);
  return kOk;
}

// ---- images of neighbours -------------------------------------------------

// Rewrites one link in the leading 12 bytes of the image at `offset`.
void RewriteImageLink(TextBuffer* buffer, int32_t offset, bool next_link,
                      RefForm form, uint32_t value) {
  uint8_t bytes[kImageLinkBytes];
  if (SwapRead(bytes, sizeof bytes, buffer, offset) != kOk) return;
  ImageLinks links = DecodeImageLinks(bytes);
  if (next_link) {
    links.links &= static_cast<uint8_t>(~(kNextMemory | kNextSwap));
    links.links |= ImageNextFlags(form);
    links.next = value;
  } else {
    links.links &= static_cast<uint8_t>(~(kPrevMemory | kPrevSwap));
    links.links |= ImagePrevFlags(form);
    links.previous = value;
  }
  EncodeImageLinks(links, bytes);
  int32_t at = offset;
  (void)SwapWrite(bytes, sizeof bytes, buffer, &at, SwapImage::kRecord);
}

// Points b's previous block's next link, and its next block's previous
// link, at b in the given form.
void RelinkNeighbours(TextBlock* b, RefForm form, uint32_t value) {
  switch (PrevForm(b)) {
    case RefForm::kMemory:
      SetNext(BlockAt(b->previous), form, value);
      break;
    case RefForm::kSwap:
      RewriteImageLink(b->buffer, static_cast<int32_t>(b->previous), true,
                       form, value);
      break;
    case RefForm::kNone:
      break;
  }
  switch (NextForm(b)) {
    case RefForm::kMemory:
      SetPrev(BlockAt(b->next), form, value);
      break;
    case RefForm::kSwap:
      RewriteImageLink(b->buffer, static_cast<int32_t>(b->next), false, form,
                       value);
      break;
    case RefForm::kNone:
      break;
  }
}

// ---- eviction -------------------------------------------------------------

Status EvictRecord(TextBlock* h) {
  PoolSlot* slot = h->header_slot;
  if (h->IsMerged()) {
    if (PrevForm(h) != RefForm::kMemory) return kErrMemory;
    if (ShrinkBlock(BlockAt(h->previous)) != kOk) return kErrMemory;
    // A changed expansion unlinks its empty merged block: nothing is left
    // to write.
    if (slot->owner != h) return kOk;
    if (h->IsMerged()) return kErrMemory;
  } else if (HoldsLargeBuffer(h)) {
    if (ShrinkBlock(h) != kOk || HoldsLargeBuffer(h)) return kErrMemory;
  }
  if (h->data_slot != nullptr) FlushSmallBuffer(h->data_slot->index);

  TextBuffer* buffer = h->buffer;
  int32_t offset = h->header_image;
  int32_t kept = -1;
  if (KeepSourceRecord(buffer, *h, &kept)) {
    // An unchanged piece of the source: kept in memory, never written.
    if (offset >= 0 && offset != kept) ReleaseSwapImage(buffer, offset, SwapImage::kRecord);
    h->header_image = kept;
  } else {
    if (IsSourceRecordOffset(offset)) {
      ReleaseSwapImage(buffer, offset, SwapImage::kRecord);
      offset = h->header_image = -1;
    }
    BlockImage image = EncodeBlockImage(*h);
    if (SwapWrite(image.data(), image.size(), buffer, &offset, SwapImage::kRecord) == kOk) {
      h->header_image = offset;
    }
  }
  // A record whose first write failed is lost (its buffer is unwritable
  // now): the references to it are cleared, so the chain ends there, rather
  // than naming an image that does not exist.
  const bool lost = h->header_image < 0;
  const RefForm form = lost ? RefForm::kNone : RefForm::kSwap;
  uint32_t image_offset = lost ? 0 : static_cast<uint32_t>(h->header_image);
  if (h->IsFirst()) buffer->first = {form, image_offset};
  const uint8_t main_swap = lost ? 0 : kMainSwapRef;
  const uint8_t read_swap = lost ? 0 : kReadSwapRef;
  ForEachWindow(buffer, [&](Window& w) {
    if ((w.cursor_flags & kMainMemoryRef) && w.main_block == h) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~(kMainMemoryRef | kMainPinned)) | main_swap);
      w.main_block = nullptr;
      w.main_swap = h->header_image;
    }
    if ((w.cursor_flags & kReadMemoryRef) && w.read_block == h) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~(kReadMemoryRef | kReadPinned)) | read_swap);
      w.read_block = nullptr;
      w.read_swap = h->header_image;
      w.read_pointer = nullptr;
    }
  });
  RelinkNeighbours(h, form, image_offset);
  FreeHeaderSlot(h);
  return kOk;
}

Status TakeHeaderSlot(TextBlock** out) {
  for (;;) {
    uint16_t index = 0;
    SlotSearch found = FindSlot(g_pools.headers, &index);
    if (found == SlotSearch::kNone) return kErrMemory;
    PoolSlot& slot = g_pools.headers.slots[index];
    if (found == SlotSearch::kVictim) {
      if (EvictRecord(slot.owner) != kOk) return kErrMemory;
      continue;
    }
    OccupySlot(g_pools.headers, index, nullptr);
    *slot.record = TextBlock{};
    slot.record->header_slot = &slot;
    slot.owner = slot.record.get();
    *out = slot.record.get();
    return kOk;
  }
}

// ---- text -----------------------------------------------------------------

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
  // An expanded block's stored end column is that of its own part, and a
  // changed one's is stale: count over the text in memory.
  if (HoldsLargeBuffer(b) || b->Has(kBlockChanged)) {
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

// Reads up to `size` bytes of the source at `position`; a short read is
// the end of the file, a failed one makes the text unwritable. Pieces come
// from the read-ahead, which is read again from `position` when it does not
// hold them.
size_t ReadSource(TextBuffer* buffer, int32_t position, uint8_t* data,
                  size_t size) {
  if (!buffer->source.IsOpen() || position < 0) return 0;
  const auto within = [&] {
    return position >= buffer->ahead_start &&
           position - buffer->ahead_start + static_cast<int64_t>(size) <=
               static_cast<int64_t>(buffer->ahead_size);
  };
  // A read-ahead shorter than asked ends at the end of the file.
  const bool at_end = buffer->ahead_size < kReadAhead && position >= buffer->ahead_start &&
                      position - buffer->ahead_start <= static_cast<int64_t>(buffer->ahead_size);
  if (!within() && !(buffer->ahead && at_end)) {
    if (!buffer->ahead) buffer->ahead = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
    size_t got = 0;
    // Going back, the read-ahead ends with the piece, so that the pieces
    // before it come from the same read.
    int64_t start = position;
    if (position < buffer->ahead_start) {
      start = std::max<int64_t>(0, position + static_cast<int64_t>(size) -
                                       static_cast<int64_t>(kReadAhead));
    }
    buffer->ahead_start = start;
    buffer->ahead_size = 0;
    // Within the size the file had when it was opened, only what it holds
    // is asked for, so that a small file takes one read and no second one
    // to find its end.
    size_t want = kReadAhead;
    if (buffer->source_size > start)
      want = static_cast<size_t>(std::min<int64_t>(want, buffer->source_size - start));
    if (ReadFileAt(buffer->source, start, buffer->ahead.get(), want, &got) != kOk) {
      RecordTextError(buffer, TextFault::kSourceRead);
      return 0;
    }
    buffer->ahead_size = got;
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

// Moves the last `count` bytes of b's text into target's (empty) buffer.
void MoveTail(TextBlock* b, TextBlock* target, uint16_t count) {
  b->used = static_cast<uint16_t>(b->used - count);
  std::memcpy(target->data, b->data + b->used, count);
  target->used = count;
  if (target->IsMerged()) {
    target->links &= static_cast<uint8_t>(~kLinkMerged);
    UnpinBlock(target);  // the pin of its merge
  }
  target->start_offset =
      static_cast<int32_t>(static_cast<uint32_t>(b->start_offset) + b->used);
}

}  // namespace

// ---- public operations ----------------------------------------------------

void TouchBlock(TextBlock* b) {
  TouchSlot(g_pools.headers, b->header_slot->index);
  if (b->data_slot != nullptr) {
    TouchSlot(HoldsLargeBuffer(b) ? g_pools.large : g_pools.small,
              b->data_slot->index);
  }
}

TextBlock* BlockAt(uint32_t index) {
  return g_pools.headers.slots[index].record.get();
}

uint32_t SlotIndexOf(const TextBlock* block) {
  return block->header_slot->index;
}

void PinBlock(TextBlock* b) {
  if (b == nullptr) return;
  PoolSlot* slot = b->header_slot;
  ++slot->pins;
  if (b->data_slot) b->data_slot->pins = slot->pins;
}

void UnpinBlock(TextBlock* b) {
  if (b == nullptr) return;
  PoolSlot* slot = b->header_slot;
  if (slot->pins > 0) --slot->pins;
  if (b->data_slot) b->data_slot->pins = slot->pins;
}

bool IsPinned(const TextBlock* b) {
  return b != nullptr && b->header_slot->pins > 0;
}

bool IsInMemory(const TextBlock* b) {
  return b->header_slot != nullptr && b->header_slot->owner == b;
}

bool HoldsLargeBuffer(const TextBlock* b) {
  return b->data_slot != nullptr && b->data_slot->capacity == kLargeCapacity;
}

Status NewBlock(TextBuffer* buffer, TextBlock** block) {
  Status status = TakeHeaderSlot(block);
  if (status != kOk) return status;
  (*block)->buffer = buffer;
  return kOk;
}

Status FetchBlock(TextBuffer* buffer, int32_t offset, TextBlock** block) {
  // A link that a failed swap write left unchanged still names the image of
  // a record that is in memory: that record is the one, never a copy.
  // (Only a failed swap write leaves such a link, so only then is it sought.)
  for (PoolSlot& slot : g_pools.headers.slots) {
    TextBlock* m = slot.owner;
    if (offset < 0 || !buffer->swap_failed) break;
    if (m == nullptr || m->buffer != buffer || m->header_image != offset) continue;
    RecordTextError(buffer, TextFault::kSwapRead);
    RelinkNeighbours(m, RefForm::kMemory, slot.index);
    *block = m;
    return kOk;
  }
  // After a failure its images may be stale: nothing more is read back.
  if (buffer->swap_failed) return kErrAccess;
  TextBlock* b = nullptr;
  Status status = NewBlock(buffer, &b);
  if (status != kOk) return status;
  BlockImage image{};
  PoolSlot* slot = b->header_slot;
  if (SwapRead(image.data(), image.size(), buffer, offset) != kOk ||
      !DecodeBlockImage(image, b)) {
    // The record is lost: the text ends here, and is unwritable.
    RecordTextError(buffer, TextFault::kSwapRead);
    *b = TextBlock{};
    b->kind = kBlockFileText;
    b->state = kBlockInSwap | kBlockLast;
    b->buffer = buffer;
  }
  b->header_slot = slot;
  b->buffer = buffer;
  b->header_image = offset;
  b->data = nullptr;
  b->data_slot = nullptr;
  b->capacity = 0;
  if (IsSourceRecordOffset(offset)) CountKeptRecord(b);
  // A memory link in the image must name a record of this buffer that
  // links back to this image. One that does not is left from a failed
  // swap write; following it would damage an unrelated record, perhaps of
  // another buffer, so the link is dropped (the text is unwritable).
  auto links_back = [&](uint32_t k, bool to_next) {
    if (k >= g_pools.headers.slots.size()) return false;
    const TextBlock* n = g_pools.headers.slots[k].owner;
    if (n == nullptr || n == b || n->buffer != buffer) return false;
    return to_next ? NextForm(n) == RefForm::kSwap && n->next == static_cast<uint32_t>(offset)
                   : PrevForm(n) == RefForm::kSwap &&
                         n->previous == static_cast<uint32_t>(offset);
  };
  if (PrevForm(b) == RefForm::kMemory && !links_back(b->previous, true)) {
    RecordTextError(buffer, TextFault::kSwapRead);
    SetPrev(b, RefForm::kNone, 0);
  }
  if (NextForm(b) == RefForm::kMemory && !links_back(b->next, false)) {
    RecordTextError(buffer, TextFault::kSwapRead);
    SetNext(b, RefForm::kNone, 0);
    b->state |= kBlockLast;
  }
  uint32_t index = slot->index;
  if (b->IsFirst()) buffer->first = {RefForm::kMemory, index};
  ForEachWindow(buffer, [&](Window& w) {
    if ((w.cursor_flags & kMainSwapRef) && w.main_swap == offset) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~kMainSwapRef) | kMainMemoryRef);
      w.main_block = b;
    }
    if ((w.cursor_flags & kReadSwapRef) && w.read_swap == offset) {
      w.cursor_flags = static_cast<uint8_t>(
          (w.cursor_flags & ~kReadSwapRef) | kReadMemoryRef);
      w.read_block = b;
    }
  });
  RelinkNeighbours(b, RefForm::kMemory, index);
  *block = b;
  return kOk;
}

Status FirstBlock(TextBuffer* buffer, TextBlock** block) {
  switch (buffer->first.form) {
    case RefForm::kMemory:
      *block = BlockAt(buffer->first.value);
      return kOk;
    case RefForm::kSwap:
      return FetchBlock(buffer, static_cast<int32_t>(buffer->first.value),
                        block);
    case RefForm::kNone:
      break;
  }
  *block = nullptr;
  return kErrMemory;
}

Status Neighbours(TextBlock* b, TextBlock** previous, TextBlock** next) {
  PinBlock(b);
  Status status = kOk;
  if (previous) {
    *previous = nullptr;
    if (PrevForm(b) == RefForm::kMemory) {
      *previous = BlockAt(b->previous);
    } else if (PrevForm(b) == RefForm::kSwap) {
      status = FetchBlock(b->buffer, static_cast<int32_t>(b->previous),
                          previous);
    }
  }
  if (next && status == kOk) {
    // Fetching the next block must not evict the previous one just fetched.
    if (previous) PinBlock(*previous);
    *next = nullptr;
    if (NextForm(b) == RefForm::kMemory) {
      *next = BlockAt(b->next);
    } else if (NextForm(b) == RefForm::kSwap) {
      status = FetchBlock(b->buffer, static_cast<int32_t>(b->next), next);
    }
    if (previous) UnpinBlock(*previous);
  }
  UnpinBlock(b);
  return status;
}

Status StepBlock(TextBlock** block, int direction) {
  TextBlock* b = *block;
  // A merged block's bytes are at the end of the block before it, so both
  // directions count from that block.
  while (b->IsMerged() && PrevForm(b) == RefForm::kMemory) {
    b = BlockAt(b->previous);
    if (direction < 0) {
      TouchBlock(b);
      *block = b;
      return kOk;
    }
  }
  if (direction > 0) {
    if (b->IsLast()) return kNoNeighbour;
    uint32_t offset = static_cast<uint32_t>(b->start_offset);
    uint32_t line = static_cast<uint32_t>(b->start_line);
    int32_t column = b->start_column;
    TextBlock* x = b;
    PinBlock(b);
    Status status = kOk;
    for (;;) {
      if (!x->IsMerged()) {
        offset += x->used;
        line += x->line_feeds;
        PinBlock(x);
        status = ColumnAfter(x, column, &column);
        UnpinBlock(x);
        if (status != kOk) break;
      }
      TextBlock* next = nullptr;
      status = Neighbours(x, nullptr, &next);
      if (status != kOk) break;
      if (next == nullptr) {
        status = kNoNeighbour;
        break;
      }
      x = next;
      if (!x->IsMerged()) break;
    }
    UnpinBlock(b);
    if (status != kOk) return status;
    x->start_offset = static_cast<int32_t>(offset);
    x->start_line = static_cast<int32_t>(line);
    x->start_column = column;
    if (x->Has(kBlockUnread)) {
      status = LoadBlockText(x);
      if (status != kOk) return status;
    }
    TouchBlock(x);
    *block = x;
    return kOk;
  }
  if (b->IsFirst()) return kNoNeighbour;
  TextBlock* x = b;
  do {
    TextBlock* previous = nullptr;
    Status status = Neighbours(x, &previous, nullptr);
    if (status != kOk) return status;
    if (previous == nullptr) return kNoNeighbour;
    x = previous;
  } while (x->IsMerged());
  TouchBlock(x);
  *block = x;
  return kOk;
}

Status LoadBlockText(TextBlock* b) {
  TextBuffer* buffer = b->buffer;
  PinBlock(b);
  Status status = kOk;
  if (b->data == nullptr) {
    status = TakeDataSlot(g_pools.small, b);
    if (status != kOk) {
      UnpinBlock(b);
      return status;
    }
  } else {
    // The text is here already (and may be dirty): reading it again from
    // the source or the swap file would lose a change.
    TouchBlock(b);
    UnpinBlock(b);
    return kOk;
  }
  if (b->Has(kBlockInSource)) {
    size_t got = ReadSource(buffer, b->text_position, b->data, b->used);
    if (got < b->used) {
      // The source changed under us: what is missing reads as zeros.
      std::memset(b->data + got, 0, b->used - got);
      RecordTextError(buffer, TextFault::kSourceRead);
    }
    UnpinBlock(b);
    return kOk;
  }
  if (b->Has(kBlockInSwap)) {
    if (b->text_position < 0) {
      // A text whose write to the swap file failed is lost; zeros keep its
      // length, so that the offsets of the text after it stay as they were.
      RecordTextError(buffer, TextFault::kSwapWrite);
      std::memset(b->data, 0, b->data_slot->capacity);
    } else if (SwapRead(b->data, b->used, buffer,
                        b->text_position) != kOk) {
      std::memset(b->data, 0, b->data_slot->capacity);
    }
    if (b->kind == kBlockVariableText) b->capacity = kVariableCapacity;
    UnpinBlock(b);
    return kOk;
  }

  // A new block: the next piece of the source, or the variable's string.
  TextBlock* placeholder = nullptr;
  if (b->kind == kBlockVariableText) {
    b->capacity = kVariableCapacity;
    b->used = 0;
    std::string_view text;
    if (buffer->variable != nullptr) {
      status = GetString(*buffer->variable, &text);
      if (status == kOk) {
        size_t n = std::min<size_t>(text.size(), kVariableCapacity);
        std::memcpy(b->data, text.data(), n);
        b->used = static_cast<uint16_t>(n);
      }
    }
    // Not dirty: an unchanged variable text is simply copied again.
    b->state = static_cast<uint8_t>((b->state & ~kBlockUnread) | kBlockLast);
  } else {
    size_t got = 0;
    if (buffer->source.IsOpen()) {
      got = ReadSource(buffer, buffer->read_position, b->data, kReadPiece);
    }
    b->used = static_cast<uint16_t>(got);
    b->state = static_cast<uint8_t>((b->state & ~kBlockUnread) | kBlockInSource);
    b->text_position = buffer->read_position;
    buffer->read_position =
        static_cast<int32_t>(static_cast<uint32_t>(buffer->read_position) + got);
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
  }
  if (b->IsFirst()) DecideTextFlag(b);
  if (buffer->text_flag == 1) {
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
  UnpinBlock(b);
  return status;
}

Status ExpandBlock(TextBlock* b) {
  TouchSlot(g_pools.headers, b->header_slot->index);
  if (HoldsLargeBuffer(b)) return kOk;
  PinBlock(b);
  Status status = kOk;
  if (b->data == nullptr) status = LoadBlockText(b);
  if (status != kOk || b->kind == kBlockVariableText) {
    UnpinBlock(b);
    return status;
  }
  PoolSlot* large = nullptr;
  status = ReserveDataSlot(g_pools.large, b, &large);
  if (status != kOk) {
    UnpinBlock(b);
    return status;
  }
  std::memcpy(large->data.get(), b->data, b->used);
  FreeDataSlot(b);
  AttachDataSlot(b, large);
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;

  TextBlock* merged_before = nullptr;
  TextBlock* from = b;
  while (!b->IsLast() && b->used < kExpandedMinimum) {
    TextBlock* n = nullptr;
    if (Neighbours(from, nullptr, &n) != kOk || n == nullptr) break;
    PinBlock(n);
    if (n->data == nullptr && LoadBlockText(n) != kOk) {
      UnpinBlock(n);
      break;
    }
    std::memcpy(b->data + b->used, n->data, n->used);
    b->used = static_cast<uint16_t>(b->used + n->used);
    b->line_feeds = static_cast<uint16_t>(b->line_feeds + n->line_feeds);
    b->last_merged_size = n->used;
    b->last_merged_line_feeds = n->line_feeds;
    n->used = 0;
    n->line_feeds = 0;
    n->links |= kLinkMerged;
    // A merged record stays in memory while its bytes are in b's buffer,
    // so that paging records never shrinks a block under a cursor.
    PinBlock(n);
    FreeDataSlot(n);
    if (n->IsLast()) {
      n->state &= static_cast<uint8_t>(~kBlockLast);
      b->state |= kBlockLast;
    }
    UnpinBlock(n);
    if (merged_before != nullptr) {
      UnlinkBlock(merged_before);
      b->state |= kBlockChanged;
    }
    merged_before = n;
    from = n;
  }
  b->unchanged_tail = b->used;
  // The end column stays that of b's own part, for an unchanged shrink.
  UnpinBlock(b);
  return kOk;
}

Status InsertBlockAfter(TextBlock* b) {
  PinBlock(b);
  TextBlock* old_next =
      NextForm(b) == RefForm::kMemory ? BlockAt(b->next) : nullptr;
  PinBlock(old_next);
  TextBlock* x = nullptr;
  Status status = NewBlock(b->buffer, &x);
  if (status != kOk) {
    UnpinBlock(old_next);
    UnpinBlock(b);
    return kErrMemory;
  }
  x->kind = kBlockFileText;
  x->state = kBlockInSwap;
  x->text_position = -1;
  SetPrev(x, RefForm::kMemory, SlotIndexOf(b));
  SetNext(x, NextForm(b), b->next);
  uint32_t index = SlotIndexOf(x);
  switch (NextForm(b)) {
    case RefForm::kMemory:
      SetPrev(BlockAt(b->next), RefForm::kMemory, index);
      break;
    case RefForm::kSwap:
      RewriteImageLink(b->buffer, static_cast<int32_t>(b->next), false,
                       RefForm::kMemory, index);
      break;
    case RefForm::kNone:
      break;
  }
  SetNext(b, RefForm::kMemory, index);
  UnpinBlock(old_next);
  UnpinBlock(b);
  return kOk;
}

void UnlinkBlock(TextBlock* x) {
  ForEachWindow(x->buffer, [&](Window& w) {
    if ((w.cursor_flags & kMainMemoryRef) && w.main_block == x) {
      w.cursor_flags &= static_cast<uint8_t>(~(kMainMemoryRef | kMainPinned));
      w.main_block = nullptr;
    }
    if ((w.cursor_flags & kReadMemoryRef) && w.read_block == x) {
      w.cursor_flags &= static_cast<uint8_t>(~(kReadMemoryRef | kReadPinned));
      w.read_block = nullptr;
      w.read_pointer = nullptr;
    }
  });
  TextBuffer* buffer = x->buffer;
  RefForm prev_form = PrevForm(x);
  RefForm next_form = NextForm(x);
  switch (prev_form) {
    case RefForm::kMemory:
      SetNext(BlockAt(x->previous), next_form, x->next);
      break;
    case RefForm::kSwap:
      RewriteImageLink(buffer, static_cast<int32_t>(x->previous), true,
                       next_form, x->next);
      break;
    case RefForm::kNone:
      break;
  }
  switch (next_form) {
    case RefForm::kMemory:
      SetPrev(BlockAt(x->next), prev_form, x->previous);
      break;
    case RefForm::kSwap:
      RewriteImageLink(buffer, static_cast<int32_t>(x->next), false,
                       prev_form, x->previous);
      break;
    case RefForm::kNone:
      break;
  }
  // Nothing refers to its images any more.
  ReleaseSwapImage(buffer, x->header_image, SwapImage::kRecord);
  if (x->Has(kBlockInSwap)) ReleaseSwapImage(buffer, x->text_position, SwapImage::kText);
  FreeDataSlot(x);
  FreeHeaderSlot(x);
}

Status ShrinkBlock(TextBlock* b) {
  if (!HoldsLargeBuffer(b)) return kOk;
  PinBlock(b);
  TextBlock* n = nullptr;
  if (Neighbours(b, nullptr, &n) != kOk) n = nullptr;
  PinBlock(n);
  TextBuffer* buffer = b->buffer;
  Status status = kOk;

  // Everything the moves need is taken first, so that a failure leaves the
  // block expanded and the chain as it was.
  PoolSlot* own = nullptr;
  PoolSlot* first_piece = nullptr;
  PoolSlot* second_piece = nullptr;
  TextBlock* inserted[2] = {nullptr, nullptr};
  auto give_back = [&] {
    if (own) ReleaseReservedSlot(own);
    if (first_piece) ReleaseReservedSlot(first_piece);
    if (second_piece) ReleaseReservedSlot(second_piece);
    for (TextBlock* x : inserted) {
      if (x != nullptr) {
        UnpinBlock(x);
        UnlinkBlock(x);
      }
    }
  };
  auto finish = [&](Status result) {
    UnpinBlock(n);
    UnpinBlock(b);
    return result;
  };

  // An expansion whose merged bytes have nowhere to go back to is handled
  // as changed, so that its text is split instead of overflowing.
  bool restore = n != nullptr && n->IsMerged() && n->data == nullptr;
  if (!b->Has(kBlockChanged) && !restore && b->used > kSplitLimit) {
    b->state |= kBlockChanged;
  }
  const bool changed = b->Has(kBlockChanged);
  // Edits that left the merged tail as it was give it back to its block
  // unchanged, to be read again from the source; only b's own part is
  // changed text, when it fits a small buffer and is not a mere fragment.
  const bool tail_kept = changed && restore && n->Has(kBlockInSource) &&
                         !n->Has(kBlockDirty) && b->last_merged_size > 0 &&
                         b->unchanged_tail >= b->last_merged_size &&
                         b->used - b->last_merged_size <= kSplitLimit &&
                         b->used - b->last_merged_size >= kSplitLimit / 2;
  if (!changed || tail_kept) {
    if (restore) status = ReserveDataSlot(g_pools.small, n, &first_piece);
    if (status == kOk) status = ReserveDataSlot(g_pools.small, b, &own);
    if (status != kOk) {
      give_back();
      return finish(status);
    }
    if (restore) {
      AttachDataSlot(n, first_piece);
      MoveTail(b, n, b->last_merged_size);
      n->line_feeds = b->last_merged_line_feeds;
      b->line_feeds = static_cast<uint16_t>(b->line_feeds - n->line_feeds);
      n->start_line = static_cast<int32_t>(
          static_cast<uint32_t>(b->start_line) + b->line_feeds);
      if (b->IsLast()) {
        b->state &= static_cast<uint8_t>(~kBlockLast);
        n->state |= kBlockLast;
      }
      // n's text is as it was, and so is its end column; so is b's
      // unless it changed.
      b->last_merged_size = 0;
      b->last_merged_line_feeds = 0;
    }
    if (tail_kept) b->state = static_cast<uint8_t>((b->state & ~kBlockChanged) | kBlockDirty);
  } else {
    uint16_t used = b->used;
    bool reuse_n = n != nullptr && n->IsMerged();
    int pieces = used > kThreeWayLimit ? 2 : used > kSplitLimit ? 1 : 0;
    // Targets in text order: the block right after b gets the last piece.
    TextBlock* targets[2] = {nullptr, nullptr};
    if (pieces >= 1) {
      if (reuse_n) {
        targets[0] = n;
      } else {
        status = InsertBlockAfter(b);
        if (status == kOk) {
          inserted[0] = BlockAt(b->next);
          PinBlock(inserted[0]);
          targets[0] = inserted[0];
        }
      }
    }
    if (status == kOk && pieces == 2) {
      status = InsertBlockAfter(b);
      if (status == kOk) {
        inserted[1] = BlockAt(b->next);
        PinBlock(inserted[1]);
        targets[1] = inserted[1];
      }
    }
    if (status == kOk && targets[0] != nullptr) {
      status = ReserveDataSlot(g_pools.small, targets[0], &first_piece);
    }
    if (status == kOk && targets[1] != nullptr) {
      status = ReserveDataSlot(g_pools.small, targets[1], &second_piece);
    }
    if (status == kOk) status = ReserveDataSlot(g_pools.small, b, &own);
    if (status != kOk) {
      give_back();
      return finish(status);
    }
    b->state = static_cast<uint8_t>((b->state & ~kBlockChanged) | kBlockDirty);
    b->last_merged_size = 0;
    b->last_merged_line_feeds = 0;
    if (pieces == 0 && reuse_n) {
      if (n->IsLast()) b->state |= kBlockLast;
      UnpinBlock(n);
      UnlinkBlock(n);
      n = nullptr;
    }
    auto split_into = [&](TextBlock* target, PoolSlot* slot, uint16_t count) {
      AttachDataSlot(target, slot);
      MoveTail(b, target, count);
      target->state = static_cast<uint8_t>(
          (target->state & ~(kBlockUnread | kBlockChanged)) | kBlockDirty);
      if (buffer->text_flag == 1) {
        ComputeEndColumn(target);
        b->line_feeds = static_cast<uint16_t>(b->line_feeds - target->line_feeds);
      } else {
        target->line_feeds = 0;
      }
      target->start_line = static_cast<int32_t>(
          static_cast<uint32_t>(b->start_line) + b->line_feeds);
      if (b->IsLast()) {
        b->state &= static_cast<uint8_t>(~kBlockLast);
        target->state |= kBlockLast;
      }
    };
    if (pieces >= 1) split_into(targets[0], first_piece, b->used / (pieces + 1));
    if (pieces == 2) split_into(targets[1], second_piece, b->used / 2);
    for (TextBlock* x : inserted) UnpinBlock(x);
    inserted[0] = inserted[1] = nullptr;
  }

  // b's text back into a small buffer.
  PoolSlot* large = b->data_slot;
  std::memcpy(own->data.get(), b->data, b->used);
  ReleaseSlot(*large);
  AttachDataSlot(b, own);
  if (changed) ComputeEndColumn(b);
  // Start columns of the pieces after b follow from b's new end.
  if (buffer->text_flag == 1) {
    TextBlock* x = b;
    int32_t column = b->start_column;
    for (int i = 0; i < 2; ++i) {
      if (x->IsLast() || NextForm(x) != RefForm::kMemory) break;
      TextBlock* next = BlockAt(x->next);
      if (next->IsMerged() || next->data == nullptr) break;
      if (ColumnAfter(x, column, &column) != kOk) break;
      next->start_column = column;
      x = next;
    }
  }
  TouchBlock(b);
  return finish(kOk);
}

void FlushSmallBuffer(uint16_t slot_index) {
  PoolSlot& slot = g_pools.small.slots[slot_index];
  TextBlock* b = slot.owner;
  if (b == nullptr) return;
  if (b->Has(kBlockDirty)) {
    if (b->Has(kBlockInSource)) b->text_position = -1;
    // Every dirty text now lives in the swap file, a variable's too (it was
    // never in a source, and reading its variable again would lose the
    // change).
    b->state = static_cast<uint8_t>(
        (b->state & ~(kBlockInSource | kBlockDirty)) | kBlockInSwap);
    int32_t position = b->text_position;
    if (SwapWrite(b->data, b->used, b->buffer, &position, SwapImage::kText) == kOk) {
      b->text_position = position;
    }
  }
  FreeDataSlot(b);
}

void DropBufferBlocks(TextBuffer* buffer) {
  assert(CheckTextBuffers().empty());
  // Only occupied slots are in the use order: the walk takes the next one
  // before a slot leaves it.
  SlotPool& headers = g_pools.headers;
  for (uint16_t i = headers.oldest; i != kNoSlot;) {
    PoolSlot& slot = headers.slots[i];
    i = slot.newer;
    TextBlock* b = slot.owner;
    if (b == nullptr || b->buffer != buffer) continue;
    FreeDataSlot(b);
    FreeHeaderSlot(b);
  }
  buffer->first = {};
}

void RecordTextError(TextBuffer* buffer, TextFault fault) {
  if (buffer->io_error != kOk) return;
  const bool swap = fault != TextFault::kSourceRead;
  buffer->io_error = kErrAccess;
  buffer->io_error_name = swap ? buffer->swap_name : buffer->name;
  // A variable text has no file of its own: its swap file is the one named.
  const std::string& edited = buffer->name.empty() ? buffer->swap_name : buffer->name;
  ClearLine();
  uint8_t old_log = SetLogSwitch(1);
  (void)PrintErrorMessage(kErrAccess, FileName{edited});
  if (swap && !buffer->name.empty()) {
    (void)PrintMessage(fault == TextFault::kSwapWrite
                           ? "  the swap file %s could not be written; the file is left as it was\n"
                           : "  the swap file %s could not be read; the file is left as it was\n",
                       FileName{buffer->swap_name});
  } else if (!swap) {
    (void)PrintMessage("  the file could not be read whole; it is left as it was\n");
  }
  (void)SetLogSwitch(old_log);
}

Status BeginTextWalk(TextBuffer* buffer, TextWalk* walk) {
  *walk = TextWalk{};
  walk->buffer = buffer;
  TextBlock* first = nullptr;
  Status status = FirstBlock(buffer, &first);
  if (status != kOk) return status;
  PinBlock(first);
  walk->block = first;
  return kOk;
}

Status NextTextPiece(TextWalk* walk, std::span<const uint8_t>* piece) {
  *piece = {};
  if (walk->done || walk->block == nullptr) {
    walk->done = true;
    return kOk;
  }
  TextBlock* b = walk->block;
  if (walk->handed) {
    walk->position =
        static_cast<int32_t>(static_cast<uint32_t>(walk->position) + b->used);
    TextBlock* next = b;
    Status status = StepBlock(&next, 1);
    if (status == kNoNeighbour) {
      EndTextWalk(walk);
      walk->done = true;
      return kOk;
    }
    if (status != kOk) return status;
    PinBlock(next);
    UnpinBlock(b);
    walk->block = b = next;
    walk->handed = false;
  }
  if (b->data == nullptr) {
    Status status = LoadBlockText(b);
    if (status != kOk) return status;
  }
  TouchBlock(b);
  *piece = std::span<const uint8_t>(b->data, b->used);
  walk->handed = true;
  return kOk;
}

void EndTextWalk(TextWalk* walk) {
  UnpinBlock(walk->block);
  walk->block = nullptr;
}

std::string CheckTextBuffers() {
  auto fail = [](uint16_t index, const char* what) {
    return "header slot " + std::to_string(index) + ": " + what;
  };
  for (PoolSlot& slot : g_pools.headers.slots) {
    TextBlock* b = slot.owner;
    if (b == nullptr) {
      if (slot.pins != 0) return fail(slot.index, "free slot with pins");
      continue;
    }
    // A buffer that lost records to a failed swap file is not checked.
    if (b->buffer->io_error != kOk) continue;
    if (b != slot.record.get() || b->header_slot != &slot) {
      return fail(slot.index, "record not in its own slot");
    }
    if (b->data_slot != nullptr) {
      if (b->data_slot->owner != b) return fail(slot.index, "data slot owner");
      if (b->data_slot->pins != slot.pins) return fail(slot.index, "data pins");
      if (b->data != b->data_slot->data.get()) return fail(slot.index, "data");
      uint16_t limit = HoldsLargeBuffer(b) ? kLargeCapacity
                       : b->kind == kBlockVariableText ? kVariableCapacity
                                                       : kSplitLimit;
      if (b->used > limit) return fail(slot.index, "block too long");
    } else if (b->Has(kBlockDirty) && !b->IsMerged()) {
      return fail(slot.index, "dirty without text");
    }
    if (b->IsMerged() &&
        (b->used != 0 || b->line_feeds != 0 || b->data != nullptr)) {
      return fail(slot.index, "merged block not empty");
    }
    if (b->IsMerged()) {
      if (PrevForm(b) != RefForm::kMemory ||
          !HoldsLargeBuffer(BlockAt(b->previous))) {
        return fail(slot.index, "merged block not after a large buffer");
      }
      if (slot.pins == 0) return fail(slot.index, "merged block not pinned");
    }
    if (b->Has(kBlockInSource) && b->Has(kBlockInSwap)) {
      return fail(slot.index, "in source and in swap");
    }
    if (b->Has(kBlockUnread) && (b->data != nullptr || b->text_position != -1)) {
      return fail(slot.index, "unread block with text");
    }
    if (b->IsFirst() != (PrevForm(b) == RefForm::kNone)) {
      return fail(slot.index, "first mark and previous link disagree");
    }
    if (b->IsFirst() && (b->buffer->first.form != RefForm::kMemory ||
                         b->buffer->first.value != slot.index)) {
      return fail(slot.index, "first-block link");
    }
    // Symmetry of the links, through images where a neighbour is swapped.
    uint32_t self = slot.index;
    if (NextForm(b) == RefForm::kMemory) {
      TextBlock* n = BlockAt(b->next);
      if (n == nullptr || !IsInMemory(n) || n->buffer != b->buffer ||
          PrevForm(n) != RefForm::kMemory || n->previous != self) {
        return fail(slot.index, "next link not symmetric");
      }
    } else if (NextForm(b) == RefForm::kSwap) {
      uint8_t bytes[kImageLinkBytes];
      if (b->buffer->io_error == kOk) {
        if (SwapRead(bytes, sizeof bytes, b->buffer,
                     static_cast<int32_t>(b->next)) != kOk) {
          return fail(slot.index, "next image unreadable");
        }
        ImageLinks links = DecodeImageLinks(bytes);
        if (!(links.links & kPrevMemory) || links.previous != self) {
          return fail(slot.index, "next image link not symmetric");
        }
      }
    }
    if (PrevForm(b) == RefForm::kMemory) {
      TextBlock* p = BlockAt(b->previous);
      if (p == nullptr || !IsInMemory(p) || NextForm(p) != RefForm::kMemory ||
          p->next != self) {
        return fail(slot.index, "previous link not symmetric");
      }
    } else if (PrevForm(b) == RefForm::kSwap && b->buffer->io_error == kOk) {
      uint8_t bytes[kImageLinkBytes];
      if (SwapRead(bytes, sizeof bytes, b->buffer,
                   static_cast<int32_t>(b->previous)) != kOk) {
        return fail(slot.index, "previous image unreadable");
      }
      ImageLinks links = DecodeImageLinks(bytes);
      if (!(links.links & kNextMemory) || links.next != self) {
        return fail(slot.index, "previous image link not symmetric");
      }
    }
  }
  for (SlotPool* pool : {&g_pools.small, &g_pools.large}) {
    for (PoolSlot& slot : pool->slots) {
      if (slot.owner == nullptr) {
        if (slot.in_use || slot.pins != 0) return "free data slot in use";
        continue;
      }
      if (slot.owner->data_slot != &slot || !IsInMemory(slot.owner)) {
        return "data slot owner does not hold it";
      }
    }
  }
  // Window references of the search window designate records in memory
  // (unless its buffer's blocks were just dropped while it closes).
  if (g_windows.search >= 0 && g_windows.work.buffer != nullptr &&
      g_windows.work.buffer->first.form != RefForm::kNone) {
    const Window& w = g_windows.work;
    if ((w.cursor_flags & kMainMemoryRef) &&
        (w.main_block == nullptr || !IsInMemory(w.main_block))) {
      return "search window main reference";
    }
    if ((w.cursor_flags & kMainPinned) && !IsPinned(w.main_block)) {
      return "search window pin";
    }
  }
  return {};
}

}  // namespace vdx
