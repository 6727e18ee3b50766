#include "launcher/first_look_placement.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace LM {
namespace {

std::vector<LONG> Sides(const std::optional<RECT>& r) {
  if (!r) return {};
  return {r->left, r->top, r->right, r->bottom};
}

TEST(FirstLookPlacement, TheDefaultWindowIsCentredInTheUsableAreaLikeTheToolkitDoes) {
  // An odd leftover pixel goes to the left and top; a panel's strip is left
  // out.
  EXPECT_EQ(Sides(MainWindowOpenRect(std::nullopt, RECT{0, 0, 1280, 800})),
            (std::vector<LONG>{156, 100, 1124, 700}));
  EXPECT_EQ(Sides(MainWindowOpenRect(std::nullopt, RECT{0, 0, 1281, 801})),
            (std::vector<LONG>{157, 101, 1125, 701}));
  EXPECT_EQ(Sides(MainWindowOpenRect(std::nullopt, RECT{1920, 32, 3840, 1080})),
            (std::vector<LONG>{2396, 256, 3364, 856}));
  // A remembered window keeps its size, not its place.
  const RECT remembered{10, 20, 911, 720};
  EXPECT_EQ(Sides(MainWindowOpenRect(remembered, RECT{0, 0, 1280, 800})),
            (std::vector<LONG>{189, 50, 1090, 750}));
}

TEST(FirstLookPlacement, PicturesAreFittedNeverEnlargedAndCentredInTheView) {
  const RECT window{156, 100, 1124, 700};  // view 964 x 530 at (158, 127)
  struct Case {
    int width, height;
    std::vector<LONG> shown;
  } cases[] = {
      {800, 600, {293, 132, 986, 652}},                                  // height-bound
      {240, 160, {520, 312, 760, 472}},                                  // as is
      {4000, 100, {163, 380, 1117, 403}},                                // width-bound
      {1, 1, {639, 391, 640, 392}},       {0, 10, {}}, {100000, 1, {}},  // shrinks to nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sides(FittedPictureRect(window, c.width, c.height)), c.shown)
        << c.width << " x " << c.height;
  }
  EXPECT_EQ(Sides(FittedPictureRect(RECT{0, 0, 100, 70}, 10, 10)), std::vector<LONG>{})
      << "a window all bars has no view";
}

}  // namespace
}  // namespace LM
