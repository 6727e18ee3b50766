#pragma once
// Walks a folder tree and reports every entry to a callback, filtered by
// wildcard pattern lists (";"-separated, letters match either case).
//
// Entries are listed, never opened, and a symbolic link is reported as an
// entry but never descended, so link loops and FIFOs are walked safely and
// nothing outside the tree is reached.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "common/file_finder.h"

namespace LM {

struct PathWalkEntry {
  std::wstring path;
  bool matched = false;
  // Null for the notice that a folder's walk is finished.
  const FileFindData* find_data = nullptr;

  // From the find data; without it, the size of the path.
  std::int64_t GetSize() const;
};

class PathWalker {
 public:
  // Callback results: stop the current folder (the folders above go on), or
  // for a folder, do not descend into it. Anything else goes on.
  static constexpr int kStopFolder = 1;
  static constexpr int kSkipFolder = 2;
  using Callback = int (*)(const PathWalkEntry& entry, void* user_data);

  // An empty pattern list means "*"; an empty second list is no filter.
  PathWalker(Callback callback, void* user_data, const std::wstring& patterns = L"*",
             const std::wstring& second_patterns = L"");

  // Reports the entries below the folder (a file stands for itself, in its
  // folder) and returns how many matched, folders included.
  int Walk(const std::wstring& folder);

 private:
  bool Matches(const std::wstring& name) const;

  std::wregex include_;
  std::optional<std::wregex> second_;
  std::wstring second_patterns_;
  Callback callback_;
  void* user_data_;
};

}  // namespace LM
