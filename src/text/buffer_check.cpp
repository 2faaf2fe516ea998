// The invariant check of the store: the pools, the chains and the swap
// images of every buffer in memory, and the cursor marks registered with
// the buffers (the invariants are stated in text_buffer.h). Part of the
// text buffer; called from assert and from the tests.
#include <string>

#include "text/block_references.h"
#include "text/cursor_gap.h"
#include "text/line_count.h"
#include "text/swap_file.h"
#include "text/text_buffer.h"

namespace vdx {

namespace {

std::string Fail(uint16_t index, const char* what) {
  return "header slot " + std::to_string(index) + ": " + what;
}

// Invariants 1 and 4 to 7 of the record in an occupied header slot.
std::string CheckRecord(const PoolSlot& slot) {
  const TextBlock* b = slot.owner;
  if (b != slot.record.get() || b->header_slot != &slot) {
    return Fail(slot.index, "record not in its own slot");
  }
  if (b->data_slot != nullptr) {
    if (b->data_slot->owner != b) return Fail(slot.index, "data slot owner");
    if (b->data_slot->pins != slot.pins) return Fail(slot.index, "data pins");
    if (b->data != b->data_slot->data.get()) return Fail(slot.index, "data");
    uint16_t limit = HoldsLargeBuffer(b) ? kLargeCapacity
                     : b->kind == kBlockVariableText ? kVariableCapacity
                                                     : kSplitLimit;
    if (b->used > limit) return Fail(slot.index, "block too long");
  } else if (b->Has(kBlockDirty) && !b->IsMerged()) {
    return Fail(slot.index, "dirty without text");
  }
  if (b->IsMerged() &&
      (b->used != 0 || b->line_feeds != 0 || b->data != nullptr)) {
    return Fail(slot.index, "merged block not empty");
  }
  // The line feeds a text's block holds are those of its text (its merged
  // tail's too), however they were kept: counted at the load, kept by the
  // replacements, or taken from a block's total less its pieces'. A text
  // that could not be read or swapped back holds zeros where its counts
  // hold what was lost, and the gap holds bytes of no text.
  if (b->data != nullptr && b->buffer->text_flag == 1 && b->buffer->io_error == kOk &&
      !b->buffer->swap_failed && g_cursor_gap.block != b) {
    uint16_t line_feeds = 0;
    CountLines(b->data, b->used, &line_feeds);
    if (line_feeds != b->line_feeds) return Fail(slot.index, "line feeds not those of its text");
  }
  if (b->IsMerged()) {
    if (PrevForm(b) != RefForm::kMemory ||
        !HoldsLargeBuffer(BlockAt(b->previous))) {
      return Fail(slot.index, "merged block not after a large buffer");
    }
    if (slot.pins == 0) return Fail(slot.index, "merged block not pinned");
  }
  if (b->Has(kBlockInSource) && b->Has(kBlockInSwap)) {
    return Fail(slot.index, "in source and in swap");
  }
  if (b->Has(kBlockUnread) && (b->data != nullptr || b->text_position != -1)) {
    return Fail(slot.index, "unread block with text");
  }
  if (b->IsFirst() != (PrevForm(b) == RefForm::kNone)) {
    return Fail(slot.index, "first mark and previous link disagree");
  }
  if (b->IsFirst() && (b->buffer->first.form != RefForm::kMemory ||
                       b->buffer->first.value != slot.index)) {
    return Fail(slot.index, "first-block link");
  }
  return {};
}

// Invariant 3 for the record in an occupied header slot: its links are
// symmetric, through images where a neighbour is swapped.
std::string CheckLinks(const PoolSlot& slot) {
  const TextBlock* b = slot.owner;
  const uint32_t self = slot.index;
  if (NextForm(b) == RefForm::kMemory) {
    TextBlock* n = BlockAt(b->next);
    if (n == nullptr || !IsInMemory(n) || n->buffer != b->buffer ||
        PrevForm(n) != RefForm::kMemory || n->previous != self) {
      return Fail(slot.index, "next link not symmetric");
    }
  } else if (NextForm(b) == RefForm::kSwap) {
    uint8_t bytes[kImageLinkBytes];
    if (b->buffer->io_error == kOk) {
      if (SwapRead(bytes, sizeof bytes, b->buffer,
                   static_cast<int32_t>(b->next)) != kOk) {
        return Fail(slot.index, "next image unreadable");
      }
      ImageLinks links = DecodeImageLinks(bytes);
      if (!(links.links & kPrevMemory) || links.previous != self) {
        return Fail(slot.index, "next image link not symmetric");
      }
    }
  }
  if (PrevForm(b) == RefForm::kMemory) {
    TextBlock* p = BlockAt(b->previous);
    if (p == nullptr || !IsInMemory(p) || NextForm(p) != RefForm::kMemory ||
        p->next != self) {
      return Fail(slot.index, "previous link not symmetric");
    }
  } else if (PrevForm(b) == RefForm::kSwap && b->buffer->io_error == kOk) {
    uint8_t bytes[kImageLinkBytes];
    if (SwapRead(bytes, sizeof bytes, b->buffer,
                 static_cast<int32_t>(b->previous)) != kOk) {
      return Fail(slot.index, "previous image unreadable");
    }
    ImageLinks links = DecodeImageLinks(bytes);
    if (!(links.links & kNextMemory) || links.next != self) {
      return Fail(slot.index, "previous image link not symmetric");
    }
  }
  return {};
}

// Invariant 4 seen from the data pools: every occupied data slot is held
// by its owner, which is in memory.
std::string CheckDataPools() {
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
  return {};
}

// Invariant 8: the memory references of cursor marks designate records in
// memory and their pins are held (unless the buffer's blocks were just
// dropped while its window closes).
std::string CheckMarks() {
  std::string violation;
  for (const MarkList* list : EveryMarkList()) {
    list->ForEach([&](const CursorMarks* w) {
      const TextBuffer* buffer = w->buffer;
      if (!violation.empty() || buffer == nullptr || buffer->first.form == RefForm::kNone) return;
      if ((w->cursor_flags & kMainMemoryRef) &&
          (w->main_block == nullptr || !IsInMemory(w->main_block))) {
        violation = "cursor main reference";
      } else if ((w->cursor_flags & kMainPinned) && !IsPinned(w->main_block)) {
        violation = "cursor pin";
      }
    });
    if (!violation.empty()) return violation;
  }
  return {};
}

}  // namespace

std::string CheckTextBuffers() {
  for (PoolSlot& slot : g_pools.headers.slots) {
    if (slot.owner == nullptr) {
      if (slot.pins != 0) return Fail(slot.index, "free slot with pins");
      continue;
    }
    // A buffer that lost records to a failed swap file is not checked.
    if (slot.owner->buffer->io_error != kOk) continue;
    if (std::string v = CheckRecord(slot); !v.empty()) return v;
    if (std::string v = CheckLinks(slot); !v.empty()) return v;
  }
  if (std::string v = CheckDataPools(); !v.empty()) return v;
  return CheckMarks();
}

}  // namespace vdx
