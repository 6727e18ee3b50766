/*
 * Checks LM::ByteBlock growing by Append and shrinking from the front by DropFront, reading its
 * bytes back as a std::string through Text.
 */
#include "common/byte_block.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Text(const LM::ByteBlock& block) {
  return std::string(reinterpret_cast<const char*>(block.data()),
                     static_cast<size_t>(block.size()));
}

TEST(ByteBlock, AppendAndDropFront) {
  LM::ByteBlock block;
  EXPECT_TRUE(block.Append(nullptr, 5)) << "nothing to do";
  EXPECT_TRUE(block.empty());
  EXPECT_FALSE(block.DropFront(1)) << "empty";

  ASSERT_TRUE(block.Append("hello", 5));
  ASSERT_TRUE(block.Append(" world", 6));
  EXPECT_EQ(Text(block), "hello world");

  // DropFront refuses a count of 0 or one beyond the length, and leaves the content untouched.
  EXPECT_FALSE(block.DropFront(0));
  EXPECT_FALSE(block.DropFront(12)) << "more than the length";
  EXPECT_EQ(Text(block), "hello world");
  ASSERT_TRUE(block.DropFront(6));
  EXPECT_EQ(Text(block), "world");
  ASSERT_TRUE(block.DropFront(5));
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(block.data(), nullptr) << "released when all is dropped";
}

TEST(ByteBlock, MoveLeavesTheSourceEmpty) {
  LM::ByteBlock a;
  ASSERT_TRUE(a.Append("abc", 3));
  LM::ByteBlock b(std::move(a));
  // A moved-from block reads as empty, so it can be reused at once, as the assignment back shows.
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(Text(b), "abc");
  a = std::move(b);
  EXPECT_EQ(Text(a), "abc");
}

}  // namespace
