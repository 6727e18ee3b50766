#include "assist/config_version.h"

#include "assist/packed_list_file.h"
#include "common/path_text.h"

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
  return LoadUnreadablePackedList(CombinePath(GetFolder(), kFileName), "Version configuration");
}

void ConfigVersion::ClearVersions() {}

}  // namespace LM::assist
