#include "assist/config_version.h"

#include <filesystem>
#include <system_error>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"

namespace LM::assist {

ConfigVersion* ConfigVersion::GetInstance() {
  // Owns nothing but a folder name, so dying with the other function-local
  // statics at process exit is safe.
  static ConfigVersion instance;
  return &instance;
}

void ConfigVersion::SetFolder(const std::wstring& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::wstring ConfigVersion::GetFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

bool ConfigVersion::Load() {
  const std::wstring path = LM::CombinePath(GetFolder(), kFileName);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::path(LM::ToNativePath(path)), error)) return true;
  // The records are not taken from the text yet; only a damaged file counts.
  if (LM::ReadDatLibFile(path).empty()) {
    LOG(WARNING) << "Version configuration " << path << " is damaged or empty";
    return false;
  }
  return true;
}

void ConfigVersion::ClearVersions() {}

}  // namespace LM::assist
