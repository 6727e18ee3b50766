/*
 * Tests the LM string helpers: splitting and joining, trimming, replacement, clamped substrings,
 * token and marker extraction, case-insensitive comparison, ASCII case changes, full-width to
 * half-width mapping, null-safe C-string helpers and path name splitting. Several helpers append
 * to a vector passed in instead of clearing it, and most either accept null pointers and return an
 * empty or zero result or report failure through their return value. Wide and narrow forms (suffix
 * A) are checked side by side.
 */
#include "common/string_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::wstring>;

struct SplitCase {
  const wchar_t* text;
  Items expected;
};

TEST(Split, KeepsEmptyItemsButNoTrailingOne) {
  // A trailing separator adds no item, yet ";" alone still gives one empty item, and empty text
  // gives none.
  const SplitCase cases[] = {
      {L"a;;b;", {L"a", L"", L"b"}},
      {L";a", {L"", L"a"}},
      {L"", {}},
      {L";", {L""}},
      {L"abc", {L"abc"}},
  };
  for (const SplitCase& c : cases) {
    Items out;
    LM::Split(c.text, L';', out);
    EXPECT_EQ(out, c.expected) << testing::PrintToString(std::wstring(c.text));
  }
  std::vector<std::string> narrow = {"kept"};
  // SplitA appends after the existing "kept" item.
  LM::SplitA("x,y", ',', narrow);
  EXPECT_EQ(narrow, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(SplitAny, SkipsEmptyItemsAndCounts) {
  Items out = {L"kept"};
  // Any character in the set separates and empty items are dropped. The return value counts only
  // items added by this call: 3, not the 4 now in out.
  EXPECT_EQ(LM::SplitAny(L"C:\\dir//file", L"\\/", out), 3);
  EXPECT_EQ(out, (Items{L"kept", L"C:", L"dir", L"file"}));
  out.clear();
  EXPECT_EQ(LM::SplitAny(L"//", L"/", out), 0);
  // A null separator set keeps the whole text as one item.
  EXPECT_EQ(LM::SplitAny(L"a/b", nullptr, out), 1);
  EXPECT_EQ(out, (Items{L"a/b"}));
  std::vector<std::string> narrow;
  EXPECT_EQ(LM::SplitAnyA("/usr//lib/", "/", narrow), 2);
}

TEST(SplitCommandLine, GroupsQuotesAndDropsEmptyParts) {
  // Quotes group spaces into one part and are removed, joining the text on either side, as in x"y
  // z"w giving xy zw. A tab inside a part does not split it, the trailing line break leaves no
  // part, and an unclosed quote runs to the end.
  const SplitCase cases[] = {
      {L" \"a b\"  c ", {L"a b", L"c"}},
      {L"-open \"/tmp/my pic.png\"", {L"-open", L"/tmp/my pic.png"}},
      {L"a \"\"", {L"a"}},  // an empty last part is not kept
      {L"a\tb \r\n", {L"a\tb"}},
      {L"x\"y z\"w", {L"xy zw"}},
      {L"", {}},
      {L"\"unclosed part", {L"unclosed part"}},
  };
  for (const SplitCase& c : cases) {
    Items out;
    LM::SplitCommandLine(c.text, out);
    EXPECT_EQ(out, c.expected) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(JoinQuoted, QuotesNonEmptyItems) {
  // Empty items are skipped; every other item is quoted and the items are joined with single
  // spaces.
  EXPECT_EQ(LM::JoinQuoted({L"a b", L"", L"c"}), L"\"a b\" \"c\"");
  EXPECT_EQ(LM::JoinQuoted({}), L"");
}

TEST(Trim, RemovesSetCharactersAtTheChosenEnds) {
  std::wstring s = L"--a-b--";
  // The two flags pick the left and right ends.
  LM::TrimChars(s, L"-", true, true);
  EXPECT_EQ(s, L"a-b");
  EXPECT_EQ(LM::TrimCharsCopy(L"-+a+-", L"+-", true, false), L"a+-");
  EXPECT_EQ(LM::TrimCharsCopy(L"-+a+-", L"+-", false, true), L"-+a");
  EXPECT_EQ(LM::TrimCharsCopy(L"--", L"-", true, true), L"");
  // A null set leaves the text unchanged.
  EXPECT_EQ(LM::TrimCharsCopy(L" a ", nullptr, true, true), L" a ");

  std::wstring w = L" \t\r\nvalue \n";
  // The default set covers space, tab, carriage return and newline.
  LM::Trim(w);
  EXPECT_EQ(w, L"value");
  std::wstring left = L"xxvaluexx";
  LM::TrimLeft(left, L"x");
  EXPECT_EQ(left, L"valuexx");
  LM::TrimRight(left, L"x");
  EXPECT_EQ(left, L"value");

  std::string narrow = "  a b\t";
  LM::TrimA(narrow);
  EXPECT_EQ(narrow, "a b");
  // Runs of spaces shrink to one and the ends are trimmed, while tabs are kept as they are.
  EXPECT_EQ(LM::CollapseSpaces(L"  a   b\t\tc  "), L"a b\t\tc");
}

TEST(ReplaceAll, DoesNotSearchInsertedText) {
  std::wstring s = L"aaa";
  // The search resumes after each inserted "aa", so "aaa" gives three replacements and the call
  // ends.
  EXPECT_EQ(LM::ReplaceAll(s, L"a", L"aa"), 3u);
  EXPECT_EQ(s, L"aaaaaa");
  s = L"%Y-%Y";
  LM::ReplaceAll(s, std::wstring(L"%Y"), std::wstring(L"2015"));
  EXPECT_EQ(s, L"2015-2015");
  // An empty or null pattern, or a null replacement, replaces nothing and returns 0.
  EXPECT_EQ(LM::ReplaceAll(s, L"", L"x"), 0u);
  EXPECT_EQ(LM::ReplaceAll(s, nullptr, L"x"), 0u);
  EXPECT_EQ(LM::ReplaceAll(s, L"2", nullptr), 0u);
  EXPECT_EQ(s, L"2015-2015");
  std::string narrow = "a.b.c";
  EXPECT_EQ(LM::ReplaceAllA(narrow, ".", "::"), 2u);
  EXPECT_EQ(narrow, "a::b::c");
  LM::ReplaceCharA(narrow, ':', '/');
  EXPECT_EQ(narrow, "a//b//c");
}

struct SubstringCase {
  const char* label;
  std::wstring actual;
  std::wstring expected;
};

TEST(Substrings, ClampToTheText) {
  const std::wstring abc = L"abc";
  // A start at or past the end gives empty, and a count past the end is cut at the end. A negative
  // start gives empty instead of being moved to 0, and negative counts for Left and Right give
  // empty.
  const SubstringCase cases[] = {
      {"Mid at end", LM::Mid(abc, 3), L""},
      {"Mid past end", LM::Mid(abc, 1, 5), L"bc"},
      {"Mid count", LM::Mid(abc, 1, 1), L"b"},
      {"Mid negative pos", LM::Mid(abc, -1, 1), L""},
      {"Mid of empty", LM::Mid(L"", 0), L""},
      {"Mid huge count", LM::Mid(abc, 2, INT32_MAX), L"c"},
      {"Right long", LM::Right(abc, 5), L"abc"},
      {"Right", LM::Right(abc, 2), L"bc"},
      {"Right negative", LM::Right(abc, -1), L""},
      {"Left long", LM::Left(abc, 5), L"abc"},
      {"Left", LM::Left(abc, 1), L"a"},
      {"Left negative", LM::Left(abc, -2), L""},
  };
  for (const SubstringCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
  // A count of -1 for MidA means up to the end.
  EXPECT_EQ(LM::MidA("abc", 1, -1), "bc");
  EXPECT_EQ(LM::RightA("abc", 1), "c");
  EXPECT_EQ(LM::LeftA("abc", 0), "");
}

TEST(TakeToken, CutsAtTheFirstSeparator) {
  std::wstring s = L"a::b::c";
  // The token and its separator are removed from s.
  EXPECT_EQ(LM::TakeToken(s, L"::"), L"a");
  EXPECT_EQ(s, L"b::c");
  // With no separator found, the whole rest is returned and s becomes empty.
  EXPECT_EQ(LM::TakeToken(s, L"|"), L"b::c");
  EXPECT_EQ(s, L"");
  s = L"x";
  // An empty separator returns empty text and leaves s as it was.
  EXPECT_EQ(LM::TakeToken(s, L""), L"");
  EXPECT_EQ(s, L"x");
}

TEST(ExtractBetween, TakesTextBetweenMarkers) {
  std::wstring s = L"<a>one</a><a>two</a>";
  // Everything up to and including the end marker is removed from s.
  EXPECT_EQ(LM::ExtractBetween(s, L"<a>", L"</a>"), L"one");
  EXPECT_EQ(s, L"<a>two</a>");
  s = L"key=value;rest";
  // An empty begin marker means from the start of s.
  EXPECT_EQ(LM::ExtractBetween(s, L"", L";"), L"key=value");
  EXPECT_EQ(s, L"rest");
  // The end marker is looked for after the begin marker.
  s = L"]x[y]";
  EXPECT_EQ(LM::ExtractBetween(s, L"[", L"]"), L"y");
  s = L"no markers";
  // If a marker is missing, the result is empty and s is left unchanged.
  EXPECT_EQ(LM::ExtractBetween(s, L"[", L"]"), L"");
  EXPECT_EQ(s, L"no markers");
}

TEST(Comparison, IgnoresCaseButNotLength) {
  // Once the shared part matches, the shorter string sorts first.
  EXPECT_LT(LM::CompareNoCase(L"abc", L"ABCD"), 0);
  EXPECT_GT(LM::CompareNoCase(L"ABCD", L"abc"), 0);
  EXPECT_EQ(LM::CompareNoCase(L"abc", L"ABC"), 0);
  EXPECT_LT(LM::CompareNoCaseA("abc", "ABD"), 0);
  EXPECT_EQ(LM::CompareNoCaseN(L"abcX", L"ABCY", 3), 0);
  // Over its n characters, null compares equal to empty text.
  EXPECT_EQ(LM::CompareNoCaseN(nullptr, L"", 5), 0);
  EXPECT_LT(LM::Compare(L"ab", L"abc"), 0);
  EXPECT_GT(LM::CompareA("b", "abc"), 0);
  EXPECT_EQ(LM::Compare(L"x", L"x"), 0);

  EXPECT_TRUE(LM::EqualsNoCase(std::wstring(L"abc"), std::wstring(L"ABC")));
  EXPECT_FALSE(LM::EqualsNoCase(std::wstring(L"abc"), std::wstring(L"ABCD")));
  // In EqualsNoCase, null equals only null, and an empty string does not count as equal.
  EXPECT_FALSE(LM::EqualsNoCase(static_cast<const wchar_t*>(nullptr), std::wstring(L"")));
  EXPECT_TRUE(LM::EqualsNoCase(static_cast<const wchar_t*>(nullptr), static_cast<const wchar_t*>(nullptr)));
  EXPECT_FALSE(LM::EqualsNoCase(L"a", static_cast<const wchar_t*>(nullptr)));
  EXPECT_TRUE(LM::StrEqualNoCase(L"Photo.JPG", L"photo.jpg"));
  EXPECT_FALSE(LM::StrEqualNoCase(L"photo", L"photos"));
  EXPECT_TRUE(LM::EqualsNoCaseA("ImageView", "IMAGEVIEW"));
  EXPECT_FALSE(LM::EqualsNoCaseA("a", "ab"));
}

TEST(CaseChanges, WideNarrowAndAsciiOnly) {
  std::wstring s = L"MiXed \u00C9";
  LM::ToLowerAscii(s);
  EXPECT_EQ(s, L"mixed \u00C9");  // only A to Z change
  EXPECT_EQ(LM::ToLowerAsciiCopy(L"ABC"), L"abc");
  std::wstring upper = L"abc";
  LM::MakeUpper(upper);
  EXPECT_EQ(upper, L"ABC");
  std::string bytes = "Ab\xC3\xA9";
  LM::MakeLowerA(bytes);  // bytes above 0x7F pass untouched
  EXPECT_EQ(bytes, "ab\xC3\xA9");
  LM::MakeUpperA(bytes);
  EXPECT_EQ(bytes, "AB\xC3\xA9");
  EXPECT_EQ(LM::ToUpperCharA('q'), 'Q');
  EXPECT_EQ(LM::ToLowerChar(L'Q'), L'q');
}

TEST(ToHalfWidth, MapsFullWidthFormsAtAnyLength) {
  // Full-width forms U+FF01 through U+FF5E map to ASCII and U+3000 to a space.
  EXPECT_EQ(LM::ToHalfWidth(L"\uFF21\uFF11\u3000"), L"A1 ");
  // U+FF5F lies just past that range and is kept.
  EXPECT_EQ(LM::ToHalfWidth(L"\uFF01\uFF5E\uFF5F"), L"!~\uFF5F");
  EXPECT_EQ(LM::ToHalfWidth(L""), L"");
  // 70000 characters goes past 65535, checking that the whole text is converted.
  const std::wstring longText(70000, L'\uFF41');
  EXPECT_EQ(LM::ToHalfWidth(longText), std::wstring(70000, L'a'));
}

TEST(ZeroTerminated, NullSafeHelpers) {
  EXPECT_EQ(LM::StrLen(nullptr), 0u);
  EXPECT_EQ(LM::StrLenA("abc"), 3u);
  EXPECT_EQ(LM::StrStr(nullptr, L"a"), nullptr);
  EXPECT_STREQ(LM::StrStrA("hello", "ll"), "llo");
  EXPECT_EQ(LM::StrChr(nullptr, L'a'), nullptr);
  EXPECT_STREQ(LM::StrChr(L"a/b", L'/'), L"/b");
  EXPECT_EQ(LM::MakeString(nullptr), L"");

  wchar_t small[4];
  // The copy is cut to size minus one characters, terminated, and the destination is returned.
  EXPECT_EQ(LM::StrCopy(small, 4, L"abcdef"), small);
  EXPECT_STREQ(small, L"abc");  // cut to the buffer, still terminated
  // A null source or a zero size returns nullptr.
  EXPECT_EQ(LM::StrCopy(small, 4, nullptr), nullptr);
  EXPECT_EQ(LM::StrCopy(small, 0, L"a"), nullptr);
  char narrow[8];
  EXPECT_STREQ(LM::StrCopyA(narrow, sizeof narrow, "ok"), "ok");
}

struct PathCase {
  const wchar_t* path;
  const wchar_t* name;
  const wchar_t* extension;
};

TEST(SplitNameAndExtension, SplitsTheLastPathPart) {
  // Both slash kinds separate directories and only the last dot splits off the extension, which
  // keeps its dot. A dot in a directory name does not count, a name that starts with a dot is all
  // extension, and an empty path gives two empty parts.
  const PathCase cases[] = {
      {L"C:\\dir\\file.tar.gz", L"file.tar", L".gz"},
      {L"/home/u/pic.PNG", L"pic", L".PNG"},
      {L"/a.b/file", L"file", L""},
      {L"dir\\.hidden", L"", L".hidden"},
      {L"name.", L"name", L"."},
      {L"", L"", L""},
  };
  for (const PathCase& c : cases) {
    std::wstring name = L"junk";
    std::wstring extension = L"junk";
    // The return is 0 on success and EINVAL for a null path, and either output pointer may be
    // null.
    EXPECT_EQ(LM::SplitNameAndExtension(c.path, &name, &extension), 0);
    EXPECT_EQ(name, c.name) << testing::PrintToString(std::wstring(c.path));
    EXPECT_EQ(extension, c.extension) << testing::PrintToString(std::wstring(c.path));
  }
  std::wstring extension;
  EXPECT_EQ(LM::SplitNameAndExtension(L"x.jpg", nullptr, &extension), 0);
  EXPECT_EQ(extension, L".jpg");
  EXPECT_EQ(LM::SplitNameAndExtension(nullptr, nullptr, nullptr), EINVAL);
}

}  // namespace
