/*
 * Derives the settings paths from the configuration folder and creates or checks folders; each
 * path helper returns empty when that folder is empty.
 */
#include "common/user_config_paths.h"

#include <sys/stat.h>

#include "common/native_path.h"
#include "common/system_folders.h"

namespace LM {

std::wstring UserSettingsFolderPath() {
  const std::wstring config = GetKnownFolder(KnownFolder::kConfig);
  return config.empty() ? config : config + L"LumoImageboxUser/";
}

std::wstring ProgramIniUserCopyPath() {
  const std::wstring config = GetKnownFolder(KnownFolder::kConfig);
  return config.empty() ? config : config + L"LumoImagebox/" + kUserIniName;
}

// Success is judged by checking afterwards, not by the result of the create call.
bool EnsureFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  CreatePrivateFolders(folder);
  return FolderExists(folder);
}

bool FolderExists(const std::wstring& folder) {
  struct stat st {};
  return !folder.empty() && stat(ToNativePath(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace LM
