/*
 * Creates a uniquely named staging folder inside a parent, keeps its path without a trailing
 * separator, and removes it with all its contents in the destructor. An empty path means creation
 * failed; ok() and the destructor both rely on that. A separate static sweep deletes leftover
 * staging folders found by name prefix and age.
 */
#include "assist/staging_folder.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/file_system_ops.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kPrefix[] = L".lumo-addon-stage";
constexpr auto kStaleAge = std::chrono::hours(1);

}  // namespace

StagingFolder::StagingFolder(const std::wstring& parent) {
  if (parent.empty()) return;
  std::wstring made;
  if (!CreateUniqueFolder(kPrefix, parent, made)) {
    LOG(WARNING) << "No staging folder in " << parent;
    return;
  }
  while (made.size() > 1 && (made.back() == L'/' || made.back() == L'\\')) made.pop_back();
  path_ = made;
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(fs::path(ToNativePath(path_)), error);
  if (error) LOG(WARNING) << "Could not remove " << path_ << ": " << error.message();
}

std::wstring StagingFolder::File(const std::wstring& name) const {
  return CombinePath(path_, name);
}

void StagingFolder::RemoveStale(const std::wstring& parent) {
  const std::string prefix = ToNativePath(kPrefix);
  std::error_code error;
  fs::directory_iterator it(fs::path(ToNativePath(parent)), error);
  if (error) return;
  const auto now = fs::file_time_type::clock::now();
  // Any iteration error ends the sweep; folders not yet reached stay.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::path& entry = it->path();
    // rfind at position 0 acts as a starts-with test on the native-form name.
    if (entry.filename().string().rfind(prefix, 0) != 0) continue;
    // The plug-in folders are private, so whatever lies there is ours.
    std::error_code kind_error;
    // symlink_status does not follow links, so a link named like a staging folder is never treated
    // as one.
    if (!fs::is_directory(fs::symlink_status(entry, kind_error))) continue;
    std::error_code time_error;
    const auto written = fs::last_write_time(entry, time_error);
    // A folder is left alone if its age cannot be read or it was written within the last hour.
    if (time_error || now - written < kStaleAge) continue;
    std::error_code remove_error;
    fs::remove_all(entry, remove_error);
  }
}

}  // namespace LM::assist
