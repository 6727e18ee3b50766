/*
 * Tests the byte buffers. LMBuffer tracks storage, capacity and a length that never exceeds the
 * capacity. LMDynamicBuffer adds growth through Reserve and Grow, where the step depends on the
 * current capacity. Resize keeps the leading bytes, and Assign copies storage but not length.
 */
#include "common/lm_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ReserveCase {
  std::uint32_t startCapacity;
  std::uint32_t request;
  std::uint32_t expected;
};

TEST(LMDynamicBuffer, ReserveGrowsInSteps) {
  // The new capacity is the larger of the request and the capacity plus a step. The step is 4 up
  // to capacity 8, 16 up to 64, and a quarter of the capacity above that. For example, 20 grows to
  // max(21, 20+16) = 36, and 100 to max(110, 100+25) = 125.
  const ReserveCase cases[] = {
      {0, 1, 4},       // small buffers grow by 4
      {0, 100, 100},   // a large request is taken as it is
      {8, 9, 12},      // still the step of 4 at capacity 8
      {20, 21, 36},    // step 16 between 9 and 64
      {100, 110, 125}, // a quarter of the capacity above 64
      {100, 90, 100},  // enough already: unchanged
  };
  // Each case starts from a fresh buffer, and Resize only sets the starting capacity.
  for (const ReserveCase& c : cases) {
    LM::LMDynamicBuffer buffer;
    if (c.startCapacity > 0) {
      ASSERT_TRUE(buffer.Resize(c.startCapacity));
    }
    EXPECT_TRUE(buffer.Reserve(c.request));
    EXPECT_EQ(buffer.Capacity(), c.expected) << c.startCapacity << " -> " << c.request;
  }
}

TEST(LMDynamicBuffer, GrowTakesTheLargerOfStepAndExtra) {
  LM::LMDynamicBuffer buffer;
  // From 0 the step is 4, larger than 1, which gives 4. From 4 an extra of 50 beats the step of 4,
  // which gives 54. At 54 the step of 16 beats 1, which gives 70.
  EXPECT_TRUE(buffer.Grow(1));
  EXPECT_EQ(buffer.Capacity(), 4u);
  EXPECT_TRUE(buffer.Grow(50));
  EXPECT_EQ(buffer.Capacity(), 54u);
  EXPECT_TRUE(buffer.Grow(1));
  EXPECT_EQ(buffer.Capacity(), 54u + 16u);
}

TEST(LMBuffer, NewBufferIsEmpty) {
  LM::LMBuffer buffer;
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_EQ(buffer.Data(), nullptr);
}

TEST(LMBuffer, ResizeKeepsPrefixAndZeroFreesStorage) {
  LM::LMDynamicBuffer buffer;
  ASSERT_TRUE(buffer.Resize(4));
  std::memcpy(buffer.Data(), "abcd", 4);
  ASSERT_TRUE(buffer.Resize(8));
  EXPECT_EQ(std::memcmp(buffer.Data(), "abcd", 4), 0);
  ASSERT_TRUE(buffer.Resize(2));
  EXPECT_EQ(std::memcmp(buffer.Data(), "ab", 2), 0);
  ASSERT_TRUE(buffer.Resize(0));
  // Resizing to zero releases the storage entirely instead of keeping an empty block.
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
}

TEST(LMBuffer, LengthNeverExceedsCapacity) {
  LM::LMDynamicBuffer buffer;
  ASSERT_TRUE(buffer.Resize(20));
  // The length is clamped to the capacity, so 50 becomes 20.
  buffer.SetLength(50);
  EXPECT_EQ(buffer.Length(), 20u);
  // Shrinking the storage must not leave a length that reads past it.
  ASSERT_TRUE(buffer.Resize(5));
  EXPECT_EQ(buffer.Length(), 5u);
  buffer.Free();
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_EQ(buffer.Data(), nullptr);
}

TEST(LMBuffer, AssignCopiesStorageButNotLength) {
  LM::LMDynamicBuffer source;
  ASSERT_TRUE(source.Resize(6));
  std::memcpy(source.Data(), "hello", 6);
  source.SetLength(5);

  LM::LMDynamicBuffer target;
  ASSERT_TRUE(target.Resize(40));
  target.SetLength(3);
  // Assign takes the source's capacity and bytes into new storage of the target, but keeps the
  // target's own length of 3.
  ASSERT_TRUE(target.Assign(source));
  EXPECT_EQ(target.Capacity(), 6u);
  EXPECT_STREQ(target.Data(), "hello");
  EXPECT_NE(target.Data(), source.Data());
  EXPECT_EQ(target.Length(), 3u);

  target.SetLength(6);
  // Assigning a buffer to itself leaves its content intact.
  ASSERT_TRUE(target.Assign(target));
  EXPECT_STREQ(target.Data(), "hello");

  LM::LMBuffer empty;
  // Assigning an empty buffer frees the storage, and the length follows the capacity down to 0.
  ASSERT_TRUE(target.Assign(empty));
  EXPECT_EQ(target.Data(), nullptr);
  EXPECT_EQ(target.Length(), 0u);
}

}  // namespace
