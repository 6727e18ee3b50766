/*
 * Checks both CRC routines against the standard CRC-32 value 0xCBF43926 for "123456789", including
 * a run continued across a split and null data. It also checks that Crc32OfFile reads only the
 * first kCrc32FileBytes of a larger file and returns 0 for a missing path or a folder.
 */
#include "updater/crc32.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace LM {
namespace {

TEST(Crc32, CheckValueVariantsAndFiles) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32By8(0, check.data(), check.size()), 0xCBF43926u);
  // Running on from a split gives the whole block's value.
  EXPECT_EQ(Crc32(Crc32(0, check.data(), 4), check.data() + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 3), 0u);
  EXPECT_EQ(Crc32By8(0, nullptr, 3), 0u);

  lumo::test::ScopedTempDir dir;
  // 3 MiB of patterned bytes, larger than kCrc32FileBytes, so the file CRC must cover only its
  // first 2 MiB.
  std::string big(3 * 1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 13));
  const auto file = dir.WriteFile("big.bin", big);
  EXPECT_EQ(Crc32OfFile(0, file.wstring()), Crc32(0, big.data(), kCrc32FileBytes));
  // The whole-buffer CRC differs, which shows the bytes past 2 MiB are not read.
  EXPECT_NE(Crc32OfFile(0, file.wstring()), Crc32(0, big.data(), big.size()));
  const auto small = dir.WriteFile("small.bin", check);
  EXPECT_EQ(Crc32OfFile(0, small.wstring()), 0xCBF43926u);
  EXPECT_EQ(Crc32OfFile(0, (dir.path() / "missing").wstring()), 0u);
  // A folder is not a regular file, so the result is 0.
  EXPECT_EQ(Crc32OfFile(0, dir.path().wstring()), 0u);  // a folder
}

}  // namespace
}  // namespace LM
