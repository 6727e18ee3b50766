/*
 * Exercises CByteBuffer, where Size is the room and Length the filled part, and Storage decides
 * whether bytes are copied into owned memory or borrowed from the caller. The cases cover Assign,
 * hex and raw text parsing, reads from a descriptor and from a stdio stream, bounded accessors,
 * Append and Compare. The file tests read a 200-byte file whose byte i holds the value i, so each
 * ByteAt result shows which file offset was read.
 */
#include "common/byte_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace LM {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Storage = CByteBuffer::Storage;

Bytes Filled(const CByteBuffer& b) { return Bytes(b.Data(), b.Data() + b.Length()); }

TEST(ByteBufferTest, AssignCopiesOrBorrows) {
  std::uint8_t source[4] = {1, 2, 3, 4};
  struct Case {
    const void* bytes;
    std::uint32_t size;
    Storage storage;
    std::uint32_t want_size, want_length;
    bool borrows;
  };
  // Copying null data still gives room of the asked size but no length; borrowing null data or
  // zero bytes leaves a buffer with no room at all.
  const Case cases[] = {
      {source, 4, Storage::Copy, 4, 4, false},
      {nullptr, 8, Storage::Copy, 8, 0, false},  // room to fill, nothing filled
      {source, 4, Storage::Borrow, 4, 4, true},
      {nullptr, 4, Storage::Borrow, 0, 0, false},
      {source, 0, Storage::Borrow, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Each case starts from two copied bytes, so Assign has to drop them whatever storage it is
    // asked for.
    CByteBuffer b(source, 2, Storage::Copy);  // previous content must go
    b.Assign(c.bytes, c.size, c.storage);
    EXPECT_EQ(b.Size(), c.want_size);
    EXPECT_EQ(b.Length(), c.want_length);
    EXPECT_EQ(b.Data() == source, c.borrows);
    if (c.want_length == 4) {
      EXPECT_EQ(Filled(b), Bytes({1, 2, 3, 4}));
    }
  }
}

TEST(ByteBufferTest, HexTextSkipsGapsAndRefusesOtherCharacters) {
  struct Case {
    const wchar_t* text;
    Bytes want;
  };
  // Blanks, tabs, CR and LF separate digits, which are read in pairs; any other character, such as
  // the "0x" prefix or a comma, empties the whole result.
  const Case cases[] = {
      {L" 0a FF\r\n1", {0x0A, 0xFF, 0x01}},
      {L"\t00aB\n", {0x00, 0xAB}},
      {L"1 2", {0x01, 0x02}},  // an odd digit before a gap is a byte alone
      {L"", {}},
      {L"0x12", {}},
      {L"12,34", {}},
      {L"1g", {}},
  };
  for (const Case& c : cases) {
    CByteBuffer b(nullptr, 16, Storage::Copy);
    EXPECT_EQ(b.AssignText(c.text, false), c.want.size()) << c.text;
    EXPECT_EQ(Filled(b), c.want) << c.text;
    // Size shrinks to the bytes parsed, from 16 to 3 in the first case, so no spare room is left.
    EXPECT_EQ(b.Size(), c.want.size());
  }
}

TEST(ByteBufferTest, RawTextKeepsLowByteOfEachUtf16Unit) {
  CByteBuffer b;
  // U+1F600 is the surrogate pair D83D DE00 in the original wide strings.
  EXPECT_EQ(b.AssignText(L"A\x1234\x1F600", true), 4u);
  // Three characters give 4 bytes, so the text is taken as UTF-16 units, one byte per unit: 0x41,
  // 0x34 from 0x1234, and 0x3D, 0x00 from the pair.
  EXPECT_EQ(Filled(b), Bytes({0x41, 0x34, 0x3D, 0x00}));
}

class ByteBufferFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string content;
    for (int i = 0; i < 200; ++i) content += static_cast<char>(i);
    path_ = dir_.WriteFile("data.bin", content);
  }
  lumo::test::ScopedTempDir dir_;
  std::filesystem::path path_;
};

// Trace: 100 bytes from offset 0 end with value 99; -1 resumes at 100; count 0 asks for the whole
// 4096 but only 50 remain after 150; offset 500 reads nothing and empties the length.
TEST_F(ByteBufferFileTest, ReadHandleHonoursCountSizeAndOffset) {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CByteBuffer b(nullptr, 4096, Storage::Copy);
  EXPECT_EQ(b.ReadHandle(fd, 100, 0), 100u);
  EXPECT_EQ(b.ByteAt(99), 99);
  // Negative offset: from where the last read stopped.
  EXPECT_EQ(b.ReadHandle(fd, 10, -1), 10u);
  EXPECT_EQ(b.ByteAt(0), 100);
  // Count 0 means the whole size; the file ends first.
  EXPECT_EQ(b.ReadHandle(fd, 0, 150), 50u);
  EXPECT_EQ(b.ByteAt(0), 150);
  EXPECT_EQ(b.ReadHandle(fd, 0, 500), 0u);
  EXPECT_EQ(b.Length(), 0u);

  // The count is capped by the room: 8 of 100; a buffer with no room reads 0.
  CByteBuffer small(nullptr, 8, Storage::Copy);
  EXPECT_EQ(small.ReadHandle(fd, 100, 0), 8u);  // never past the size
  CByteBuffer empty;
  EXPECT_EQ(empty.ReadHandle(fd, 100, 0), 0u);
  ::close(fd);
  // An invalid or closed descriptor reads 0 bytes.
  EXPECT_EQ(b.ReadHandle(-1, 10, 0), 0u);
  EXPECT_EQ(b.ReadHandle(fd, 10, 0), 0u);  // closed descriptor
}

TEST_F(ByteBufferFileTest, ReadStreamReadsUpToSize) {
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CByteBuffer b(nullptr, 150, Storage::Copy);
  // Each read fills up to Size: 150, then the last 50 starting at file byte 150, then 0 at the end
  // of the file.
  EXPECT_EQ(b.ReadStream(f), 150u);
  EXPECT_EQ(b.ReadStream(f), 50u);
  EXPECT_EQ(b.ByteAt(0), 150);
  EXPECT_EQ(b.ReadStream(f), 0u);
  EXPECT_EQ(b.ReadStream(nullptr), 0u);
  std::fclose(f);
}

// ResetLength on a borrowed buffer gives up the caller's memory entirely, so nothing can be
// written into it afterwards.
TEST(ByteBufferTest, ResetLengthOfBorrowedBufferOffersNoRoom) {
  std::uint8_t memory[4] = {1, 2, 3, 4};
  CByteBuffer b(memory, 4, Storage::Borrow);
  b.ResetLength();
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.ReadStream(stdin), 0u);

  CByteBuffer owned(memory, 4, Storage::Copy);
  owned.ResetLength();
  EXPECT_EQ(owned.Size(), 4u);  // owned bytes stay for reuse
  EXPECT_EQ(owned.Length(), 0u);
}

// SetLength clamps to the room (10 becomes 3); ByteAt past the length gives 0; PtrAt stays valid
// inside the room even past the length.
TEST(ByteBufferTest, AccessorsStayInBounds) {
  const std::uint8_t bytes[3] = {7, 8, 9};
  CByteBuffer b(bytes, 3, Storage::Copy);
  b.SetLength(2);
  EXPECT_EQ(b.ByteAt(1), 8);
  EXPECT_EQ(b.ByteAt(2), 0);  // beyond the length
  EXPECT_NE(b.PtrAt(2), nullptr);
  EXPECT_EQ(b.PtrAt(3), nullptr);
  b.SetLength(10);
  EXPECT_EQ(b.Length(), 3u);

  // SubBuffer borrows from offset 1 and clamps 10 bytes down to the 2 left; starting at the end
  // gives an empty buffer.
  CByteBuffer sub = b.SubBuffer(1, 10);
  EXPECT_EQ(sub.Data(), b.Data() + 1);
  EXPECT_EQ(Filled(sub), Bytes({8, 9}));
  EXPECT_EQ(b.SubBuffer(3, 1).Size(), 0u);
}

TEST(ByteBufferTest, AppendTakesOwnershipAndGrows) {
  std::uint8_t caller[3] = {1, 2, 3};
  const std::uint8_t more[2] = {4, 5};
  CByteBuffer tail(more, 2, Storage::Copy);

  // Appending to a borrowing buffer first moves its bytes into owned memory, so the caller's array
  // stays {1, 2, 3}.
  CByteBuffer borrowing(caller, 3, Storage::Borrow);
  EXPECT_EQ(borrowing.Append(tail), 5u);
  EXPECT_NE(borrowing.Data(), caller);
  EXPECT_EQ(Filled(borrowing), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(Bytes(caller, caller + 3), Bytes({1, 2, 3}));

  CByteBuffer with_room(nullptr, 8, Storage::Copy);
  EXPECT_EQ(with_room.Append(tail), 2u);
  EXPECT_EQ(with_room.Size(), 8u);  // fitted in the free room

  CByteBuffer empty;
  EXPECT_EQ(borrowing.Append(empty), 0u);
  EXPECT_EQ(borrowing.Length(), 5u);

  // The source may be the buffer itself or borrow from it.
  EXPECT_EQ(borrowing.Append(borrowing), 10u);
  EXPECT_EQ(Filled(borrowing), Bytes({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  CByteBuffer view = borrowing.SubBuffer(0, 2);
  // view borrows the first two bytes of the buffer being grown, so those bytes must still be read
  // correctly when growth moves the memory: 10 bytes become 12.
  EXPECT_EQ(borrowing.Append(view), 12u);
  EXPECT_EQ(borrowing.ByteAt(10), 1);
  EXPECT_EQ(borrowing.ByteAt(11), 2);
}

TEST(ByteBufferTest, CompareOrdersByLengthThenUnsignedBytes) {
  struct Case {
    Bytes a, b;
    int want;
  };
  // A longer buffer orders after a shorter one whatever the bytes, and the result is 2 or -2;
  // equal lengths compare bytes as unsigned, giving 1 or -1, so 0x80 sorts after 0x7F.
  const Case cases[] = {
      {{9, 9, 9}, {0, 0, 0, 0, 0}, -2},
      {{0, 0, 0, 0, 0}, {9, 9, 9}, 2},
      {{}, {}, 0},
      {{1, 2, 3}, {1, 2, 3}, 0},
      {{1, 2, 0x80}, {1, 2, 0x7F}, 1},
      {{1, 2, 0x7F}, {1, 2, 0x80}, -1},
  };
  for (const Case& c : cases) {
    CByteBuffer a(c.a.data(), static_cast<std::uint32_t>(c.a.size()), Storage::Copy);
    CByteBuffer b(c.b.data(), static_cast<std::uint32_t>(c.b.size()), Storage::Copy);
    EXPECT_EQ(a.Compare(b), c.want);
    EXPECT_EQ(a.Less(b), c.want < 0);
  }
}

}  // namespace
}  // namespace LM
