/*
 * Tests for natural filename ordering. `NaturalCompare` gives -1, 0 or 1 and must treat digit runs
 * as numbers and ignore letter case, so two names can compare equal. `NaturalLess` is checked
 * separately: it must be a strict total order that still separates the names `NaturalCompare`
 * calls equal.
 */
#include "viewer/pipeline/natural_compare.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using LM::NaturalCompare;
using LM::NaturalLess;

// Each case is checked in both argument orders, so a wrong sign or a non-antisymmetric result
// fails either way.
TEST(NaturalCompareTest, PairsCompareByNumberAndIgnoringCase) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int expected;
  };
  // The cases cover value over text ("img2" before "img10"), leading zeros ignored ("img01" equal
  // to "img1"), case folding that reaches accented letters, a prefix sorting first, digit runs too
  // long for any integer, and punctuation or space set against a digit.
  const Case cases[] = {
      {L"img2.jpg", L"img10.jpg", -1},
      {L"2string", L"3string", -1},
      {L"3string", L"20string", -1},
      {L"img007.jpg", L"img8.jpg", -1},
      {L"img01.jpg", L"img1.jpg", 0},
      {L"IMG.JPG", L"img.jpg", 0},
      {L"\u00c9t\u00e9.png", L"\u00e9t\u00e9.png", 0},
      {L"a", L"a1", -1},
      {L"a.jpg", L"a1.jpg", -1},
      // Numbers longer than any machine integer still compare by value.
      {L"x123456789012345678901234567890", L"x99999999999999999999999999999", 1},
      {L"a-1", L"a_1", -1},
      {L"a 2", L"a10", -1},
      {L"", L"a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << testing::PrintToString(std::wstring(c.a)));
    EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected);
    // Swapping the arguments must flip the sign, and an equal pair must stay 0.
    EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected);
  }
}

// These names include pairs that `NaturalCompare` calls equal ("img01"/"img1" and the three "img2"
// spellings), so `std::sort` only gives a fixed order if `NaturalLess` breaks those ties.
TEST(NaturalCompareTest, LessIsTotalSoCaseVariantsKeepDistinctPlaces) {
  std::vector<std::wstring> names = {L"img10.jpg", L"IMG2.jpg", L"img2.jpg", L"img01.jpg",
                                     L"img1.jpg",  L"Img2.jpg", L"img_3.jpg"};
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return NaturalLess(a, b); });
  // The ties come out in a fixed order: "img01" before "img1", and "IMG2", "Img2", "img2" in that
  // order. "img_3" lands after "img10".
  const std::vector<std::wstring> expected = {L"img01.jpg", L"img1.jpg", L"IMG2.jpg", L"Img2.jpg",
                                              L"img2.jpg",  L"img10.jpg", L"img_3.jpg"};
  EXPECT_EQ(names, expected);
  // This checks irreflexivity and, for every distinct pair, that exactly one direction is less, so
  // no two different names tie.
  for (const std::wstring& a : names) {
    EXPECT_FALSE(NaturalLess(a, a));
    for (const std::wstring& b : names) {
      if (a == b) continue;
      EXPECT_NE(NaturalLess(a, b), NaturalLess(b, a));
    }
  }
}

}  // namespace
