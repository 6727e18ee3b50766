/*
 * Builds the usage record as an ordered map of numbered fields, fills the first three just before
 * posting, and reads the channel, install time and system details it can report. Post resolves the
 * ApiServer address, checks the statistics switch and hands the joined fields to PostPayload. The
 * channel and install time come from the user ini, which is read only when it exists as a regular
 * file.
 */
#include "assist/online_stats.h"

#include "assist/channel_cipher.h"
#include "assist/service_url.h"
#include "common/machine_id.h"
#include "common/native_path.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "common/user_config_paths.h"
#include "platform/base/logging.h"
#include "platform/win/os/ini_file.h"

#include <filesystem>
#include <system_error>

namespace LM::assist {
namespace {

constexpr std::size_t kChannelChars = 12;

bool IsWideArchitecture(DWORD architecture) {
  return architecture == OSArchX64 || architecture == OSArchItanium;
}

// This overload of is_regular_file reports false instead of throwing when the status cannot be
// read.
bool UserIniExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(ToNativePath(path)), error);
}

}  // namespace

OnlineStats::OnlineStats() {
  // operator[] creates each key with an empty value: keys 0-10 and 12-17, 17 in all, with 11 left
  // out.
  for (int key = 0; key <= 17; ++key) {
    if (key != 11) fields_[key];
  }
}

// Only keys the constructor created can change, so SetField(11, ...) or SetField(18, ...) does
// nothing and the joined record always has the same 17 fields.
void OnlineStats::SetField(int key, const std::wstring& value) {
  auto field = fields_.find(key);
  if (field != fields_.end()) field->second = value;
}

std::wstring OnlineStats::JoinFields() const { return JoinPostFields(fields_); }

PostResult OnlineStats::Post(const std::atomic<bool>* cancel) {
  // Resolved first, so a missing server gives kNoServer even when statistics are turned off.
  const std::string url = ServiceUrl("ApiServer", ApiServer(), kPostPath);
  if (url.empty()) return PostResult::kNoServer;
  if (!UsageStatisticsEnabled()) {
    LogOnce("UsageStatistics", "[ProConfig] UsageStatistics=0: no usage statistics are posted");
    return PostResult::kTurnedOff;
  }
  SetVersion(kVersion);
  SetChannelId(GetChannelId());
  SetOsName(GetOsName());
  return PostPayload(url, JoinFields(), cancel);
}

std::wstring OnlineStats::UserIniPath() {
  const std::wstring folder = UserSettingsFolderPath();
  // An empty folder gives an empty path, which UserIniExists treats as no ini.
  return folder.empty() ? std::wstring() : folder + kUserIniName;
}

std::wstring OnlineStats::GetChannelId() {
  const std::wstring path = UserIniPath();
  if (!UserIniExists(path)) return kDefaultChannel;
  const std::wstring stored = win::CIniFile(path).GetString(L"Globals", L"Spreader", kDefaultChannel);
  if (stored.empty()) return kDefaultChannel;
  const std::string plain = ChannelCipher::Decrypt(UnicodeToUTF8(stored));
  // An empty plain text means the cipher failed, and then "gf" is used as for a missing key.
  std::wstring channel = plain.empty() ? std::wstring() : UTF8ToUnicode(plain);
  if (channel.empty()) return kDefaultChannel;
  if (channel.size() > kChannelChars) channel.resize(kChannelChars);
  return channel;
}

std::wstring OnlineStats::OsNameFor(OSKind kind, DWORD architecture) {
  std::wstring word = L"null";
  switch (kind) {
    case OSKindXP:
      word = L"winxp";
      break;
    case OSKindServer2003:
      word = L"win2003";
      break;
    case OSKindVista:
    case OSKindServer:
      word = L"winvista";
      break;
    case OSKindWin7:
      word = L"win7";
      break;
    case OSKindWin8:
      word = L"win8";
      break;
    case OSKindWin10:
      word = L"win10";
      break;
    default:
      break;
  }
  // e.g. OSKindWin7 on x64 gives "win7" + "64" = "win764"; an unlisted kind gives "null32" or
  // "null64".
  return word + (IsWideArchitecture(architecture) ? L"64" : L"32");
}

std::wstring OnlineStats::GetOsName() {
  // The kind is the fixed Linux one, so no kernel number reaches the server.
  return OsNameFor(GetOSVersion(), GetOSInfo()->architecture);
}

int OnlineStats::GetBitness() {
  return IsWideArchitecture(GetOSInfo()->architecture) ? 64 : 32;
}

std::wstring OnlineStats::GetInstallTime() {
  const std::wstring path = UserIniPath();
  if (!UserIniExists(path)) return L"0";
  std::wstring value = win::CIniFile(path).GetString(L"Globals", L"InstallTime", L"0");
  // e.g. a 300-character value keeps only its first 259.
  if (value.size() > 259) value.resize(259);
  return value;
}

std::wstring OnlineStats::GetMachineId() {
  std::wstring id;
  LM::GetMachineId(id);
  return id;
}

}  // namespace LM::assist
