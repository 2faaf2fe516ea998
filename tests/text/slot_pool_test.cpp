// Use clocks with their ageing and the least-recently-used slot search.
#include "text/slot_pool.h"

#include <gtest/gtest.h>

namespace vdx {
namespace {

class SlotPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPools(); }
  void TearDown() override { ResetPools(); }
};

TEST_F(SlotPoolTest, TouchAtTheTopOfTheClockAgesEveryStampKeepingTheirOrder) {
  SlotPool& pool = g_pools.small;
  const uint16_t stamps[] = {1, 2, 3, 16383, 16384, 32767, 32768, 40000, 65534};
  for (uint16_t i = 0; i < std::size(stamps); ++i) pool.slots[i].stamp = stamps[i];
  pool.clock = 65534;
  TouchSlot(pool, 20);
  EXPECT_EQ(pool.clock, 49152);
  EXPECT_EQ(pool.slots[20].stamp, 49152);
  const uint16_t aged[] = {0, 1, 1, 8191, 8192, 16383, 16385, 23617, 49151};
  for (uint16_t i = 0; i < std::size(aged); ++i) {
    EXPECT_EQ(pool.slots[i].stamp, aged[i]) << "stamp " << stamps[i];
  }
  // A slot already at the clock is not touched again.
  TouchSlot(pool, 20);
  EXPECT_EQ(pool.clock, 49152);
  TouchSlot(pool, 0);
  EXPECT_EQ(pool.clock, 49153);
  EXPECT_EQ(pool.slots[0].stamp, 49153);
}

TEST_F(SlotPoolTest, FindSlotTakesTheFirstFreeElseTheOldestUnpinned) {
  SlotPool& pool = g_pools.large;
  TextBlock* owner = reinterpret_cast<TextBlock*>(&pool);  // only compared
  uint16_t index = 99;
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kFree);
  EXPECT_EQ(index, 0);
  for (PoolSlot& slot : pool.slots) {
    slot.owner = owner;
    slot.in_use = true;
  }
  pool.slots[0].stamp = 5;
  pool.slots[0].pins = 1;  // oldest, but pinned
  pool.slots[1].stamp = 7;
  pool.slots[2].stamp = 6;
  pool.slots[3].stamp = 6;  // tie: the first wins
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kVictim);
  EXPECT_EQ(index, 2);
  pool.slots[3].owner = nullptr;
  pool.slots[3].in_use = false;
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kFree);
  EXPECT_EQ(index, 3);
  pool.slots[3].owner = owner;
  for (PoolSlot& slot : pool.slots) slot.pins = 1;
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kNone);
  for (PoolSlot& slot : pool.slots) {
    slot.owner = nullptr;
    slot.in_use = false;
    slot.pins = 0;
  }
}

}  // namespace
}  // namespace vdx
