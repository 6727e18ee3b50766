/*
 * Tests how a saved client rectangle becomes the window's opening rectangle, and how that
 * rectangle is read from the user ini file. OpenRectFromClientPos keeps a usable rectangle, moves
 * one that starts off screen to the origin, and gives one that is too narrow a size of 800 by 650.
 * An empty or inverted rectangle gives nothing, which means the window is centred at its layout
 * size.
 */
#include "common/saved_window_rect.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "common/user_config_paths.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

std::vector<LONG> Sides(const std::optional<RECT>& r) {
  if (!r) return {};
  return {r->left, r->top, r->right, r->bottom};
}

TEST(SavedWindowRect, TheOpeningRuleKeepsTheWindowOnScreenAndUsable) {
  // -20,-10 to 900,600 opens at 0,0 with its right and bottom edges kept, so the window grows by
  // 20 and 10 instead of shifting.
  struct Case {
    RECT saved;
    std::vector<LONG> opened;  // empty: centred at the layout size
  } cases[] = {
      {{0, 0, 0, 0}, {}},
      {{-5, -5, 0, 0}, {}},
      {{100, 50, 1000, 700}, {100, 50, 1000, 700}},
      {{-20, -10, 900, 600}, {0, 0, 900, 600}},
      {{100, 100, 400, 900}, {100, 100, 900, 750}},  // too narrow: 800 x 650
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sides(OpenRectFromClientPos(c.saved)), c.opened)
        << c.saved.left << "," << c.saved.top << "," << c.saved.right << "," << c.saved.bottom;
  }
}

TEST(SavedWindowRect, ReadsTheUserIniWithoutCreatingAnything) {
  const fs::path folder = ToNativePath(UserSettingsFolderPath());
  // Starting without a settings folder, a read must fail and must not create the folder.
  fs::remove_all(folder);
  EXPECT_FALSE(ReadSavedClientPos());
  EXPECT_FALSE(fs::exists(folder)) << "a read leaves no folder behind";

  fs::create_directories(folder);
  // Blanks around the numbers are tolerated. The next write leaves only two numbers, which makes
  // the read fail.
  std::ofstream(folder / "LumoImageboxUser.ini") << "[AppConfig]\nclientpos= 10,20 ,300,400\n";
  EXPECT_EQ(Sides(ReadSavedClientPos()), (std::vector<LONG>{10, 20, 300, 400}));
  std::ofstream(folder / "LumoImageboxUser.ini") << "[AppConfig]\nclientpos=10,20\n";
  EXPECT_FALSE(ReadSavedClientPos());
}

}  // namespace
}  // namespace LM
