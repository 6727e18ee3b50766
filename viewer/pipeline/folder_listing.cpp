/*
 * Lists a folder's picture names through PictureFolderReader and keeps such lists searchable in
 * place. Both lookup helpers binary-search with the same natural ordering the reader sorts by, so
 * a list from ListPictureNames can be searched and extended without being sorted again.
 */
#include "viewer/pipeline/folder_listing.h"

#include <algorithm>

#include "viewer/pipeline/natural_compare.h"
#include "viewer/pipeline/picture_folder_reader.h"

namespace LM {

namespace {

bool SortedLess(const std::wstring& a, const std::wstring& b) { return NaturalLess(a, b); }

}  // namespace

bool ListPictureNames(const std::wstring& folder, const NamePatterns& patterns,
                      const NameFilter& filter, std::vector<std::wstring>& names) {
  names.clear();
  PictureFolderReader reader(patterns, filter);
  if (!reader.Open(folder)) return false;
  reader.Read(0);
  names = reader.TakeSortedNames();
  return true;
}

int FindSortedName(const std::vector<std::wstring>& names, const std::wstring& name) {
  // lower_bound only finds where the name would sort. The exact comparison decides the match, so a
  // name that sorts level with a listed one but differs in its characters gives -1.
  const auto it = std::lower_bound(names.begin(), names.end(), name, SortedLess);
  if (it == names.end() || *it != name) return -1;
  return static_cast<int>(it - names.begin());
}

int InsertSortedName(std::vector<std::wstring>& names, const std::wstring& name) {
  const auto it = std::lower_bound(names.begin(), names.end(), name, SortedLess);
  if (it != names.end() && *it == name) return -1;
  const auto position = it - names.begin();
  names.insert(it, name);
  return static_cast<int>(position);
}

}  // namespace LM
