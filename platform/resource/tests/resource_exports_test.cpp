// The exported functions against the packages the build laid into the
// program folder, which is where libResource.so itself lies.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/resource/resource_module.h"

namespace {

// Package files are read from the folder named by the environment variable, which must be the
// folder holding the module so that GetResource reads the same files.
std::string ProgramFolder() {
  const char* bin = std::getenv("LUMO_BIN_DIR");
  return bin ? std::string(bin) + "/" : std::string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ResourceExports, PackagesOfTheProgramFolder) {
  ASSERT_FALSE(ProgramFolder().empty()) << "LUMO_BIN_DIR is not set";
  for (int number : {17, 18, 19}) {
    // The test reads each package itself as the reference for the bytes GetResource hands back.
    std::string expected = ReadFile(ProgramFolder() + "res/ui" + std::to_string(number) + ".zip");
    ASSERT_FALSE(expected.empty()) << number;
    ResourceRecord record{};
    EXPECT_EQ(GetResource(number, &record), 1) << number;
    ASSERT_EQ(record.size, static_cast<int64_t>(expected.size())) << number;
    EXPECT_EQ(std::string(static_cast<char*>(record.data), expected.size()), expected) << number;
    // ResRelease must clear the record, not only free its block.
    ResRelease(&record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.size, 0);
  }
  ResourceRecord missing{};
  // A number with no package file returns 0 and leaves the zero-initialised record empty, and
  // releasing that record afterwards must not fail.
  EXPECT_EQ(GetResource(4711, &missing), 0);
  EXPECT_EQ(missing.data, nullptr);
  EXPECT_EQ(missing.size, 0);
  ResRelease(&missing);
}

TEST(ResourceExports, ViewerAcceleratorsAndCursors) {
  // Ctrl+O, Ctrl+S, Ctrl+P, Ctrl+Alt+A, Ctrl+L, Enter, Delete, Ctrl+C, F5.
  const struct {
    uint16_t key;
    uint8_t modifiers;
  } expected[] = {{0x4F, kAccelControl}, {0x53, kAccelControl}, {0x50, kAccelControl},
                  {0x41, kAccelControl | kAccelAlt}, {0x4C, kAccelControl}, {0x0D, 0},
                  {0x2E, 0}, {0x43, kAccelControl}, {0x74, 0}};
  // The first call only counts the entries; the second copies them into an array of exactly that
  // size.
  ASSERT_EQ(ResCopyAccelerators(1000, nullptr, 0), 9);
  ResourceAccel table[9] = {};
  ASSERT_EQ(ResCopyAccelerators(1000, table, 9), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].fVirt, kAccelVirtKey | kAccelNoInvert | expected[i].modifiers) << i;
    // Command ids run from 1 to 9 in table order.
    EXPECT_EQ(table[i].cmd, i + 1) << i;
  }

  for (int id = 101; id <= 106; ++id) {
    ResourceRecord record{};
    int x = -1, y = -1;
    // Each cursor picture must start with the PNG signature and have its hot spot inside 32 by 32
    // pixels.
    ASSERT_EQ(ResLoadCursor(id, &record, &x, &y), 1) << id;
    ASSERT_GT(record.size, 8) << id;
    EXPECT_EQ(std::string(static_cast<char*>(record.data), 4), "\x89PNG") << id;
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 32);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 32);
    ResRelease(&record);
  }
}

}  // namespace
