/*
 * Checks the text readers that turn attribute strings into integers, on/off switches, colours,
 * layout sizes and fonts. Each test runs a table of inputs through one reader and compares the
 * result and the success flag.
 */
#include "platform/soui/attr_values.h"

#include <gtest/gtest.h>

#include "platform/soui/font_description.h"
#include "platform/soui/s_layout_size.h"

namespace SOUI {
namespace {

TEST(AttrValues, IntegersInDecimalAndHex) {
  // Each row holds the input text, whether ParseInt should succeed and the value it should then
  // write.
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  } cases[] = {
      {L"16", true, 16},          {L"0x10", true, 16},       {L"0X1f", true, 31},
      {L"-12", true, -12},        {L"  +7", true, 7},        {L"0x0A", true, 10},
      {L"12px", true, 12},        {L"0xFFFFFFFF", true, -1}, {L"0x", true, 0},
      {L"", false, 0},            {L"abc", false, 0},        {L"-", false, 0},
      {L"4294967297", true, 1},  // wraps at 32 bits like the system's reader
  };
  for (const Case& c : cases) {
    // The value starts away from every expected result, so a success that writes nothing still
    // fails the check.
    int value = 12345;
    // Leading spaces and a sign are skipped and trailing text like "px" is ignored. Hex wraps at
    // 32 bits, so 0xFFFFFFFF reads as -1 and 2^32 + 1 reads as 1. A bare "0x" reads as 0.
    EXPECT_EQ(ParseInt(c.text, &value), c.ok) << std::wstring(c.text).size();
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  // IntFromString falls back to the given default when the text does not parse.
  EXPECT_EQ(IntFromString(L"junk", -3), -3);
}

TEST(AttrValues, OnOffIsOffOnlyForZeroAndFalse) {
  struct Case {
    const wchar_t* text;
    bool on;
  } cases[] = {{L"0", false},   {L"false", false}, {L"FALSE", false}, {L"False", false},
               {L" 0 ", false}, {L"1", true},      {L"true", true},   {L"no", true},
               {L"", true},     {L"00", true}};
  // Only "0" and "false" in any case, with surrounding spaces trimmed, switch off. "00", "no" and
  // the empty string all count as on.
  for (const Case& c : cases) EXPECT_EQ(BoolFromString(c.text), c.on) << c.on;
}

TEST(AttrValues, ColoursKeepRedInTheLowByte) {
  // The lookup resolves only "view_bg"; any other @color name is unknown and gives CR_INVALID.
  ColorLookup table = [](const std::wstring& name, COLORREF* color) {
    if (name != L"view_bg") return false;
    *color = RGBA(238, 238, 238, 255);
    return true;
  };
  struct Case {
    const wchar_t* text;
    // Expected values put alpha in the top byte, then blue, green and red, so #ff0000 becomes
    // 0xFF0000FF. An rgba alpha of 0.5 scales to 0x80.
    COLORREF color;
  } cases[] = {
      {L"#ff0000", 0xFF0000FFu},           {L"#0000FF", 0xFFFF0000u},
      {L"#11223344", 0x44332211u},         {L"rgb(255,0,0)", 0xFF0000FFu},
      {L"RGBA(1, 2, 3, 4)", 0x04030201u},  {L"rgba(0,0,0,0.5)", 0x80000000u},
      {L"@color/view_bg", 0xFFEEEEEEu},    {L"@color/unknown", CR_INVALID},
      {L"#12345", CR_INVALID},             {L"#gg0000", CR_INVALID},
      {L"rgb(256,0,0)", CR_INVALID},       {L"rgb(1,2)", CR_INVALID},
      {L"rgba(1,2,3,1.5)", CR_INVALID},    {L"red", CR_INVALID},
      {L"", CR_INVALID},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorFromString(c.text, table), c.color) << std::hex << c.color;
  }
}

TEST(AttrValues, SizesInPixelsAndDp) {
  SLayoutSize size;
  // A dp size is scaled by the percentage passed to ToPixels: 10dp is 10 at 100 and 20 at 200.
  ASSERT_TRUE(SLayoutSize::Parse(L"10dp", &size));
  EXPECT_EQ(size.ToPixels(100), 10);
  EXPECT_EQ(size.ToPixels(200), 20);
  // A bare number is taken as pixels and ignores the scale.
  ASSERT_TRUE(SLayoutSize::Parse(L"10", &size));
  EXPECT_EQ(size.ToPixels(200), 10);
  ASSERT_TRUE(SLayoutSize::Parse(L"7px", &size));
  EXPECT_EQ(size.ToPixels(150), 7);
  // A unit with no number, or a unit other than px and dp, fails to parse.
  EXPECT_FALSE(SLayoutSize::Parse(L"dp", &size));
  EXPECT_FALSE(SLayoutSize::Parse(L"12em", &size));
}

TEST(AttrValues, FontDescriptionOverridesOnlyWhatItNames) {
  QFont base;
  base.setFamily(QStringLiteral("Base"));
  base.setPixelSize(12);
  // Size 14 at scale 200 gives 28 pixels. The family is not named, so it stays that of the base
  // font.
  QFont font = FontFromDescription(L"size:14,bold:1,underline:0", base, 200);
  EXPECT_EQ(font.family(), QStringLiteral("Base"));
  EXPECT_EQ(font.pixelSize(), 28);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.underline());
  font = FontFromDescription(L"face:Other,italic:true", base, 100);
  EXPECT_EQ(font.family(), QStringLiteral("Other"));
  // Size is not named here, so the base pixel size of 12 stays unscaled.
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_TRUE(font.italic());
}

}  // namespace
}  // namespace SOUI
