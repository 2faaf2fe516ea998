// The three slot pools shared by every text buffer: 64 block-record slots,
// 32 small text buffers of 4096 bytes and 4 large ones of 8192 bytes, each
// pool with its own 16-bit use clock for least-recently-used recycling.
// Used by the text buffer (taking and evicting slots) and the cursors
// (touching); uses only the standard library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vdx {

struct TextBlock;  // text/text_block.h

inline constexpr uint16_t kHeaderSlots = 64;
inline constexpr uint16_t kSmallSlots = 32;
inline constexpr uint16_t kLargeSlots = 4;
inline constexpr uint16_t kRecordSize = 56;      // a block record and its image
inline constexpr uint16_t kSmallCapacity = 4096;
inline constexpr uint16_t kLargeCapacity = 8192;

// One slot of a pool. Invariants:
//  1. A slot is free exactly when owner is null (and, for data slots,
//     in_use is false); a free slot has pins 0.
//  2. Memory is requested the first time the slot is taken and kept until
//     ResetPools; `record` is used by the header pool, `data` by the others.
//  3. A data slot's pins always equal the pins of its owner's header slot.
struct PoolSlot {
  bool in_use = false;                  // data pools
  std::unique_ptr<TextBlock> record;    // header pool: the record itself
  std::unique_ptr<uint8_t[]> data;      // data pools: the text buffer
  TextBlock* owner = nullptr;
  uint16_t stamp = 0;                   // pool clock at the last use
  uint16_t pins = 0;
  uint16_t index = 0;
  uint16_t capacity = 0;                // 56, 4096 or 8192
};

struct SlotPool {
  std::vector<PoolSlot> slots;
  uint16_t clock = 1;
  uint16_t capacity = 0;
};

struct Pools {
  SlotPool headers;
  SlotPool small;
  SlotPool large;
};

extern Pools g_pools;

// Empties the three pools and frees their memory (tests; end of run).
// Every buffer must have been dropped first.
void ResetPools();

// Marks a slot most recently used; ages the pool at 65535.
void TouchSlot(SlotPool& pool, uint16_t index);

// Result of scanning a pool for a slot to take.
enum class SlotSearch { kFree, kVictim, kNone };
// Finds the first free slot, else the unpinned occupied slot with the lowest
// stamp (first wins a tie). *index is set for kFree and kVictim.
SlotSearch FindSlot(const SlotPool& pool, uint16_t* index);

// Requests the slot's memory on first use and sets index and capacity.
void PrepareSlot(SlotPool& pool, uint16_t index);

}  // namespace vdx
