/*
 * ProfileService is a single process-wide ProfileService. Init works out its folders from the
 * local app data, program and config folders, creates the data and User folders, and stores every
 * path under folders_mutex_. It then points the profile at Config.ini, sets integer defaults and
 * loads values from the file. The getters return copies under that lock, and they stay empty until
 * Init has stored the corresponding path.
 */
#include "common/profile_service.h"

#include "common/directory_ops.h"
#include "common/path_text.h"
#include "common/system_folders.h"
#include "common/system_settings.h"

namespace {

// Names the folder under local app data and under the config home.
constexpr wchar_t kProductFolder[] = L"LumoImagebox";
constexpr wchar_t kConfigFile[] = L"Config.ini";

// Folders are kept without their trailing separator; the root stays "/".
std::wstring Folder(const std::wstring& path) {
  // "/a/b/" becomes "/a/b", and an empty path stays empty instead of being trimmed.
  return path.empty() ? path : LM::TrimTrailingSeparators(path);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return LM::CombinePath(folder, name);
}

}  // namespace

ProfileService* ProfileService::GetInstance() {
  // A function-local static: the first caller builds it while any other
  // caller waits, and it is destroyed at process exit.
  static ProfileService service;
  return &service;
}

bool ProfileService::Init() {
  const std::wstring config_home = LM::GetKnownFolder(LM::KnownFolder::kConfig);
  // An empty config home gives an empty user config folder rather than a relative product folder
  // name.
  return Init(LM::GetKnownFolder(LM::KnownFolder::kLocalAppData), LM::GetExeFolder(),
              config_home.empty() ? config_home : Join(config_home, kProductFolder));
}

bool ProfileService::Init(const std::wstring& local_app_data, const std::wstring& program_folder,
                          const std::wstring& user_config_folder) {
  // Fails before anything is created or stored.
  if (local_app_data.empty()) return false;
  const std::wstring data = Join(Folder(local_app_data), kProductFolder);
  // Creation results are ignored here.
  LM::CreateDirectories(data);
  const std::wstring user = Join(data, L"User");
  LM::CreateDirectories(user);
  {
    std::lock_guard<std::mutex> lock(folders_mutex_);
    data_folder_ = data;
    // The large-disk folder is the same folder as the data folder.
    large_disk_folder_ = data;
    user_folder_ = user;
    user_config_folder_ = Folder(user_config_folder);
  }

  // Returns false with the data and user folders already stored, so those getters work while the
  // program folders stay empty and no config is loaded.
  if (program_folder.empty()) return false;
  const std::wstring program = Folder(program_folder);
  {
    std::lock_guard<std::mutex> lock(folders_mutex_);
    program_folder_ = program;
    // These subfolders are only named here, not created.
    languager_folder_ = Join(program, L"languager");
    rtmp_folder_ = Join(program, L"rtmp_nginx");
  }
  LoadConfigDefaults();
  return true;
}

std::wstring ProfileService::GetUserFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return user_folder_;
}

std::wstring ProfileService::GetProgramFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return program_folder_;
}

std::wstring ProfileService::GetDataFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return data_folder_;
}

std::wstring ProfileService::GetLargeDiskFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return large_disk_folder_;
}

std::wstring ProfileService::GetLanguagerFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return languager_folder_;
}

std::wstring ProfileService::GetRtmpFolder() const {
  std::lock_guard<std::mutex> lock(folders_mutex_);
  return rtmp_folder_;
}

void ProfileService::LoadConfigDefaults() {
  std::wstring program, user_config;
  {
    std::lock_guard<std::mutex> lock(folders_mutex_);
    program = program_folder_;
    user_config = user_config_folder_;
  }
  // Without a program folder there is no Config.ini: never a relative path.
  SetConfigPath(program.empty() ? program : Join(program, kConfigFile),
                user_config.empty() ? user_config : Join(user_config, kConfigFile));
  // The defaults come first so LoadValues reads these keys as integers; a stored value replaces
  // each one unless it is -1.
  SetInteger("LanguagerID", 1);
  SetInteger("UpdatePlugin", 0);
  SetInteger("UpdateRedbar", 0);
  LoadConfig();
}

// Reloads every known key from the current config paths.
void ProfileService::LoadConfig() { LoadValues(); }
