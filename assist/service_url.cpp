/*
 * Builds a service address by appending a path to a configured base. For an unset or malformed
 * base it returns empty text and logs the reason once per setting name, using a mutex-guarded set
 * of keys already logged.
 */
#include "assist/service_url.h"

#include <mutex>
#include <set>

#include "common/string_conversion.h"
#include "platform/base/logging.h"

namespace LM::assist {

void LogOnce(const std::string& key, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard lock(mutex);
    // insert reports false when the key is already in the set. The log line is written after the
    // lock is released.
    if (!logged.insert(key).second) return;
  }
  LOG(INFO) << text;
}

std::string ServiceUrl(const char* setting, const ServerBase& server, const char* path) {
  switch (server.setting) {
    case ServerSetting::kSet:
      return UnicodeToUTF8(server.base) + path;
    case ServerSetting::kUnset:
      LogOnce(setting, std::string("[ProConfig] ") + setting +
                           " is not set: its online services stay off");
      return {};
    case ServerSetting::kMalformed:
      LogOnce(setting, std::string("[ProConfig] ") + setting +
                           " is no http or https base address: its online services stay off");
      return {};
  }
  return {};
}

}  // namespace LM::assist
