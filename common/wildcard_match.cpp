/*
 * Matches text against '*' and '?' patterns with an iterative backtracking matcher, and turns
 * patterns into ECMAScript regular-expression text. Both WildcardMatch overloads and
 * MatchWildcardList share Match. The two list functions split on ';' the same way, including the
 * empty items at either end. WildcardToRegex builds on EscapeWildcardForRegex and adds case
 * brackets, and PatternListToRegex joins the converted items into one alternation.
 */
#include "common/wildcard_match.h"

#include <cwctype>
#include <string_view>

namespace LM {
namespace {

bool SameChar(wchar_t a, wchar_t b, bool ignoreCase) {
  if (a == b) return true;
  // towlower follows the current C locale, so case folding beyond ASCII depends on it.
  return ignoreCase && std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
}

// Greedy match with one restart point: on a mismatch after a '*', the star
// takes one more character and the rest of the pattern is tried again.
bool Match(std::wstring_view text, std::wstring_view pattern, bool ignoreCase) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t afterStar = std::wstring_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      // Only the latest star is remembered: letting it absorb more text covers every split an
      // earlier star could have made.
      afterStar = ++p;
      resume = t + 1;
      // A trailing star accepts whatever text remains.
      if (p == pattern.size()) return true;
      continue;
    }
    if (p < pattern.size() && (pattern[p] == L'?' || SameChar(pattern[p], text[t], ignoreCase))) {
      ++p;
      ++t;
      continue;
    }
    if (afterStar == std::wstring_view::npos) return false;
    // Example: text "abcbd" against "a*bd". "b" matches, then 'c' fails against 'd'. The star
    // takes "b", then "bc", and the rest of the pattern, "bd", matches at the end.
    t = resume++;
    p = afterStar;
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(const wchar_t* text, const wchar_t* pattern, bool ignoreCase) {
  if (text == nullptr || pattern == nullptr) return false;
  return Match(text, pattern, ignoreCase);
}

bool WildcardMatch(const std::wstring& text, const std::wstring& pattern, bool ignoreCase) {
  return Match(text, pattern, ignoreCase);
}

bool MatchWildcardList(const std::wstring& text, const std::wstring& list) {
  // Plain wildcard matching rather than a generated regular expression, so
  // names full of "(", "[", "+" or "^" can neither break nor widen a pattern.
  std::size_t start = 0;
  // Using "<=" lets the empty item after a trailing ';' be reached; empty items are then skipped,
  // and each item is a view into the list, not a copy.
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring_view item(list.data() + start, end - start);
    if (!item.empty() && Match(text, item, /*ignoreCase=*/false)) return true;
    start = end + 1;
  }
  return false;
}

std::wstring EscapeWildcardForRegex(const std::wstring& pattern) {
  // '*' and '?' are absent from the set because the branches above turn them into regex wildcards.
  static constexpr std::wstring_view kSpecial = L"\\^$.|+()[]{}/";
  std::wstring regex;
  regex.reserve(pattern.size() * 2);
  for (const wchar_t c : pattern) {
    if (c == L'*') {
      regex += L".*";
    } else if (c == L'?') {
      regex += L'.';
    } else {
      // Example: "a.b*" becomes "a\.b.*".
      if (kSpecial.find(c) != std::wstring_view::npos) regex += L'\\';
      regex += c;
    }
  }
  return regex;
}

std::wstring WildcardToRegex(const std::wstring& pattern) {
  std::wstring regex;
  regex.reserve(pattern.size() * 4);
  for (const wchar_t c : pattern) {
    const auto lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    const auto upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    // Characters whose two cases differ become a bracket, so 'x' gives "[xX]". Digits,
    // punctuation, '*' and '?' go through the one-character escape.
    if (c != L'*' && c != L'?' && lower != upper) {
      regex += L'[';
      regex += lower;
      regex += upper;
      regex += L']';
    } else {
      regex += EscapeWildcardForRegex(std::wstring(1, c));
    }
  }
  return regex;
}

std::wstring PatternListToRegex(const std::wstring& list) {
  std::wstring regex;
  std::size_t start = 0;
  // Unlike MatchWildcardList, empty items are kept: "a;" gives "([aA])|()", and an empty list
  // gives "()".
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    if (start > 0) regex += L'|';
    regex += L'(' + WildcardToRegex(list.substr(start, end - start)) + L')';
    start = end + 1;
  }
  return regex;
}

}  // namespace LM
