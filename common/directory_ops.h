#pragma once
// Existence and kind tests that tolerate quoted paths and trailing
// separators, and the folder operations built on the finder.

#include <cstdint>
#include <string>
#include <vector>

#include "common/path_text.h"

namespace LM {

// These tests first drop one pair of surrounding double quotes and the
// trailing separators ("/" alone stays the root).
bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// Exists and is no folder.
bool IsFile(const std::wstring& path);
// The root folder: there are no drives, "/" is the only root.
bool IsDriveRoot(const std::wstring& path);
// Missing paths and empty files are empty; a folder is empty when it has no
// entry but "." and ".." (hidden entries count).
bool IsPathEmpty(const std::wstring& path);

// Size of the first entry matching the path (wildcards allowed); 0 for
// folders and missing paths.
std::uint64_t GetFileSize64(const std::wstring& path);
// With "*" or "?": whether the finder matches anything; otherwise whether the
// path exists exactly as given.
bool PathExistsPattern(const std::wstring& path);

// Creates every missing folder along the path; true when the path is a
// folder at the end.
bool CreateDirectories(const std::wstring& path);

// Deletes a folder with everything in it, read-only entries included, and
// returns how many files, links and folders went. Symbolic links are removed
// as links and never followed, so nothing outside the tree is touched; a
// path that is itself a link loses only the link. Entries that cannot be
// deleted are skipped.
std::uint64_t DeleteDirectoryTree(const std::wstring& folder);
// DeleteDirectoryTree, then true when nothing is left at the path.
bool RemoveDirectoryTree(const std::wstring& folder);

// Clears the read-only setting and deletes the file (never a folder).
bool DeleteFileClearingAttributes(const std::wstring& path);
// Renames a file or folder; fails rather than replace an existing target.
bool RenamePath(const std::wstring& old_path, const std::wstring& new_path);

// Replaces the list with folder + "/" + name of every entry but "." and "..",
// in listing order.
void ListFolder(const std::wstring& folder, std::vector<std::wstring>& entries);

}  // namespace LM
