/*
 * Checks the UTF-8/wide conversions and the environment helpers. Malformed UTF-8 is expected to
 * become one U+FFFD per bad byte, an invalid wide value becomes a single U+FFFD, and embedded NULs
 * pass through. Environment names that are empty or contain '=' are refused, as are values
 * containing a NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/environment.h"
#include "platform/base/utf_string_conversions.h"

namespace {

TEST(UTFConversionTest, RoundTripAndMalformedInput) {
  const std::wstring text = L"a\u00e9\u56fe\U0001F600";
  // The sample holds code points needing 1, 2, 3 and 4 UTF-8 bytes, so the round trip exercises
  // every encoded length.
  EXPECT_EQ(base::UTF8ToWide(base::WideToUTF8(text)), text);

  struct Case {
    std::string bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {"\xff", L"\ufffd"},                        // never a UTF-8 byte
      {"\x80z", L"\ufffdz"},                      // stray continuation
      {"\xc3", L"\ufffd"},                        // cut short at the end
      {"\xe5\x9b", L"\ufffd\ufffd"},              // cut short, two bytes
      {"\xc0\xaf", L"\ufffd\ufffd"},              // overlong "/"
      {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},    // a surrogate
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(base::UTF8ToWide(c.bytes), c.expected);

  // A lone surrogate 0xD800 and 0x110000, which is above the Unicode range, each turn into the
  // three-byte UTF-8 form of U+FFFD.
  EXPECT_EQ(base::WideToUTF8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(base::WideToUTF8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
}

TEST(EnvironmentTest, SetGetUnset) {
  std::string narrow;
  std::wstring wide;
  EXPECT_TRUE(base::SetEnvVar("RECOVER_VERSION", ""));
  EXPECT_TRUE(base::GetEnvVar("RECOVER_VERSION", &narrow));  // present though empty
  EXPECT_EQ(narrow, "");

  EXPECT_TRUE(base::SetEnvVar("RECOVER_VERSION", L"2.0.\u00e9"));
  EXPECT_TRUE(base::GetEnvVar("RECOVER_VERSION", &narrow));
  // A wide value is read back narrow as UTF-8, with two bytes for the accented letter, and wide as
  // the original text.
  EXPECT_EQ(narrow, "2.0.\xc3\xa9");
  EXPECT_TRUE(base::GetEnvVar("RECOVER_VERSION", &wide));
  EXPECT_EQ(wide, L"2.0.\u00e9");

  EXPECT_TRUE(base::UnsetEnvVar("RECOVER_VERSION"));
  EXPECT_FALSE(base::HasEnvVar("RECOVER_VERSION"));

  for (const char* bad : {"", "A=B"}) {
    EXPECT_FALSE(base::SetEnvVar(bad, "x")) << bad;
    EXPECT_FALSE(base::GetEnvVar(bad, &narrow)) << bad;
  }
  // A value with an embedded NUL is refused, and the variable stays unset.
  EXPECT_FALSE(base::SetEnvVar("LUMO_X", std::string_view("a\0b", 3)));
  EXPECT_FALSE(base::HasEnvVar("LUMO_X"));
}

}  // namespace
