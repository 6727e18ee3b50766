/*
 * Tests RegWriteString on the win registry layer. A write under the current-user root creates the
 * key path when needed and stores a string value that CRegKey reads back unchanged. An empty
 * subkey or a null value name is refused.
 */
#include "common/registry_string.h"

#include <gtest/gtest.h>

#include <string>

namespace LM {
namespace {

TEST(RegWriteString, CreatesTheKeyAndSetsTheText) {
  ASSERT_TRUE(RegWriteString(win::RegRoot::kCurrentUser, L"Control Panel\\Desktop", L"Wallpaper",
                             L"/home/u/Pictures/a b.png"));
  // A second value under the same key leaves the first in place, as both reads below show.
  ASSERT_TRUE(RegWriteString(win::RegRoot::kCurrentUser, L"Control Panel\\Desktop",
                             L"WallpaperStyle", L"10"));
  win::CRegKey key;
  ASSERT_EQ(key.Open(win::RegRoot::kCurrentUser, L"Control Panel\\Desktop"), win::ERROR_SUCCESS);
  std::wstring text;
  ASSERT_EQ(key.QueryStringValue(L"Wallpaper", &text), win::ERROR_SUCCESS);
  EXPECT_EQ(text, L"/home/u/Pictures/a b.png");
  ASSERT_EQ(key.QueryStringValue(L"WallpaperStyle", &text), win::ERROR_SUCCESS);
  EXPECT_EQ(text, L"10");
}

TEST(RegWriteString, RefusesAnEmptySubKeyOrNoValueName) {
  EXPECT_FALSE(RegWriteString(win::RegRoot::kCurrentUser, L"", L"Wallpaper", L"x"));
  EXPECT_FALSE(RegWriteString(win::RegRoot::kCurrentUser, L"Control Panel\\Colors", nullptr, L"x"));
  win::CRegKey key;  // nothing was created on the way
  EXPECT_NE(key.Open(win::RegRoot::kCurrentUser, L"Control Panel\\Colors"), win::ERROR_SUCCESS);
}

}  // namespace
}  // namespace LM
