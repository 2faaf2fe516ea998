// The three slot pools shared by every text buffer: block-record slots,
// small text buffers of 4096 bytes and large ones of 8192 bytes, each pool
// keeping its occupied slots in least-recently-used order and its free
// slots on a stack. The pool sizes are parameters: the original small
// limits by default (the tests page with them), the host's at start-up.
// Used by the text buffer (taking and evicting slots) and the cursors
// (touching); uses only the standard library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vdx {

struct TextBlock;  // text/text_block.h

inline constexpr uint16_t kRecordSize = 56;      // a block record and its image
inline constexpr uint16_t kSmallCapacity = 4096;
inline constexpr uint16_t kLargeCapacity = 8192;
inline constexpr uint16_t kNoSlot = 0xFFFF;

// Slot counts of the pools, and the pages of 64 KB that each swap file
// holds in memory (text/swap_cache.h).
struct PoolSizes {
  uint16_t headers = 64;
  uint16_t small = 32;
  uint16_t large = 4;
  uint16_t swap_pages = 2;
};
// The original limits (and two swap pages): with them a text of a few
// hundred KB pages through its swap file.
inline constexpr PoolSizes kSmallPoolSizes{64, 32, 4, 2};
// This host's: records for 12 MB of text, 1 MB of small text buffers and
// 512 KB of swap pages, so that with the kept records of a 1 GB text
// (text/source_record.h) a run stays under 16 MB resident.
inline constexpr PoolSizes kHostPoolSizes{4096, 256, 16, 8};

// One slot of a pool. Invariants:
//  1. A slot is free exactly when owner is null (and, for data slots,
//     in_use is false); a free slot has pins 0, is on its pool's free
//     stack and not in its use order.
//  2. An occupied slot is in its pool's use order, least recently used
//     first: older / newer are its neighbours there (kNoSlot at the ends).
//  3. Memory is requested the first time the slot is taken and kept until
//     ResetPools; `record` is used by the header pool, `data` by the others.
//  4. A data slot's pins always equal the pins of its owner's header slot.
struct PoolSlot {
  bool in_use = false;                  // data pools
  std::unique_ptr<TextBlock> record;    // header pool: the record itself
  std::unique_ptr<uint8_t[]> data;      // data pools: the text buffer
  TextBlock* owner = nullptr;
  uint16_t older = kNoSlot;
  uint16_t newer = kNoSlot;
  uint16_t pins = 0;
  uint16_t index = 0;
  uint16_t capacity = 0;                // 56, 4096 or 8192
};

struct SlotPool {
  std::vector<PoolSlot> slots;
  std::vector<uint16_t> free_slots;     // the top is taken first
  uint16_t oldest = kNoSlot;            // use order of the occupied slots
  uint16_t newest = kNoSlot;
  uint16_t capacity = 0;
};

struct Pools {
  PoolSizes sizes;
  SlotPool headers;
  SlotPool small;
  SlotPool large;
};

extern Pools g_pools;

// Empties the three pools and frees their memory (tests; end of run).
// Every buffer must have been dropped first.
void ResetPools();
// Sets the slot counts and empties the pools (at start-up; tests).
void SetPoolSizes(PoolSizes sizes);

// The pool a slot belongs to.
SlotPool& PoolOf(const PoolSlot& slot);

// Marks an occupied slot most recently used.
void TouchSlot(SlotPool& pool, uint16_t index);

// Result of scanning a pool for a slot to take.
enum class SlotSearch { kFree, kVictim, kNone };
// Finds a free slot, else the least recently used unpinned slot. *index is
// set for kFree and kVictim.
SlotSearch FindSlot(const SlotPool& pool, uint16_t* index);

// Requests the slot's memory on first use; gives the free slot to `owner`
// (in_use too for data slots) as the most recently used, with no pins.
void OccupySlot(SlotPool& pool, uint16_t index, TextBlock* owner);
// Frees an occupied slot: no owner, no pins, back on the free stack.
void ReleaseSlot(PoolSlot& slot);

}  // namespace vdx
