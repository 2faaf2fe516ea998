// Expanding a block into a large buffer, merging the blocks after it up
// to 4096 bytes (a piece of the source read straight into it), shrinking
// it back into a small buffer (the merged tail given back unchanged, or
// the changed text split into up to three blocks), handing an unchanged
// expansion on to its tail's block, and leaving a changed one behind whole
// where a streamed text's cursor goes on. Part of the text buffer;
// uses paging, the block references and the source reading.
#include "text/block_expansion.h"

#include <cstring>

#include "text/block_paging.h"
#include "text/block_references.h"
#include "text/cursor_gap.h"
#include "text/source_reading.h"
#include "text/swap_file.h"
#include "text/text_buffer.h"

namespace vdx {

ExpansionMode g_expansion;

void ResetExpansionMode() { g_expansion = ExpansionMode{}; }

namespace {

constexpr uint16_t kThreeWayLimit = 6144;
// A piece read from the source fits the split limit; the largest split
// (under a full large buffer) gives three pieces within it; an expansion
// stops below 4096 + 3072, which leaves more than 1024 bytes to grow in.
static_assert(kReadPiece == kSplitLimit && kThreeWayLimit == 2 * kSplitLimit);
static_assert(kLargeCapacity / 3 + 1 <= kSplitLimit);
static_assert(kLargeCapacity - (kExpandedMinimum - 1 + kSplitLimit) > 1024);
static_assert(kSplitLimit <= kSmallCapacity && kVariableCapacity <= kSmallCapacity);
static_assert(kTextImageSize == kSplitLimit && kImageMaxUsed == kSplitLimit);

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

// What a shrink takes before it moves anything, so that a failure leaves
// the block expanded and the chain as it was: the small buffer for the
// block itself, one for each piece split off or given back, and the
// records inserted for pieces (pinned until the split is done).
struct ShrinkSlots {
  PoolSlot* own = nullptr;
  PoolSlot* pieces[2] = {nullptr, nullptr};
  TextBlock* inserted[2] = {nullptr, nullptr};

  void GiveBack() {
    if (own) ReleaseReservedSlot(own);
    for (PoolSlot* slot : pieces) {
      if (slot) ReleaseReservedSlot(slot);
    }
    for (TextBlock* x : inserted) {
      if (x != nullptr) {
        UnpinBlock(x);
        UnlinkBlock(x);
      }
    }
  }
};

// Edits that left the merged tail as it was give it back to its block
// unchanged, to be read again from the source; only b's own part is
// changed text, when it fits a small buffer and is not a mere fragment.
bool TailKept(const TextBlock* b, const TextBlock* n, bool changed, bool restore) {
  return changed && restore && n->Has(kBlockInSource) && !n->Has(kBlockDirty) &&
         b->last_merged_size > 0 && b->unchanged_tail >= b->last_merged_size &&
         b->used - b->last_merged_size <= kSplitLimit &&
         b->used - b->last_merged_size >= kSplitLimit / 2;
}

// The merged tail back to n, its block, as it was.
void RestoreMergedTail(TextBlock* b, TextBlock* n, PoolSlot* slot) {
  AttachDataSlot(n, slot);
  MoveTail(b, n, b->last_merged_size);
  n->line_feeds = b->last_merged_line_feeds;
  b->line_feeds = static_cast<uint16_t>(b->line_feeds - n->line_feeds);
  n->start_line = static_cast<int32_t>(
      static_cast<uint32_t>(b->start_line) + b->line_feeds);
  if (b->IsLast()) {
    b->state &= static_cast<uint8_t>(~kBlockLast);
    n->state |= kBlockLast;
  }
  // n's text is as it was, and so is its end column; so is b's unless it
  // changed.
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;
}

// An unchanged expansion (or one whose tail is kept): its merged tail, if
// any, goes back to its block and b keeps the rest.
Status ShrinkUnchanged(TextBlock* b, TextBlock* n, bool restore, bool tail_kept,
                       ShrinkSlots& slots) {
  Status status = kOk;
  if (restore) status = ReserveDataSlot(g_pools.small, n, &slots.pieces[0]);
  if (status == kOk) status = ReserveDataSlot(g_pools.small, b, &slots.own);
  if (status != kOk) return status;
  if (restore) RestoreMergedTail(b, n, slots.pieces[0]);
  slots.pieces[0] = nullptr;
  if (tail_kept) b->state = static_cast<uint8_t>((b->state & ~kBlockChanged) | kBlockDirty);
  return kOk;
}

// The last `count` bytes of b's text become the text of target, a dirty
// block after b.
void SplitInto(TextBlock* b, TextBlock* target, PoolSlot* slot, uint16_t count) {
  AttachDataSlot(target, slot);
  MoveTail(b, target, count);
  target->state = static_cast<uint8_t>(
      (target->state & ~(kBlockUnread | kBlockChanged)) | kBlockDirty);
  if (b->buffer->text_flag == 1) {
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
}

// A changed expansion: its text is split into up to three dirty blocks of
// a small buffer each, the first staying in b. The merged block n, if any,
// takes the last piece, or is unlinked when there is nothing to split off
// (n is then null).
Status ShrinkChanged(TextBlock* b, TextBlock*& n, ShrinkSlots& slots) {
  Status status = kOk;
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
        slots.inserted[0] = BlockAt(b->next);
        PinBlock(slots.inserted[0]);
        targets[0] = slots.inserted[0];
      }
    }
  }
  if (status == kOk && pieces == 2) {
    status = InsertBlockAfter(b);
    if (status == kOk) {
      slots.inserted[1] = BlockAt(b->next);
      PinBlock(slots.inserted[1]);
      targets[1] = slots.inserted[1];
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (status == kOk && targets[i] != nullptr) {
      status = ReserveDataSlot(g_pools.small, targets[i], &slots.pieces[i]);
    }
  }
  if (status == kOk) status = ReserveDataSlot(g_pools.small, b, &slots.own);
  if (status != kOk) return status;

  b->state = static_cast<uint8_t>((b->state & ~kBlockChanged) | kBlockDirty);
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;
  if (pieces == 0 && reuse_n) {
    if (n->IsLast()) b->state |= kBlockLast;
    UnpinBlock(n);
    UnlinkBlock(n);
    n = nullptr;
  }
  if (pieces >= 1) SplitInto(b, targets[0], slots.pieces[0], b->used / (pieces + 1));
  if (pieces == 2) SplitInto(b, targets[1], slots.pieces[1], b->used / 2);
  for (TextBlock*& x : slots.inserted) {
    UnpinBlock(x);
    x = nullptr;
  }
  slots.pieces[0] = slots.pieces[1] = nullptr;
  return kOk;
}

// The counts of a changed b whose line feeds are known (kept by the
// replacements, less those of the pieces split off): only its end column
// and column bit are counted, from its last line.
void CountOwnEnd(TextBlock* b) {
  if (!g_expansion.count_once) {
    ComputeEndColumn(b);
    return;
  }
  if (b->buffer->text_flag == 0) return;
  const LineCount last = CountLastLine(b->data, b->used);
  b->end_column = static_cast<uint16_t>(last.column);
  b->reserved = static_cast<uint8_t>(last.tab_in_last_line ? b->reserved | kColumnNeedsText
                                                           : b->reserved & ~kColumnNeedsText);
}

// b's text back from its large buffer into the small one reserved for it;
// the start columns of the pieces after b follow from b's new end.
void ReturnToSmallBuffer(TextBlock* b, PoolSlot* own, bool changed) {
  PoolSlot* large = b->data_slot;
  std::memcpy(own->data.get(), b->data, b->used);
  ReleaseSlot(*large);
  AttachDataSlot(b, own);
  if (changed) CountOwnEnd(b);
  if (b->buffer->text_flag == 1) {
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
}

// Merges the blocks after b into its large buffer, up to 4096 bytes.
void MergeFollowing(TextBlock* b) {
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;

  TextBlock* merged_before = nullptr;
  TextBlock* from = b;
  while (!b->IsLast() && b->used < kExpandedMinimum) {
    TextBlock* n = nullptr;
    if (Neighbours(from, nullptr, &n) != kOk || n == nullptr) break;
    PinBlock(n);
    // A piece of the source goes straight from the read-ahead to the end
    // of the expansion; another text is loaded and copied.
    const bool read_here = n->data == nullptr && g_expansion.direct_merge &&
                           ReadBlockTextInto(n, b->data + b->used);
    if (!read_here && n->data == nullptr && LoadBlockText(n) != kOk) {
      UnpinBlock(n);
      break;
    }
    if (!read_here) std::memcpy(b->data + b->used, n->data, n->used);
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
}

}  // namespace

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
  MergeFollowing(b);
  UnpinBlock(b);
  return kOk;
}

bool PassExpansion(TextBlock* b, uint16_t cursor_offset) {
  if (g_cursor_gap.block == b) return false;  // changed
  if (!g_expansion.pass_on || !HoldsLargeBuffer(b) || b->Has(kBlockChanged) ||
      b->kind != kBlockFileText || b->last_merged_size == 0 || b->last_merged_size > b->used) {
    return false;
  }
  TextBlock* n = nullptr;
  if (Neighbours(b, nullptr, &n) != kOk || n == nullptr || !n->IsMerged() || n->data != nullptr)
    return false;
  const uint16_t own_size = static_cast<uint16_t>(b->used - b->last_merged_size);
  if (cursor_offset < own_size || own_size > kSplitLimit) return false;
  PinBlock(b);
  PinBlock(n);
  PoolSlot* own = nullptr;
  if (ReserveDataSlot(g_pools.small, b, &own) != kOk) {
    UnpinBlock(n);
    UnpinBlock(b);
    return false;
  }
  // As ShrinkBlock gives an unchanged expansion back: the tail to its block
  // with its counts, b's own part to the small buffer.
  PoolSlot* large = b->data_slot;
  std::memcpy(own->data.get(), b->data, own_size);
  std::memmove(b->data, b->data + own_size, b->last_merged_size);
  b->data_slot = nullptr;
  b->data = nullptr;
  AttachDataSlot(b, own);
  large->owner = n;
  AttachDataSlot(n, large);
  n->used = b->last_merged_size;
  b->used = own_size;
  n->links &= static_cast<uint8_t>(~kLinkMerged);
  UnpinBlock(n);  // the pin of its merge
  n->start_offset = static_cast<int32_t>(static_cast<uint32_t>(b->start_offset) + b->used);
  n->line_feeds = b->last_merged_line_feeds;
  b->line_feeds = static_cast<uint16_t>(b->line_feeds - n->line_feeds);
  n->start_line = static_cast<int32_t>(static_cast<uint32_t>(b->start_line) + b->line_feeds);
  if (b->IsLast()) {
    b->state &= static_cast<uint8_t>(~kBlockLast);
    n->state |= kBlockLast;
  }
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;
  if (b->buffer->text_flag == 1) {
    // The start columns of the two blocks after b follow from b's end.
    int32_t column = 0;
    if (ColumnAfter(b, b->start_column, &column) == kOk) {
      n->start_column = column;
      if (!n->IsLast() && NextForm(n) == RefForm::kMemory) {
        TextBlock* after = BlockAt(n->next);
        if (!after->IsMerged() && after->data != nullptr &&
            ColumnAfter(n, column, &column) == kOk) {
          after->start_column = column;
        }
      }
    }
  }
  TouchBlock(b);
  UnpinBlock(b);
  // And as ExpandBlock then takes the tail's block on.
  TouchSlot(g_pools.headers, n->header_slot->index);
  MergeFollowing(n);
  UnpinBlock(n);
  return true;
}

bool ExpansionStandsAlone(const TextBlock* b) {
  return HoldsLargeBuffer(b) && b->last_merged_size == 0 &&
         !(NextForm(b) == RefForm::kMemory && BlockAt(b->next)->IsMerged());
}

TextBlock* LeaveExpansionBehind(TextBlock* b, uint16_t cut) {
  if (!g_expansion.leave_behind || !HoldsLargeBuffer(b) || b->kind != kBlockFileText ||
      !b->Has(kBlockChanged) || g_cursor_gap.block == b || cut == 0 || cut >= b->used ||
      b->used - cut > kSplitLimit) {
    return nullptr;
  }
  PinBlock(b);
  TextBlock* n = nullptr;
  if (Neighbours(b, nullptr, &n) != kOk) {
    UnpinBlock(b);
    return nullptr;
  }
  // The merged record after b takes the text after the cut (its merge's
  // pin holds it until the end), or a new record does.
  const bool reuse = n != nullptr && n->IsMerged();
  TextBlock* t = n;
  if (!reuse) {
    if (InsertBlockAfter(b) != kOk) {
      UnpinBlock(b);
      return nullptr;
    }
    t = BlockAt(b->next);
    PinBlock(t);
  }
  PoolSlot* large = nullptr;
  if (ReserveDataSlot(g_pools.large, t, &large) != kOk) {
    if (!reuse) {
      UnpinBlock(t);
      UnlinkBlock(t);
    }
    UnpinBlock(b);
    return nullptr;
  }
  if (reuse) t->links &= static_cast<uint8_t>(~kLinkMerged);
  AttachDataSlot(t, large);
  const uint16_t moved = static_cast<uint16_t>(b->used - cut);
  std::memcpy(t->data, b->data + cut, moved);
  t->used = moved;
  b->used = cut;
  t->state = static_cast<uint8_t>((t->state & ~(kBlockUnread | kBlockChanged)) | kBlockDirty);
  // b's counts become exact for its own text, which is all it holds.
  b->state = static_cast<uint8_t>((b->state & ~kBlockChanged) | kBlockDirty);
  b->last_merged_size = 0;
  b->last_merged_line_feeds = 0;
  t->last_merged_size = 0;
  t->last_merged_line_feeds = 0;
  if (b->buffer->text_flag == 1) {
    ComputeEndColumn(t);
    b->line_feeds = static_cast<uint16_t>(b->line_feeds - t->line_feeds);
    CountOwnEnd(b);
  } else {
    t->line_feeds = 0;
    t->end_column = 0;
  }
  t->start_offset = static_cast<int32_t>(static_cast<uint32_t>(b->start_offset) + b->used);
  t->start_line = static_cast<int32_t>(static_cast<uint32_t>(b->start_line) + b->line_feeds);
  int32_t column = 0;
  if (ColumnAfter(b, b->start_column, &column) == kOk) t->start_column = column;
  if (b->IsLast()) {
    b->state &= static_cast<uint8_t>(~kBlockLast);
    t->state |= kBlockLast;
  }
  MergeFollowing(t);
  TouchBlock(t);
  UnpinBlock(t);  // the merge's pin, or the one taken for the new record
  UnpinBlock(b);
  return t;
}

Status ShrinkBlock(TextBlock* b) {
  if (!HoldsLargeBuffer(b)) return kOk;
  CloseCursorGapIn(b);
  PinBlock(b);
  TextBlock* n = nullptr;
  if (Neighbours(b, nullptr, &n) != kOk) n = nullptr;
  PinBlock(n);

  // An expansion whose merged bytes have nowhere to go back to is handled
  // as changed, so that its text is split instead of overflowing.
  bool restore = n != nullptr && n->IsMerged() && n->data == nullptr;
  if (!b->Has(kBlockChanged) && !restore && b->used > kSplitLimit) {
    b->state |= kBlockChanged;
  }
  const bool changed = b->Has(kBlockChanged);
  const bool tail_kept = TailKept(b, n, changed, restore);
  ShrinkSlots slots;
  Status status = !changed || tail_kept ? ShrinkUnchanged(b, n, restore, tail_kept, slots)
                                        : ShrinkChanged(b, n, slots);
  if (status == kOk) {
    ReturnToSmallBuffer(b, slots.own, changed);
    TouchBlock(b);
  } else {
    slots.GiveBack();
  }
  UnpinBlock(n);
  UnpinBlock(b);
  return status;
}

}  // namespace vdx
