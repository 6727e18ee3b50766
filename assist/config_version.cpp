#include "assist/config_version.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "assist/config_version_xml.h"
#include "assist/fetch_to_memory.h"
#include "assist/service_url.h"
#include "common/dat_lib.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "platform/base/at_exit.h"
#include "platform/base/logging.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM::assist {
namespace {

bool FileExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(ToNativePath(path)), error);
}

// The file's configuration; false (and a logged reason) when it is damaged.
bool ReadConfigFile(const std::wstring& path, ConfigVersionData* data) {
  const std::wstring text = ReadDatLibFile(path);
  if (text.empty()) {
    LOG(WARNING) << "Version configuration " << path << " is damaged or empty";
    return false;
  }
  const ConfigVersionXml parsed = ParseConfigVersionXml(text, data);
  if (parsed != ConfigVersionXml::kOk) {
    LOG(WARNING) << "Version configuration " << path << " refused: "
                 << ConfigVersionXmlName(parsed);
    return false;
  }
  return true;
}

}  // namespace

ConfigVersion* ConfigVersion::GetInstance() {
  // Deleted by the at-exit manager, which joins every thread first, so a
  // daily job still ending at exit never finds it gone.
  static ConfigVersion* instance = [] {
    auto* created = new ConfigVersion;
    base::AtExitManager::RegisterCallback(
        [](void* object) { delete static_cast<ConfigVersion*>(object); }, created);
    return created;
  }();
  return instance;
}

void ConfigVersion::SetFolder(const std::wstring& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::wstring ConfigVersion::GetFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

std::wstring ConfigVersion::UserCopyPath() {
  std::wstring folder;
  GetUserDataFolder(L"LumoImagebox", folder);
  return folder.empty() ? std::wstring() : CombinePath(folder, kFileName);
}

bool ConfigVersion::Load() {
  ConfigVersionData data;
  std::wstring path = UserCopyPath();
  bool found = FileExists(path);
  bool read = found && ReadConfigFile(path, &data) && data.has_cfgver;
  if (!read) {
    path = CombinePath(GetFolder(), kFileName);
    if (!FileExists(path)) return !found;
    found = true;
    read = ReadConfigFile(path, &data);
  }
  if (!read) return false;

  std::lock_guard lock(mutex_);
  file_path_ = path;
  if (data.has_cfgver) cfgver_ = std::move(data.cfgver);
  versions_ = std::move(data.versions);
  return true;
}

void ConfigVersion::ClearVersions() {
  std::lock_guard lock(mutex_);
  versions_.clear();
}

std::wstring ConfigVersion::GetCfgver() const {
  std::lock_guard lock(mutex_);
  return cfgver_;
}

std::vector<std::wstring> ConfigVersion::GetVersions() const {
  std::lock_guard lock(mutex_);
  return versions_;
}

size_t ConfigVersion::VersionCount() const {
  std::lock_guard lock(mutex_);
  return versions_.size();
}

std::wstring ConfigVersion::GetFilePath() const {
  std::lock_guard lock(mutex_);
  return file_path_;
}

bool ConfigVersion::Update(const std::atomic<bool>* cancel) {
  const std::string url = ServiceUrl("UpdateServer", UpdateServer(), kDownloadPath);
  if (url.empty()) return true;
  FetchToMemory(
      UTF8ToUnicode(url),
      [this](const std::uint8_t* bytes, std::size_t count) {
        const ConfigRefresh result = ApplyDownload(bytes, count);
        LOG(INFO) << "Version configuration refresh: "
                  << (result == ConfigRefresh::kReplaced    ? "replaced"
                      : result == ConfigRefresh::kUnchanged ? "unchanged"
                      : result == ConfigRefresh::kRefused   ? "download refused"
                                                            : "the user copy could not be written");
      },
      cancel);
  return true;
}

ConfigRefresh ConfigVersion::ApplyDownload(const std::uint8_t* bytes, std::size_t count) {
  std::wstring downloaded;
  if (!ReadDownloadedCfgver(bytes, count, &downloaded)) return ConfigRefresh::kRefused;
  if (downloaded == GetCfgver()) return ConfigRefresh::kUnchanged;
  if (!ReplaceFile(bytes, count)) return ConfigRefresh::kWriteFailed;
  Load();
  return ConfigRefresh::kReplaced;
}

bool ConfigVersion::ReadDownloadedCfgver(const std::uint8_t* bytes, std::size_t count,
                                         std::wstring* out) const {
  if (bytes == nullptr || count == 0) return false;
  if (count > kMaxConfigVersionBytes) {
    LOG(WARNING) << "Downloaded version configuration refused: " << count << " bytes";
    return false;
  }
  // Parsed where it lies: no copy goes through a shared temporary file.
  const std::wstring text = ReadDatLibBuffer(bytes, count);
  if (text.empty()) {
    LOG(WARNING) << "Downloaded version configuration is no packed data file";
    return false;
  }
  ConfigVersionData data;
  const ConfigVersionXml parsed = ParseConfigVersionXml(text, &data);
  if (parsed != ConfigVersionXml::kOk || !data.has_cfgver) {
    LOG(WARNING) << "Downloaded version configuration refused: "
                 << (parsed != ConfigVersionXml::kOk ? ConfigVersionXmlName(parsed)
                                                     : "no Main/Cfgver");
    return false;
  }
  *out = std::move(data.cfgver);
  return true;
}

bool ConfigVersion::ReplaceFile(const std::uint8_t* bytes, std::size_t count) const {
  const std::wstring path = UserCopyPath();
  if (bytes == nullptr || count == 0 || path.empty()) return false;
  const DWORD status = win::ReplaceFileContents(
      UnicodeToUTF8(path), std::string_view(reinterpret_cast<const char*>(bytes), count),
      win::kNewFileModeFromUmask);
  if (status != win::ERROR_SUCCESS) {
    LOG(WARNING) << "Version configuration " << path << " not written (error " << status << ")";
    return false;
  }
  return true;
}

}  // namespace LM::assist
