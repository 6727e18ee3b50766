/*
 * Identifies a file by the device and inode that stat reports, following links, and finds the
 * candidate path whose fresh key matches.
 */
#include "viewer/pipeline/renamed_file.h"

#include <sys/stat.h>

#include "common/native_path.h"

namespace LM {

FileKey FileKey::Of(const std::wstring& path) {
  struct stat info {};
  // An empty path or a failed stat gives the default key, whose valid flag is false.
  if (path.empty() || ::stat(ToNativePath(path).c_str(), &info) != 0) return {};
  return FileKey{true, static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino)};
}

std::wstring FindRenamedFile(const FileKey& key, const std::vector<std::wstring>& candidates) {
  if (!key.valid) return {};
  for (const std::wstring& candidate : candidates)
    if (FileKey::Of(candidate) == key) return candidate;
  return {};
}

}  // namespace LM
