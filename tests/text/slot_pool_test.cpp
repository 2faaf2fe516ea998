// The use order with its least-recently-used slot search, and the free stack.
#include "text/slot_pool.h"

#include <gtest/gtest.h>

namespace vdx {
namespace {

class SlotPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPools(); }
  void TearDown() override { ResetPools(); }
};

TEST_F(SlotPoolTest, FindSlotTakesAFreeSlotElseTheLeastRecentlyUsedUnpinned) {
  SlotPool& pool = g_pools.large;
  TextBlock* owner = reinterpret_cast<TextBlock*>(&pool);  // only compared
  uint16_t index = 99;
  // An empty pool hands out its slots in index order.
  for (uint16_t i = 0; i < 4; ++i) {
    ASSERT_EQ(FindSlot(pool, &index), SlotSearch::kFree);
    EXPECT_EQ(index, i);
    OccupySlot(pool, index, owner);
  }
  // Use order now 0 1 2 3; touching 0 and 2 makes it 1 3 0 2.
  TouchSlot(pool, 0);
  TouchSlot(pool, 2);
  pool.slots[1].pins = 1;  // least recently used, but pinned
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kVictim);
  EXPECT_EQ(index, 3);
  ReleaseSlot(pool.slots[0]);
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kFree);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(pool.slots[0].owner, nullptr);
  EXPECT_FALSE(pool.slots[0].in_use);
  OccupySlot(pool, 0, owner);
  // Use order 1 3 2 0.
  pool.slots[3].pins = 1;
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kVictim);
  EXPECT_EQ(index, 2);
  for (PoolSlot& slot : pool.slots) slot.pins = 1;
  EXPECT_EQ(FindSlot(pool, &index), SlotSearch::kNone);
  for (PoolSlot& slot : pool.slots) ReleaseSlot(slot);
  EXPECT_EQ(pool.free_slots.size(), 4u);
  EXPECT_EQ(pool.oldest, kNoSlot);
  EXPECT_EQ(pool.newest, kNoSlot);
}

TEST_F(SlotPoolTest, SizesAreParameters) {
  SetPoolSizes(kHostPoolSizes);
  EXPECT_EQ(g_pools.headers.slots.size(), kHostPoolSizes.headers);
  EXPECT_EQ(g_pools.small.slots.size(), kHostPoolSizes.small);
  EXPECT_EQ(g_pools.large.slots.size(), kHostPoolSizes.large);
  SetPoolSizes(kSmallPoolSizes);
  EXPECT_EQ(g_pools.headers.slots.size(), 64u);
  EXPECT_EQ(g_pools.small.slots.size(), 32u);
  EXPECT_EQ(g_pools.large.slots.size(), 4u);
}

}  // namespace
}  // namespace vdx
