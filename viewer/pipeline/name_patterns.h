#pragma once
// The name patterns a folder list is filled with ("*.jpg *.png ..."), and the
// filter of supported picture types it is built with. Both ignore case.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace LM {

// Whether a file name is of a supported type. The folder list keeps a name
// only when its patterns and this filter both accept it.
using NameFilter = std::function<bool(std::wstring_view name)>;

// Every type of the file-type tables' single-pattern list, the list whose
// patterns the main window fills a folder list with: with those patterns it
// keeps every name they match, and it keeps a broader pattern ("*") to the
// listed types. A name that then cannot be decoded shows its reason.
NameFilter SupportedTypeFilter();

// The extension of a name from its last dot, dot included, in lower case;
// empty when the name has no dot.
std::wstring LowerExtension(std::wstring_view name);

struct NamePatterns {
  // "*.ext" patterns, the most common kind, as lower-case extensions with
  // their dot: one set lookup per name instead of one match per pattern.
  std::unordered_set<std::wstring> extensions;
  // Every other pattern, matched with wildcards ignoring case.
  std::vector<std::wstring> others;

  static NamePatterns FromParts(const std::vector<std::wstring>& parts);
  bool Empty() const { return extensions.empty() && others.empty(); }
  bool Matches(std::wstring_view name) const;
};

}  // namespace LM
