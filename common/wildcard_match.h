#pragma once
// Matching names against '*' / '?' patterns and ';'-separated pattern lists.
// Every other character of a pattern is literal, so names holding "(", "[",
// "+", "^", "|" or "\" need no escaping.

#include <string>

namespace LM {

// '*' matches any run (also empty), '?' exactly one character. Null text or
// pattern: false. With ignoreCase both sides are compared after towlower.
bool WildcardMatch(const wchar_t* text, const wchar_t* pattern, bool ignoreCase);
bool WildcardMatch(const std::wstring& text, const std::wstring& pattern, bool ignoreCase);

// True when the whole text matches one of the ';'-separated patterns (empty
// items ignored), case-sensitive.
bool MatchWildcardList(const std::wstring& text, const std::wstring& list);

// A pattern as ECMAScript regular-expression text: every character with a
// meaning in a regular expression is escaped, '*' becomes ".*" and '?' ".".
std::wstring EscapeWildcardForRegex(const std::wstring& pattern);

// One wildcard as ECMAScript regular-expression text that ignores case: '*'
// is ".*", '?' one character, each letter a bracket of its two cases and
// every other character literal (regular-expression metacharacters escaped).
std::wstring WildcardToRegex(const std::wstring& pattern);
// The ';'-separated wildcards, each converted and put in parentheses, joined
// with "|". A name matches when the whole name matches.
std::wstring PatternListToRegex(const std::wstring& list);

}  // namespace LM
