/*
 * Tests the drive helpers. EnumFixedDrives clears the given map and finds no drives, so
 * GetLargestFreeDrive fails and leaves its outputs alone. PickLargestFreeDrive chooses from a
 * given map.
 */
#include "common/fixed_drives.h"

#include <gtest/gtest.h>

namespace {

TEST(FixedDrives, ThereAreNoneSoTheLargestFreeDriveIsNotFound) {
  LM::DriveFreeSpaceMap drives{{L"D:\\", 5}};
  // Enumeration succeeds with an empty result, replacing the pre-filled entry.
  EXPECT_TRUE(LM::EnumFixedDrives(drives));
  EXPECT_TRUE(drives.empty());

  std::wstring root = L"untouched";
  ULONGLONG freeBytes = 99;
  EXPECT_FALSE(LM::GetLargestFreeDrive(root, freeBytes));
  EXPECT_EQ(root, L"untouched");
  EXPECT_EQ(freeBytes, 99u);
}

// The largest free space wins; on a tie the root that sorts first wins; a single drive with zero
// free bytes is still picked.
TEST(FixedDrives, PicksTheMostRoomAndOnEqualRoomTheRootSortingFirst) {
  struct Case {
    LM::DriveFreeSpaceMap drives;
    std::wstring root;
    ULONGLONG freeBytes;
  } cases[] = {
      {{{L"E:\\", 700}, {L"D:\\", 700}}, L"D:\\", 700},
      {{{L"D:\\", 10}, {L"F:\\", 5000000000000ull}, {L"E:\\", 20}}, L"F:\\", 5000000000000ull},
      {{{L"D:\\", 0}}, L"D:\\", 0},
  };
  for (const Case& c : cases) {
    std::wstring root;
    ULONGLONG freeBytes = 1;
    ASSERT_TRUE(LM::PickLargestFreeDrive(c.drives, root, freeBytes));
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(freeBytes, c.freeBytes);
  }
  std::wstring root;
  ULONGLONG freeBytes = 0;
  // An empty map has nothing to pick from.
  EXPECT_FALSE(LM::PickLargestFreeDrive({}, root, freeBytes));
}

}  // namespace
