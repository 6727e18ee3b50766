/*
 * Reads server base addresses through the profile service and checks their form before a caller
 * gets them. It also reads whether usage statistics are on.
 */
#include "common/service_servers.h"

#include <optional>
#include <string>

#include "common/profile_service.h"
#include "common/web_address.h"

namespace LM {
namespace {

// With no profile service or no value, the result stays kUnset with an empty base. A malformed
// value is cleared, so a non-empty base has always passed IsServerBase.
ServerBase Configured(const char* key) {
  ProfileService* profile = ProfileService::GetInstance();
  ServerBase result;
  result.base = profile ? profile->ReadString(key) : std::wstring();
  if (result.base.empty()) return result;
  if (!IsServerBase(result.base)) {
    result.base.clear();
    result.setting = ServerSetting::kMalformed;
    return result;
  }
  if (result.base.back() == L'/') result.base.pop_back();
  result.setting = ServerSetting::kSet;
  return result;
}

}  // namespace

bool IsServerBase(const std::wstring& base) {
  const std::optional<WebAddress> address = ParseWebAddress(base);
  return address && (address->path.empty() || address->path == L"/") && !address->hasQuery &&
         !address->hasFragment;
}

ServerBase UpdateServer() { return Configured("UpdateServer"); }
ServerBase CrashServer() { return Configured("CrashServer"); }

ServerBase ApiServer() { return Configured("ApiServer"); }
ServerBase PluginServer() { return Configured("PluginServer"); }

bool UsageStatisticsEnabled() {
  ProfileService* profile = ProfileService::GetInstance();
  // With no profile service, statistics count as enabled.
  return !profile || profile->ReadInt("UsageStatistics") != 0;
}

}  // namespace LM
