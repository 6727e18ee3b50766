/*
 * Tests the LM text conversions: UTF-8 to and from wide text, and code-page conversions that
 * report failure through an ok flag and use of a default character through a used flag. ToWide and
 * ToNarrow read a process-wide program code page set by SetProgramCodePage. Zero means unset,
 * which gives the ANSI page, and a page that cannot convert also falls back to it.
 * ProgramCodePageGuard sets a page for one block and clears it afterwards, so later tests start
 * from the unset state.
 */
#include "common/string_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Leaves the process-wide program code page unset for the next test.
class ProgramCodePageGuard {
 public:
  // The page is set in the constructor and reset to 0 in the destructor, so it lasts only for the
  // guard's scope.
  explicit ProgramCodePageGuard(std::uint32_t page) { LM::SetProgramCodePage(page); }
  ~ProgramCodePageGuard() { LM::SetProgramCodePage(0); }
};

struct DecodeCase {
  const char* label;
  std::string utf8;
  std::wstring expected;
};

TEST(UTF8ToUnicode, DecodesAndReplacesBadSequencesWithoutStopping) {
  // Bad input yields U+FFFD and decoding goes on. A cut sequence with a valid start, such as E4
  // B8, gives one replacement, while bytes that can never start a valid sequence give one each: C0
  // 80 gives two, an encoded surrogate three, and a value past U+10FFFF four.
  const DecodeCase cases[] = {
      {"plain", "abc", L"abc"},
      {"two-byte", "\xC3\xA9", L"\u00E9"},
      {"four-byte", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"lone lead", "\xC3", L"\uFFFD"},
      {"overlong NUL", "a\xC0\x80" "b", L"a\uFFFD\uFFFD" "b"},
      {"encoded surrogate", "\xED\xA0\x80" "x", L"\uFFFD\uFFFD\uFFFDx"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut sequence", "\xE4\xB8" "x", L"\uFFFDx"},
      {"stray continuation", "\x80z", L"\uFFFDz"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(LM::UTF8ToUnicode(c.utf8), c.expected) << c.label;
  // Both a null pointer and an empty string decode to empty text.
  EXPECT_EQ(LM::UTF8ToUnicode(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(LM::UTF8ToUnicode(""), L"");
}

TEST(UnicodeToUTF8, EncodesAndReplacesNonScalarValues) {
  EXPECT_EQ(LM::UnicodeToUTF8(L"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  // The lone high surrogate 0xD800 becomes EF BF BD, the UTF-8 form of U+FFFD, and the characters
  // around it are kept.
  const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  EXPECT_EQ(LM::UnicodeToUTF8(loneSurrogate), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(LM::UnicodeToUTF8(static_cast<const wchar_t*>(nullptr)), "");
  // Zero-terminated: the text ends at the first zero.
  EXPECT_EQ(LM::UnicodeToUTF8(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(MultiByteToWide, HandlesLengthsAndFailures) {
  bool ok = false;
  // A measured length stops before the terminator instead of keeping it.
  EXPECT_EQ(LM::MultiByteToWide("abc", -1, LM::CP_UTF8, &ok), L"abc");
  EXPECT_TRUE(ok);
  EXPECT_EQ(LM::MultiByteToWide("abcdef", 2, LM::CP_ACP, &ok), L"ab");
  EXPECT_TRUE(ok);
  // A null source with a nonzero length yields empty text and still reports success.
  EXPECT_EQ(LM::MultiByteToWide(nullptr, 3, LM::CP_UTF8, &ok), L"");
  EXPECT_TRUE(ok);
  // A zero length and an unknown page (12345) both report failure.
  EXPECT_EQ(LM::MultiByteToWide("abc", 0, LM::CP_UTF8, &ok), L"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LM::MultiByteToWide("abc", 3, 12345, &ok), L"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LM::MultiByteToWide("\xD6\xD0", 2, 936, &ok), L"\u4E2D");
  EXPECT_TRUE(ok);
}

TEST(WideToMultiByte, ReportsDefaultCharacterUse) {
  // Starts at true so the test can see the call reset it to false.
  bool used = true;
  bool ok = false;
  EXPECT_EQ(LM::WideToMultiByte(L"\u4E2D", 936, '_', &used, &ok), "\xD6\xD0");
  EXPECT_TRUE(ok);
  EXPECT_FALSE(used);
  // U+00E9 exists in page 936 as two bytes, so no default character is used.
  EXPECT_EQ(LM::WideToMultiByte(L"a\u00E9", 936, '#', &used, &ok), "a\xA8\xA6");
  EXPECT_FALSE(used);
  EXPECT_EQ(LM::WideToMultiByte(L"a\u0E01b", 936, '#', &used, &ok), "a#b");  // Thai is not in GBK
  EXPECT_TRUE(used);
  EXPECT_EQ(LM::WideToMultiByte(L"a\u0E01b", 936, 0, &used, &ok), "a?b");
  EXPECT_FALSE(used);  // only reported when a default character was given
  // With this embedded zero, conversion stops at the terminator and gives "ab".
  EXPECT_EQ(LM::WideToMultiByte(std::wstring(L"ab\0c", 4), LM::CP_UTF8, 0, nullptr, &ok), "ab");
  EXPECT_TRUE(ok);
  // Empty wide input reports failure, while MultiByteToWide returns success for a null source.
  EXPECT_EQ(LM::WideToMultiByte(L"", LM::CP_UTF8, 0, nullptr, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LM::WideToMultiByte(L"x", 12345, 0, nullptr, &ok), "");
  EXPECT_FALSE(ok);
}

TEST(ToNarrow, ReplacesWhatUtf8CannotHoldWithUnderscore) {
  // 0xDC00 is a lone low surrogate and 0x110000 lies past the Unicode range, so neither can be
  // written as UTF-8.
  const std::wstring text = {L'a', static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x110000), L'\u00E9'};
  EXPECT_EQ(LM::ToNarrow(text), "a__\xC3\xA9");
  bool used = false;
  EXPECT_EQ(LM::ToNarrowEx(text, '?', &used), "a??\xC3\xA9");
  EXPECT_TRUE(used);
  // A clean conversion sets used back to false, even though the previous call left it true.
  EXPECT_EQ(LM::ToNarrowEx(L"ok", '?', &used), "ok");
  EXPECT_FALSE(used);
}

TEST(ProgramCodePage, UnsetMeansAnsiAndSetPageComesFirst) {
  LM::SetProgramCodePage(0);
  // With no page set, ToWideN gives the same result as a direct CP_ACP conversion.
  EXPECT_EQ(LM::ToWideN("\xC3\xA9", 2), LM::MultiByteToWide("\xC3\xA9", 2, LM::CP_ACP, nullptr));
  // The expected U+00E9 shows the ANSI page reads these two bytes the way UTF-8 does in this test
  // environment.
  EXPECT_EQ(LM::ToWide(std::string("\xC3\xA9")), L"\u00E9");
  EXPECT_EQ(LM::ToNarrow(L"\u00E9"), "\xC3\xA9");
  {
    ProgramCodePageGuard gbk(936);
    EXPECT_EQ(LM::ToWide("\xD6\xD0"), L"\u4E2D");
    EXPECT_EQ(LM::ToNarrow(L"\u4E2D"), "\xD6\xD0");
  }
  {
    // A page that cannot convert falls back to the ANSI page.
    ProgramCodePageGuard unknown(12345);
    // Page 12345 fails, so both directions give the ANSI results checked above.
    EXPECT_EQ(LM::ToWide("\xC3\xA9"), L"\u00E9");
    EXPECT_EQ(LM::ToNarrow(L"\u00E9"), "\xC3\xA9");
  }
  EXPECT_EQ(LM::ToWide(static_cast<const char*>(nullptr)), L"");
}

struct IsUtf8Case {
  std::string bytes;
  bool expected;
};

TEST(IsUtf8, FollowsLeadAndContinuationPattern) {
  // Only the lead and continuation bit patterns count: text must hold at least one multi-byte
  // sequence and every sequence must be complete, and overlong forms still pass. Lead 0xFC
  // followed by five continuation bytes is accepted.
  const IsUtf8Case cases[] = {
      {"abc", false},            // plain ASCII does not count
      {"", false},
      {"\xC3", false},           // continuation missing
      {"\xC3\xA9", true},
      {"\xC0\x80", true},        // the pattern only, overlong or not
      {"a\xE4\xB8\xAD", true},
      {"\xA9", false},           // continuation without lead
      {"\xC3" "a", false},
      {"\xFC\x80\x80\x80\x80\x80", true},
      {"\xF8\x80\x80\x80", false},  // 0xF8 opens four
  };
  for (const IsUtf8Case& c : cases) {
    EXPECT_EQ(LM::IsUtf8(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.expected)
        << testing::PrintToString(c.bytes);
  }
  // A null pointer is rejected whatever length is given.
  EXPECT_FALSE(LM::IsUtf8(nullptr, 3));
}

TEST(Utf8ToWide, ConvertsThroughTheConverter) {
  // The output is replaced on success and left as it was on failure, as the next checks show.
  std::wstring out = L"untouched";
  EXPECT_TRUE(LM::Utf8ToWide("\xC3\xA9", 2, out));
  EXPECT_EQ(out, L"\u00E9");
  // Five bytes: four for U+1F600 plus the exclamation mark.
  EXPECT_TRUE(LM::Utf8ToWide("\xF0\x9F\x98\x80!", 5, out));
  EXPECT_EQ(out, L"\U0001F600!");
  out = L"untouched";
  EXPECT_FALSE(LM::Utf8ToWide("\xC3\xA9", 0, out));
  EXPECT_FALSE(LM::Utf8ToWide(nullptr, 2, out));
  EXPECT_EQ(out, L"untouched");
}

TEST(WideToUtf8, ConvertsTextThatLooksLikeAByteOrderMark) {
  std::string out;
  // The count is in wchar_t units; two here covers both characters.
  ASSERT_TRUE(LM::WideToUtf8(L"\u00E9\U0001F600", 2, out));
  EXPECT_EQ(out, "\xC3\xA9\xF0\x9F\x98\x80");
  // U+BBEF U+00BF starts with the bytes EF BB BF, U+FFFE with FE FF; both are
  // still just characters of the text.
  ASSERT_TRUE(LM::WideToUtf8(L"\uBBEF\u00BF", 2, out));
  EXPECT_EQ(out, "\xEB\xAF\xAF\xC2\xBF");
  ASSERT_TRUE(LM::WideToUtf8(L"\uFFFEA", 2, out));
  EXPECT_EQ(out, "\xEF\xBF\xBE" "A");
  ASSERT_TRUE(LM::WideToUtf8(L"\uFEFFA", 2, out));
  EXPECT_EQ(out, "\xEF\xBB\xBF" "A");
  // A zero count is a failure.
  EXPECT_FALSE(LM::WideToUtf8(L"x", 0, out));
}

TEST(TryUtf8ToWide, AcceptsOnlyRoundTrippingUtf8) {
  std::wstring out = L"untouched";
  // Pure ASCII fails, as IsUtf8 requires a multi-byte sequence.
  EXPECT_FALSE(LM::TryUtf8ToWide("abc", 3, out));         // ASCII
  EXPECT_FALSE(LM::TryUtf8ToWide("\xC0\x80", 2, out));    // overlong: no round trip
  EXPECT_FALSE(LM::TryUtf8ToWide("\xED\xA0\x80", 3, out));  // encoded surrogate
  // A length of 0xFFFFFFFF is refused rather than read past the two bytes.
  EXPECT_FALSE(LM::TryUtf8ToWide("\xC3\xA9", 0xFFFFFFFFu, out));
  EXPECT_EQ(out, L"untouched");
  EXPECT_TRUE(LM::TryUtf8ToWide("caf\xC3\xA9", 5, out));
  EXPECT_EQ(out, L"caf\u00E9");
}

}  // namespace
