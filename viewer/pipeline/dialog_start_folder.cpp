/*
 * Picks where a file dialog starts: the shown picture's folder, else Pictures, else home, the
 * first two only while they exist as directories.
 */
#include "viewer/pipeline/dialog_start_folder.h"

#include <filesystem>
#include <system_error>

#include "common/native_path.h"
#include "common/system_folders.h"

namespace LM {
namespace {

bool IsFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // A failed check counts as no folder rather than throwing.
  return !folder.empty() && std::filesystem::is_directory(folder, error);
}

}  // namespace

std::wstring DialogStartFolder(const std::wstring& shown_picture) {
  if (!shown_picture.empty()) {
    const std::filesystem::path folder =
        std::filesystem::path(ToNativePath(shown_picture)).parent_path();
    // A trailing slash marks it as a folder: /photos/a.jpg gives /photos/.
    if (IsFolder(folder)) return FromNativePath(folder.string() + "/");
  }
  const std::wstring pictures = GetKnownFolder(KnownFolder::kPictures);
  if (!pictures.empty() && IsFolder(ToNativePath(pictures))) return pictures;
  return GetKnownFolder(KnownFolder::kHome);
}

}  // namespace LM
