#include "common/service_servers.h"

#include <string>

#include "common/profile_service.h"

namespace LM {
namespace {

bool IsHostChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'.' || c == L'-';
}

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
  std::wstring rest;
  if (base.rfind(L"https://", 0) == 0) {
    rest = base.substr(8);
  } else if (base.rfind(L"http://", 0) == 0) {
    rest = base.substr(7);
  } else {
    return false;
  }
  if (!rest.empty() && rest.back() == L'/') rest.pop_back();
  size_t i = 0;
  if (!rest.empty() && rest[0] == L'[') {
    const size_t close = rest.find(L']');
    if (close == std::wstring::npos || close < 2) return false;
    for (size_t j = 1; j < close; ++j) {
      const wchar_t c = rest[j];
      if (!(c == L':' || c == L'.' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
            (c >= L'A' && c <= L'F'))) {
        return false;
      }
    }
    i = close + 1;
  } else {
    while (i < rest.size() && IsHostChar(rest[i])) ++i;
    if (i == 0) return false;
  }
  if (i == rest.size()) return true;
  if (rest[i] != L':' || i + 1 == rest.size() || rest.size() - i - 1 > 5) return false;
  unsigned port = 0;
  for (size_t j = i + 1; j < rest.size(); ++j) {
    if (rest[j] < L'0' || rest[j] > L'9') return false;
    port = port * 10 + static_cast<unsigned>(rest[j] - L'0');
  }
  return port >= 1 && port <= 65535;
}

ServerBase UpdateServer() { return Configured("UpdateServer"); }
ServerBase CrashServer() { return Configured("CrashServer"); }

ServerBase ApiServer() { return Configured("ApiServer"); }
ServerBase PluginServer() { return Configured("PluginServer"); }

bool UsageStatisticsEnabled() {
  ProfileService* profile = ProfileService::GetInstance();
  return !profile || profile->ReadInt("UsageStatistics") != 0;
}

}  // namespace LM
