// Slot pools: use clocks with ageing, the least-recently-used scan, and
// lazy allocation of slot memory. Used by the text buffer, which does the
// evictions; uses only the standard library.
#include "text/slot_pool.h"

#include "text/text_block.h"

namespace vdx {

Pools g_pools;

namespace {

void InitPool(SlotPool& pool, uint16_t count, uint16_t capacity) {
  pool.slots.clear();
  pool.slots.resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    pool.slots[i].index = i;
    pool.slots[i].capacity = capacity;
  }
  pool.clock = 1;
  pool.capacity = capacity;
}

}  // namespace

void ResetPools() {
  InitPool(g_pools.headers, kHeaderSlots, kRecordSize);
  InitPool(g_pools.small, kSmallSlots, kSmallCapacity);
  InitPool(g_pools.large, kLargeSlots, kLargeCapacity);
}

void TouchSlot(SlotPool& pool, uint16_t index) {
  PoolSlot& slot = pool.slots[index];
  if (slot.stamp == pool.clock) return;
  ++pool.clock;
  slot.stamp = pool.clock;
  if (pool.clock != 65535) return;
  // Ageing keeps the order of the stamps: those above 32767 lose 16383 and
  // stay above 16384, the rest are halved and stay at or below 16383.
  for (PoolSlot& s : pool.slots) {
    s.stamp = s.stamp > 32767 ? static_cast<uint16_t>(s.stamp - 16383)
                              : static_cast<uint16_t>(s.stamp / 2);
  }
  pool.clock = 49152;
}

SlotSearch FindSlot(const SlotPool& pool, uint16_t* index) {
  bool have_victim = false;
  uint16_t victim = 0;
  for (const PoolSlot& slot : pool.slots) {
    if (slot.owner == nullptr && !slot.in_use) {
      *index = slot.index;
      return SlotSearch::kFree;
    }
    if (slot.pins == 0 &&
        (!have_victim || slot.stamp < pool.slots[victim].stamp)) {
      have_victim = true;
      victim = slot.index;
    }
  }
  if (!have_victim) return SlotSearch::kNone;
  *index = victim;
  return SlotSearch::kVictim;
}

void PrepareSlot(SlotPool& pool, uint16_t index) {
  PoolSlot& slot = pool.slots[index];
  if (pool.capacity == kRecordSize) {
    if (!slot.record) slot.record = std::make_unique<TextBlock>();
  } else if (!slot.data) {
    slot.data = std::make_unique<uint8_t[]>(pool.capacity);
  }
}

// Pools start usable without an explicit reset.
namespace {
struct PoolInit {
  PoolInit() { ResetPools(); }
} g_pool_init;
}  // namespace

}  // namespace vdx
