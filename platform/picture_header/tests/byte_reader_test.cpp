/*
 * Tests base::ByteReader on a seven-byte table. It covers reading both byte orders, a failure that
 * stays after a read that does not fit, and sub-readers bounded by the bytes they were cut from.
 */
#include "platform/picture_header/byte_reader.h"

#include <gtest/gtest.h>

namespace base {
namespace {

constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

TEST(ByteReaderTest, ReadsBothByteOrders) {
  ByteReader in(kBytes, sizeof kBytes);
  EXPECT_EQ(in.U8(), 0x01);
  EXPECT_EQ(in.U16BE(), 0x0203);
  // After 1 + 2 bytes, bytes 04 to 07 read in reverse and reach the last byte, so AtEnd holds.
  EXPECT_EQ(in.U32LE(), 0x07060504u);
  EXPECT_TRUE(in.ok());
  EXPECT_TRUE(in.AtEnd());

  ByteReader again(kBytes, sizeof kBytes);
  EXPECT_EQ(again.U16LE(), 0x0201);
  EXPECT_EQ(again.U32BE(), 0x03040506u);
  EXPECT_EQ(again.position(), 6u);
}

// A read that does not fit gives zero, moves nothing and fails every read
// after it, even one that would fit.
TEST(ByteReaderTest, ReadPastTheEndFailsForGood) {
  ByteReader in(kBytes, sizeof kBytes);
  ASSERT_TRUE(in.Skip(5));
  // Five bytes skipped leave two, so a four-byte read fails.
  EXPECT_EQ(in.U32BE(), 0u);
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.position(), 5u);
  EXPECT_EQ(in.U8(), 0u);
  EXPECT_FALSE(in.Seek(0));

  ByteReader huge(kBytes, sizeof kBytes);
  EXPECT_FALSE(huge.Skip(~std::uint64_t{0}));  // no wrap-around
  // Null data counts as no bytes, whatever size is given.
  ByteReader empty(nullptr, 100);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.U8(), 0u);
  EXPECT_FALSE(empty.ok());
}

TEST(ByteReaderTest, SubReaderIsBoundedAndStepsOver) {
  ByteReader in(kBytes, sizeof kBytes);
  in.Skip(1);
  ByteReader sub = in.Sub(2);
  // Sub(2) took bytes 0x02 and 0x03 and moved `in` past them.
  EXPECT_EQ(in.U8(), 0x04);
  EXPECT_EQ(sub.U16BE(), 0x0203);
  EXPECT_EQ(sub.U8(), 0u);
  EXPECT_FALSE(sub.ok());
  EXPECT_TRUE(in.ok());

  // Ten bytes asked with three left fails the sub-reader and its parent both.
  ByteReader tooLong = in.Sub(10);
  EXPECT_FALSE(tooLong.ok());
  EXPECT_FALSE(in.ok());
  EXPECT_TRUE(ByteReader(kBytes, 3).Peeks("\x01\x02", 2));
  EXPECT_FALSE(ByteReader(kBytes, 1).Peeks("\x01\x02", 2));
}

}  // namespace
}  // namespace base
