/*
 * Lists one folder level at a time with a finder and reports each entry to the callback, marked as
 * matched when its name fits the include regex and the optional second regex. It then recurses
 * into real folders that the callback does not skip. When a folder's subtree is done, a second
 * notice with null find data and matched false is sent for that folder. The counts of matched
 * entries are added up through the recursion.
 */
#include "common/path_walker.h"

#include "common/path.h"
#include "common/path_text.h"
#include "common/wildcard_match.h"

namespace LM {

std::int64_t PathWalkEntry::GetSize() const {
  if (find_data != nullptr) return static_cast<std::int64_t>(find_data->size);
  return Path(path).GetSize();
}

PathWalker::PathWalker(Callback callback, void* user_data, const std::wstring& patterns,
                       const std::wstring& second_patterns)
    : include_(PatternListToRegex(patterns.empty() ? L"*" : patterns)),
      second_patterns_(second_patterns),
      callback_(callback),
      user_data_(user_data) {
  if (!second_patterns.empty()) second_.emplace(PatternListToRegex(second_patterns));
}

bool PathWalker::Matches(const std::wstring& name) const {
  if (!std::regex_match(name, include_)) return false;
  return !second_ || std::regex_match(name, *second_);
}

int PathWalker::Walk(const std::wstring& folder_in) {
  std::wstring folder = TrimTrailingSeparators(folder_in);
  CFileFinder finder;
  FileFindData data;
  bool have = false;
  bool single = false;
  FileFindData self;
  // A path that is not a folder, or is a link, such as "/a/f.txt", becomes the single entry
  // "f.txt" in "/a". The loop condition stops after that one entry.
  if (GetFileFindData(folder, self) && (!self.IsDirectory() || self.IsSymbolicLink())) {
    // A file (or a link) stands for itself, reported in its folder.
    data = self;
    folder = Path(folder).DirName().str();
    have = single = true;
  } else {
    have = finder.FindFirst(CombinePath(folder, L"*"), data);
  }

  int count = 0;
  for (; have; have = !single && finder.FindNext(data)) {
    if (data.IsDots()) continue;
    PathWalkEntry entry;
    entry.path = CombinePath(folder, data.name);
    entry.matched = Matches(data.name);
    entry.find_data = &data;
    // find_data points at this call's local data and is valid only during the callback. A stop
    // result ends this folder before the entry is descended into or counted.
    const int result = callback_ ? callback_(entry, user_data_) : 0;
    if (result == kStopFolder) break;
    if (data.IsDirectory() && !data.IsSymbolicLink() && result != kSkipFolder) {
      const FileFindData kept = data;
      count += Walk(entry.path);
      PathWalkEntry finished;
      finished.path = entry.path;
      if (callback_) callback_(finished, user_data_);
      data = kept;
    }
    if (entry.matched) ++count;
  }
  return count;
}

}  // namespace LM
