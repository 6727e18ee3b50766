/*
 * Checks the conversions between COLORREF and QColor both ways: red sits in the low byte, green in
 * the second and blue in the third.
 */
#include "platform/win/ui/colorref.h"

#include <gtest/gtest.h>

namespace {

using namespace LM::win;

TEST(ColorRef, RedLivesInTheLowByteBothWays) {
  const COLORREF colour = 0x80332211;  // alpha 0x80, blue 0x33, green 0x22, red 0x11
  EXPECT_EQ(ColorRefToQColor(colour), QColor(0x11, 0x22, 0x33, 255));
  // Only the WithAlpha form reads the top byte, so 0x00FFFFFF gives alpha 0 instead of opaque
  // white.
  EXPECT_EQ(ColorRefToQColorWithAlpha(colour), QColor(0x11, 0x22, 0x33, 0x80));
  EXPECT_EQ(ColorRefToQColorWithAlpha(0x00FFFFFF).alpha(), 0);
  EXPECT_EQ(QColorToColorRef(QColor(0x11, 0x22, 0x33, 7)), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(QColorToColorRef(ColorRefToQColor(RGB(250, 1, 128))), RGB(250, 1, 128));
}

}  // namespace
