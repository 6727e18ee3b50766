/*
 * Tests the wildcard helpers: direct matching with and without case folding, ';'-separated pattern
 * lists in which regex metacharacters are plain characters, and the regex texts built from
 * patterns. EscapeWildcardForRegex is checked by comparison: its regex must agree with
 * WildcardMatch on every text. The last test sits outside the anonymous namespace and checks the
 * regex that PatternListToRegex builds from a whole list.
 */
#include "common/wildcard_match.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// One direct match: text, pattern, whether case is folded, and the expected answer.
struct MatchCase {
  const wchar_t* text;
  const wchar_t* pattern;
  bool ignoreCase;
  bool expected;
};

TEST(WildcardMatch, MatchesStarsAndQuestionMarks) {
  // Empty text matches only "" and "*", a '?' needs exactly one character, and the accented pair
  // differs only in case and is checked with case folding off.
  const MatchCase cases[] = {
      {L"photo.JPG", L"*.jpg", true, true},
      {L"photo.JPG", L"*.jpg", false, false},
      {L"abc", L"a*c*", false, true},
      {L"ab", L"a?c", false, false},
      {L"abc", L"a?c", false, true},
      {L"abcbc", L"a*bc", false, true},  // the star has to give back characters
      {L"mississippi", L"m*iss*ppi", false, true},
      {L"mississippi", L"m*iss*ppx", false, false},
      {L"", L"*", false, true},
      {L"", L"", false, true},
      {L"a", L"", false, false},
      {L"", L"?", false, false},
      {L"a.b", L"*.*", false, true},
      {L"\u00C9T\u00C9.PNG", L"\u00E9t\u00E9.png", false, false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(LM::WildcardMatch(c.text, c.pattern, c.ignoreCase), c.expected)
        << testing::PrintToString(std::wstring(c.text)) << " ~ "
        << testing::PrintToString(std::wstring(c.pattern));
  }
  // A null text or pattern gives false rather than a match.
  EXPECT_FALSE(LM::WildcardMatch(nullptr, L"*", false));
  EXPECT_FALSE(LM::WildcardMatch(L"a", nullptr, false));
}

struct ListCase {
  const wchar_t* text;
  const wchar_t* list;
  bool expected;
};

// Lists are split on ';', and empty entries match nothing: ";;abc;" still matches "abc", while ""
// and ";;" match no text.
TEST(MatchWildcardList, TreatsRegexCharactersLiterally) {
  const ListCase cases[] = {
      {L"a.jpg", L"*.png;*.jpg", true},
      {L"a.JPG", L"*.jpg", false},  // case-sensitive
      {L"ajpg", L"*.jpg", false},   // '.' is a dot, not any character
      {L"a(1).jpg", L"*.png;*(1).jpg", true},
      {L"a(1.jpg", L"*(1.jpg", true},  // unbalanced bracket
      {L"[x].png", L"[x].*", true},
      {L"x.png", L"[x].*", false},
      {L"c++.txt", L"c++.*", true},
      {L"c.txt", L"c+.*", false},
      {L"x^y$", L"x^y$", true},
      {L"a", L"a|b", false},
      {L"a\\b", L"a\\b", true},
      {L"{1}", L"{1}", true},
      {L"a.jpeg", L"*.jp?g", true},
      {L"a.jpg", L"*.jp?g", false},  // '?' needs one character
      {L"abc", L";;abc;", true},
      {L"abc", L"", false},
      {L"abc", L";;", false},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(LM::MatchWildcardList(c.text, c.list), c.expected)
        << testing::PrintToString(std::wstring(c.text)) << " in "
        << testing::PrintToString(std::wstring(c.list));
  }
}

// Three patterns times five texts gives 15 comparisons between std::regex_match and WildcardMatch
// with case folding off.
TEST(EscapeWildcardForRegex, GivesARegexThatMatchesLikeThePattern) {
  const wchar_t* patterns[] = {L"*.jpg", L"a(1)?.png", L"[x]+{2}^$|\\/*"};
  const wchar_t* texts[] = {L"a.jpg", L"a(1)b.png", L"[x]+{2}^$|\\/tail", L"ajpg", L"x.png"};
  for (const wchar_t* pattern : patterns) {
    // The regex uses the default ECMAScript grammar, so every metacharacter in a pattern must come
    // out escaped.
    const std::wregex regex(LM::EscapeWildcardForRegex(pattern));
    for (const wchar_t* text : texts) {
      EXPECT_EQ(std::regex_match(std::wstring(text), regex), LM::WildcardMatch(text, pattern, false))
          << testing::PrintToString(std::wstring(text)) << " ~ "
          << testing::PrintToString(std::wstring(pattern));
    }
  }
}

}  // namespace

// The wregex is built with default flags, so "A.JPG" matching "*.jpg" shows that the generated
// pattern folds case by itself. regex_match must cover the whole name, so "c.jpg.txt" is rejected.
TEST(WildcardMatch, PatternListRegexIgnoresCaseAndKeepsOtherCharactersLiteral) {
  const struct {
    const wchar_t* list;
    const wchar_t* name;
    bool expected;
  } cases[] = {
      {L"*.jpg;*.png", L"A.JPG", true},
      {L"*.jpg;*.png", L"b.png", true},
      {L"*.jpg;*.png", L"c.jpg.txt", false},
      {L"*.jpg;*.png", L"xjpg", false},  // the dot is a dot
      {L"(x).png", L"(x).png", true},
      {L"(x).png", L"x.png", false},
      {L"a+b[1]{2}^$|\\.png", L"a+b[1]{2}^$|\\.png", true},
      {L"a?.png", L"ab.png", true},  // '?' stands for exactly one character
      {L"a?.png", L"a.png", false},
      {L"a?.png", L"abc.png", false},
      {L"照片*", L"照片1.jpg", true},
  };
  for (const auto& c : cases) {
    const std::wregex regex(LM::PatternListToRegex(c.list));
    EXPECT_EQ(std::regex_match(std::wstring(c.name), regex), c.expected) << c.list << L" " << c.name;
  }
}
