/*
 * Decides which file names a folder listing keeps. NamePatterns splits pattern texts into plain
 * "*.ext" ones, tested with one lookup of the lowercased extension in a set, and the rest, tested
 * one by one with the finder's matcher. SupportedTypeFilter builds the same kind of extension test
 * from the file type table.
 */
#include "viewer/pipeline/name_patterns.h"

#include <QChar>
#include <memory>

#include "common/file_finder.h"
#include "formats/file_types.h"

namespace LM {

namespace {

wchar_t ToLower(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  // Qt's Unicode tables rather than towlower: the order must not depend on
  // the process locale.
  return static_cast<wchar_t>(QChar::toLower(static_cast<char32_t>(c)));
}

bool HasWildcard(std::wstring_view text) {
  return text.find_first_of(L"*?") != std::wstring_view::npos;
}

}  // namespace

std::wstring LowerExtension(std::wstring_view name) {
  // The last dot wins and is kept, so "a.tar.GZ" gives ".gz"; a name without a dot has no
  // extension.
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return {};
  std::wstring extension(name.substr(dot));
  for (wchar_t& c : extension) c = ToLower(c);
  return extension;
}

NameFilter SupportedTypeFilter() {
  // The table's extensions, taken once per process: one set lookup per name
  // keeps a big folder's listing as fast as the patterns' own test.
  static const auto supported = std::make_shared<const std::unordered_set<std::wstring>>([] {
    std::unordered_set<std::wstring> extensions;
    for (const std::wstring& pattern : FileTypes::PatternItems(*FileTypes::NewOpenList())) {
      const std::size_t dot = pattern.rfind(L'.');
      // "*.JPG" in the table becomes ".jpg", the form LowerExtension gives a listed name.
      if (dot != std::wstring::npos) extensions.insert(LowerExtension(pattern.substr(dot)));
    }
    return extensions;
  }());
  return [extensions = supported](std::wstring_view name) {
    return extensions->count(LowerExtension(name)) != 0;
  };
}

NamePatterns NamePatterns::FromParts(const std::vector<std::wstring>& parts) {
  NamePatterns patterns;
  for (const std::wstring& part : parts) {
    if (part.empty()) continue;
    const std::wstring_view extension = std::wstring_view(part).substr(1);
    // Only a pattern of the form "*.ext" joins the set: "*.jpg" does, while "*.", "*.jp?",
    // "*.tar.gz" and "img*.png" go to the per-pattern list.
    if (part.size() > 2 && part[0] == L'*' && part[1] == L'.' && !HasWildcard(extension) &&
        extension.find(L'.', 1) == std::wstring_view::npos) {
      patterns.extensions.insert(LowerExtension(extension));
    } else {
      patterns.others.push_back(part);
    }
  }
  return patterns;
}

bool NamePatterns::Matches(std::wstring_view name) const {
  // The set answers most names, so the slower pattern loop runs only when the set misses.
  if (!extensions.empty() && extensions.count(LowerExtension(name)) != 0) return true;
  if (others.empty()) return false;
  const std::wstring whole(name);
  for (const std::wstring& pattern : others) {
    if (FinderNameMatches(whole, pattern)) return true;
  }
  return false;
}

}  // namespace LM
