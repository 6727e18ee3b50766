// The windowed cursor the EXR and PSD walks read through: what it hands out
// is exactly the source's bytes wherever the window stands, nothing past
// the source's end, and stays good while the source serves other readers.
#include <cstdio>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/windowed_bytes.h"

namespace LM {
namespace {

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  return bytes;
}

TEST(WindowedBytes, HandsOutTheSourcesBytesAndNothingPastItsEnd) {
  const std::vector<std::uint8_t> file = Counting(10);
  struct Case {
    const char* name;
    std::uint64_t at;
    std::size_t count;
    bool there;
  };
  // One cursor through all the rows, so each row starts where the one
  // before left the window.
  const Case cases[] = {
      {"first window", 0, 2, true},
      {"inside it", 1, 3, true},
      {"across its end", 3, 3, true},
      {"back before it", 0, 1, true},
      {"wider than a window", 1, 8, true},
      {"to the last byte", 6, 4, true},
      {"one past the end", 7, 4, false},
      {"starting past the end", 11, 1, false},
      {"far past, no wrap", ~std::uint64_t{0} - 1, 4, false},
      {"after a refusal", 2, 2, true},
  };
  MemoryHeaderBytes in(file.data(), file.size());
  WindowedBytes bytes(in, 4);
  EXPECT_EQ(bytes.Size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* got = bytes.At(c.at, c.count);
    ASSERT_EQ(got != nullptr, c.there);
    if (got) {
      EXPECT_EQ(std::vector<std::uint8_t>(got, got + c.count),
                std::vector<std::uint8_t>(file.begin() + c.at, file.begin() + c.at + c.count));
    }
  }
}

// A file's reader reuses one buffer for every window it reads; the cursor's
// bytes must not change under it when another walk reads the same file.
TEST(WindowedBytes, KeepsItsBytesWhileTheFileIsReadElsewhere) {
  const std::vector<std::uint8_t> file = Counting(64);
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
  ASSERT_EQ(std::fflush(stream), 0);
  DescriptorHeaderBytes in(fileno(stream), file.size());
  WindowedBytes rows(in, 16), table(in, 16);
  const std::uint8_t* row = rows.At(40, 8);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(table.At(0, 8), nullptr);
  ASSERT_NE(in.At(20, 8).current(), nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 8),
            std::vector<std::uint8_t>(file.begin() + 40, file.begin() + 48));
  std::fclose(stream);
}

}  // namespace
}  // namespace LM
