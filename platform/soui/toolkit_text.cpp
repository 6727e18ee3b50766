/*
 * Converts text between UTF-8, wide strings and QString through Qt, and provides ASCII-only case
 * folding, comparison, trimming and splitting. Every conversion passes an explicit length, so
 * views that aren't null-terminated are read correctly.
 */
#include "platform/soui/toolkit_text.h"

namespace SOUI {

std::wstring Utf8ToWide(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString();
}

std::string WideToUtf8(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()))
      .toUtf8()
      .toStdString();
}

QString ToQString(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::wstring FromQString(const QString& text) { return text.toStdWString(); }

// Only A to Z change; every other code point, including non-ASCII letters, is copied as is.
std::wstring ToLowerAscii(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // Comparing the sizes first skips lowering both texts when their lengths already differ.
  return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::wstring TrimBlanks(std::wstring_view text) {
  const wchar_t* blanks = L" \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::wstring_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  // `last` can't be below `first`, since a non-blank exists. " ab " gives first 1 and last 2, so a
  // length of 2.
  return std::wstring(text.substr(first, last - first + 1));
}

std::vector<std::wstring> SplitTrimmed(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring> parts;
  // A text of only blanks gives no pieces, but "a,,b" keeps an empty middle piece and "," gives
  // two empty ones.
  if (TrimBlanks(text).empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    // For the last piece, npos as the count takes the rest of the text.
    parts.push_back(TrimBlanks(text.substr(start, end == std::wstring_view::npos ? end : end - start)));
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace SOUI
