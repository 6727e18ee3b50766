/*
 * Tests LM formatting into std::wstring and std::string, and conversions between 64-bit numbers
 * and text. FormatString and FormatStringA return false on an empty or null format without
 * touching the output, and return false with the output emptied when formatting fails. The number
 * writers fill caller buffers and report lack of room or a bad radix. The parsers show how leading
 * spaces, signs, out-of-range values and stop positions are handled.
 */
#include "common/string_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

TEST(FormatString, FormatsTextsLongerThanTheFirstBuffer) {
  // 5000 characters: the result is far larger than a small first buffer, so the formatter has to
  // grow and retry.
  const std::wstring longText(5000, L'x');
  std::wstring out;
  ASSERT_TRUE(LM::FormatString(out, L"[%ls]", longText.c_str()));
  EXPECT_EQ(out, L"[" + longText + L"]");

  // In this wide format, %s takes a narrow argument and %ls a wide one; both come out as wide
  // text.
  ASSERT_TRUE(LM::FormatString(out, L"%s_%ls_%d", "a", L"\u00E9", 42));
  EXPECT_EQ(out, L"a_\u00E9_42");
}

TEST(FormatString, EmptyFormatKeepsOutputAndBadInputEmptiesIt) {
  std::wstring out = L"previous";
  // An empty or null format is refused before any work, so the earlier output survives.
  EXPECT_FALSE(LM::FormatString(out, L""));
  EXPECT_FALSE(LM::FormatString(out, nullptr));
  EXPECT_EQ(out, L"previous");
  // A narrow argument that does not decode in the C locale.
  EXPECT_FALSE(LM::FormatString(out, L"%s", "\xC3"));
  EXPECT_EQ(out, L"");
}

TEST(FormatString, RunawayWidthFailsCleanly) {
  std::wstring out = L"previous";
  // A width of 40,000,000 fails in both forms and leaves an empty result rather than a partial
  // one.
  EXPECT_FALSE(LM::FormatString(out, L"%40000000d", 1));
  EXPECT_EQ(out, L"");
  std::string narrow = "previous";
  EXPECT_FALSE(LM::FormatStringA(narrow, "%40000000d", 1));
  EXPECT_EQ(narrow, "");
}

TEST(FormatStringA, FormatsNarrowText) {
  std::string out = "previous";
  const char* emptyFormat = "";
  // The empty format passes through a const char* variable; as in the wide form, it is refused and
  // the output is kept.
  EXPECT_FALSE(LM::FormatStringA(out, emptyFormat));
  EXPECT_EQ(out, "previous");
  const std::string longText(3000, 'y');
  ASSERT_TRUE(LM::FormatStringA(out, "%s_%s", "_LMImageView_", longText.c_str()));
  EXPECT_EQ(out, "_LMImageView__" + longText);
}

TEST(FormatAlloc, ReturnsTheTextOrEmpty) {
  EXPECT_EQ(LM::FormatAlloc(L"%d,%d,%d,%d", 1, -2, 3, 4), L"1,-2,3,4");
  // Failure is not signalled: an empty or null format just gives an empty string.
  EXPECT_EQ(LM::FormatAlloc(L""), L"");
  EXPECT_EQ(LM::FormatAlloc(nullptr), L"");
}

TEST(NumbersToText, WideForms) {
  EXPECT_EQ(LM::Int64ToString(INT64_MIN), L"-9223372036854775808");
  EXPECT_EQ(LM::UInt64ToString(UINT64_MAX), L"18446744073709551615");
  EXPECT_EQ(LM::IntToString(-7), L"-7");
  EXPECT_EQ(LM::UIntToString(7), L"7");
  // ToHex8 always writes eight uppercase digits, padded with zeros.
  EXPECT_EQ(LM::ToHex8(0x1A), L"0000001A");
  EXPECT_EQ(LM::ToHex8(0xDEADBEEF), L"DEADBEEF");
  EXPECT_EQ(LM::BoolToString(true), L"1");
  EXPECT_EQ(LM::BoolToString(false), L"0");

  wchar_t buffer[4];
  // "-12" plus its terminator exactly fills the four-character buffer.
  EXPECT_TRUE(LM::Int64ToBuffer(-12, buffer, 4));
  EXPECT_STREQ(buffer, L"-12");
  // "1234" needs five characters, so the call fails and leaves the buffer empty.
  EXPECT_FALSE(LM::UInt64ToBuffer(1234, buffer, 4));  // no room for the terminator
  EXPECT_STREQ(buffer, L"");
}

struct RadixCase {
  std::uint64_t value;
  unsigned radix;
  bool ok;
  const char* expected;
};

TEST(NumbersToText, NarrowRadixForms) {
  // Radixes 2 through 36 are accepted and digits above 9 are lowercase letters. A rejected radix
  // also leaves an empty buffer in place of the earlier "junk".
  const RadixCase cases[] = {
      {5, 2, true, "101"},
      {255, 16, true, "ff"},
      {35, 36, true, "z"},
      {0, 10, true, "0"},
      {UINT64_MAX, 16, true, "ffffffffffffffff"},
      {5, 37, false, ""},
      {5, 1, false, ""},  // would never finish dividing
      {5, 0, false, ""},
  };
  for (const RadixCase& c : cases) {
    // 70 characters holds the longest case, 64 binary digits plus the terminator.
    char buffer[70] = "junk";
    EXPECT_EQ(LM::UInt64ToStringA(c.value, buffer, sizeof buffer, c.radix), c.ok);
    EXPECT_STREQ(buffer, c.expected) << c.value << " radix " << c.radix;
  }
  // 21 characters is 19 digits, the minus sign and the terminator for INT64_MIN.
  char buffer[21];
  EXPECT_TRUE(LM::Int64ToStringA(INT64_MIN, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "-9223372036854775808");
}

struct ParseCase {
  const wchar_t* text;
  std::int64_t expected;
};

TEST(TextToNumbers, ParseInt64) {
  // Leading spaces and a plus or minus sign are accepted, and parsing stops at the first
  // non-digit. A value outside the int64 range gives 0 rather than being clamped, and so does null
  // or empty text.
  const ParseCase cases[] = {
      {L"-42", -42},
      {L"  17", 17},
      {L"+5", 5},
      {L"12ab", 12},
      {L"abc", 0},
      {L"", 0},
      {nullptr, 0},
      {L"9223372036854775807", INT64_MAX},
      {L"9223372036854775808", 0},   // out of range
      {L"-9223372036854775808", INT64_MIN},
      {L"-9223372036854775809", 0},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(LM::ParseInt64(c.text), c.expected) << (c.text ? c.text : L"(null)");
  }
}

TEST(TextToNumbers, ParseUInt64AndBool) {
  EXPECT_EQ(LM::ParseUInt64(L"12ab"), 12u);
  // Unlike ParseInt64, a leading space here stops parsing at once.
  EXPECT_EQ(LM::ParseUInt64(L"x12"), 0u);
  EXPECT_EQ(LM::ParseUInt64(L" 12"), 0u);
  // The text is 2^64 + 1, and overflow wraps modulo 2^64, giving 1.
  EXPECT_EQ(LM::ParseUInt64(L"18446744073709551617"), 1u);  // wraps
  EXPECT_EQ(LM::ParseUInt64(static_cast<const wchar_t*>(nullptr)), 0u);
  EXPECT_TRUE(LM::ParseBool(L"1"));
  // ParseBool parses a number and is true for any nonzero value; "true" parses to 0.
  EXPECT_TRUE(LM::ParseBool(L"20"));
  EXPECT_FALSE(LM::ParseBool(L"0"));
  EXPECT_FALSE(LM::ParseBool(L"true"));
}

TEST(TextToNumbers, NarrowParsersReportWhereTheyStopped) {
  const char* end = nullptr;
  // "1f" is 31 in hex; end points at the first character not used.
  EXPECT_EQ(LM::ParseHexA("1fZ", &end), 31u);
  EXPECT_STREQ(end, "Z");
  EXPECT_EQ(LM::ParseOctalA("778", &end), 63u);
  EXPECT_STREQ(end, "8");
  EXPECT_EQ(LM::ParseUInt64A("x1", &end), 0u);
  // With no digits parsed, end stays at the start of the text.
  EXPECT_STREQ(end, "x1");
  EXPECT_EQ(LM::ParseInt64A("-12k", &end), -12);
  EXPECT_STREQ(end, "k");
  EXPECT_EQ(LM::ParseInt64A("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(LM::ParseUInt64A(nullptr, &end), 0u);
  // A null input sets end to null.
  EXPECT_EQ(end, nullptr);
}

}  // namespace
