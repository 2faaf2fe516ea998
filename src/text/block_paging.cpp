// Paging: data slots taken and given back, records evicted to their
// images (or kept records) and fetched back with every reference to them
// rewritten, the first block, neighbours and steps along the chain,
// records inserted and unlinked, small buffers flushed to the swap file.
// Used by the pieces of the text buffer, the cursors and the windows;
// uses the block references, the source reading, the kept records and the
// swap file.
#include "text/block_paging.h"

#include <cassert>

#include "text/block_references.h"
#include "text/cursor_gap.h"
#include "text/source_reading.h"
#include "text/swap_file.h"

namespace vdx {

namespace {

void FreeHeaderSlot(TextBlock* b) { ReleaseSlot(*b->header_slot); }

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
  if (KeepSourceRecord(buffer, *h, buffer->source_size, &kept)) {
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
  MarksToImage(h, h->header_image);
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

}  // namespace

void FreeDataSlot(TextBlock* b) {
  PoolSlot* slot = b->data_slot;
  if (slot == nullptr) return;
  ForgetCursorGapIn(b);
  ReleaseSlot(*slot);
  b->data = nullptr;
  b->data_slot = nullptr;
  b->capacity = 0;
}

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
  MarksToMemory(b, offset);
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
  // The counts read the blocks' text as it is.
  if (g_cursor_gap.block != nullptr) CloseCursorGap();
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
  DropMarksOf(x);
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

Status DropFirstBlock(TextBuffer* buffer) {
  TextBlock* b = nullptr;
  Status status = FirstBlock(buffer, &b);
  if (status != kOk) return status;
  if (b->IsLast()) return kNoNeighbour;
  // The step brings the next block's offsets up to date from this one's,
  // and brings it into memory, so that the unlink rewrites it in place.
  TextBlock* next = b;
  PinBlock(b);
  status = StepBlock(&next, 1);
  UnpinBlock(b);
  if (status != kOk) return status;
  PinBlock(next);
  UnlinkBlock(b);
  next->state |= kBlockFirst;
  buffer->first = {RefForm::kMemory, SlotIndexOf(next)};
  UnpinBlock(next);
  return kOk;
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

}  // namespace vdx
