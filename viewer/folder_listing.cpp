/*
 * Lists the regular files of a folder whose names pass the patterns and the optional filter,
 * sorted with NaturalLess. The helpers then keep such a list sorted. Finding and inserting use
 * binary search with the same comparison, so they are correct only on a list built by
 * ListPictureNames or kept up by InsertSortedName.
 */
#include "viewer/folder_listing.h"

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/native_path.h"
#include "viewer/natural_compare.h"

namespace LM {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// A d_type of regular is trusted, as is any other known type except a link. A link or an unknown
// type is settled by fstatat, which follows links, so a link to a file counts and a broken link
// does not.
bool IsRegularEntry(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  if (fstatat(dirfd(dir), entry.d_name, &info, 0) != 0) return false;
  return S_ISREG(info.st_mode);
}

bool SortedLess(const std::wstring& a, const std::wstring& b) { return NaturalLess(a, b); }

}  // namespace

bool ListPictureNames(const std::wstring& folder, const NamePatterns& patterns,
                      const NameFilter& filter, std::vector<std::wstring>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(ToNativePath(folder).c_str()));
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::wstring name = FromNativePath(entry->d_name);
    if (name == L"." || name == L"..") continue;
    // The cheap text tests first: most entries of a big folder are decided
    // without a stat call.
    if (!patterns.Matches(name)) continue;
    if (filter && !filter(name)) continue;
    if (!IsRegularEntry(dir.get(), *entry)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), SortedLess);
  // Equal names are adjacent after the sort, so unique leaves one of each.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return true;
}

int FindSortedName(const std::vector<std::wstring>& names, const std::wstring& name) {
  const auto it = std::lower_bound(names.begin(), names.end(), name, SortedLess);
  // -1 when the name is absent; the list must be sorted with the same comparison.
  if (it == names.end() || *it != name) return -1;
  return static_cast<int>(it - names.begin());
}

int InsertSortedName(std::vector<std::wstring>& names, const std::wstring& name) {
  const auto it = std::lower_bound(names.begin(), names.end(), name, SortedLess);
  // A name already present is not added again and gives -1; otherwise the result is the index it
  // was inserted at.
  if (it != names.end() && *it == name) return -1;
  const auto position = it - names.begin();
  names.insert(it, name);
  return static_cast<int>(position);
}

}  // namespace LM
