// Slot pools: the use order as a list threaded through the slots, the
// free stack, and lazy allocation of slot memory. Used by the text buffer,
// which does the evictions; uses only the standard library.
#include "text/slot_pool.h"

#include "text/text_block.h"

namespace vdx {

// A header slot holds a record the size of its image.
static_assert(kImageSize == kRecordSize);

Pools g_pools;

namespace {

void InitPool(SlotPool& pool, uint16_t count, uint16_t capacity) {
  pool.slots.clear();
  pool.slots.shrink_to_fit();
  pool.slots.resize(count);
  pool.free_slots.clear();
  // Slot 0 on top: an empty pool hands out its slots in index order.
  for (uint16_t i = count; i-- > 0;) pool.free_slots.push_back(i);
  for (uint16_t i = 0; i < count; ++i) {
    pool.slots[i].index = i;
    pool.slots[i].capacity = capacity;
  }
  pool.oldest = pool.newest = kNoSlot;
  pool.capacity = capacity;
}

void Unthread(SlotPool& pool, PoolSlot& slot) {
  if (slot.older != kNoSlot) {
    pool.slots[slot.older].newer = slot.newer;
  } else {
    pool.oldest = slot.newer;
  }
  if (slot.newer != kNoSlot) {
    pool.slots[slot.newer].older = slot.older;
  } else {
    pool.newest = slot.older;
  }
  slot.older = slot.newer = kNoSlot;
}

void ThreadNewest(SlotPool& pool, PoolSlot& slot) {
  slot.older = pool.newest;
  slot.newer = kNoSlot;
  if (pool.newest != kNoSlot) {
    pool.slots[pool.newest].newer = slot.index;
  } else {
    pool.oldest = slot.index;
  }
  pool.newest = slot.index;
}

}  // namespace

void ResetPools() {
  InitPool(g_pools.headers, g_pools.sizes.headers, kRecordSize);
  InitPool(g_pools.small, g_pools.sizes.small, kSmallCapacity);
  InitPool(g_pools.large, g_pools.sizes.large, kLargeCapacity);
}

void SetPoolSizes(PoolSizes sizes) {
  g_pools.sizes = sizes;
  ResetPools();
}

SlotPool& PoolOf(const PoolSlot& slot) {
  return slot.capacity == kRecordSize ? g_pools.headers
         : slot.capacity == kSmallCapacity ? g_pools.small
                                           : g_pools.large;
}

void TouchSlot(SlotPool& pool, uint16_t index) {
  if (pool.newest == index) return;
  PoolSlot& slot = pool.slots[index];
  Unthread(pool, slot);
  ThreadNewest(pool, slot);
}

SlotSearch FindSlot(const SlotPool& pool, uint16_t* index) {
  if (!pool.free_slots.empty()) {
    *index = pool.free_slots.back();
    return SlotSearch::kFree;
  }
  for (uint16_t i = pool.oldest; i != kNoSlot; i = pool.slots[i].newer) {
    if (pool.slots[i].pins == 0) {
      *index = i;
      return SlotSearch::kVictim;
    }
  }
  return SlotSearch::kNone;
}

void OccupySlot(SlotPool& pool, uint16_t index, TextBlock* owner) {
  PoolSlot& slot = pool.slots[index];
  if (pool.capacity == kRecordSize) {
    if (!slot.record) slot.record = std::make_unique<TextBlock>();
  } else {
    if (!slot.data) slot.data = std::make_unique<uint8_t[]>(pool.capacity);
    slot.in_use = true;
  }
  // The free stack's top is the usual slot; any other is found by search.
  if (!pool.free_slots.empty() && pool.free_slots.back() == index) {
    pool.free_slots.pop_back();
  } else {
    for (size_t i = 0; i < pool.free_slots.size(); ++i) {
      if (pool.free_slots[i] != index) continue;
      pool.free_slots.erase(pool.free_slots.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  slot.owner = owner;
  slot.pins = 0;
  ThreadNewest(pool, slot);
}

void ReleaseSlot(PoolSlot& slot) {
  if (slot.owner == nullptr && !slot.in_use) return;
  SlotPool& pool = PoolOf(slot);
  Unthread(pool, slot);
  slot.owner = nullptr;
  slot.in_use = false;
  slot.pins = 0;
  pool.free_slots.push_back(slot.index);
}

// Pools start usable without an explicit reset.
namespace {
struct PoolInit {
  PoolInit() { ResetPools(); }
} g_pool_init;
}  // namespace

}  // namespace vdx
