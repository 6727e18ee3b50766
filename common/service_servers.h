#pragma once
// The servers the updater and the crash uploader talk to, from Config.ini
// [ProConfig]: UpdateServer and CrashServer, each a base address
// "scheme://host[:port]" with scheme http or https. Empty (the default) or
// malformed means no server: nothing is asked or sent.

#include <string>

namespace LM {

enum class ServerSetting { kSet, kUnset, kMalformed };

struct ServerBase {
  std::wstring base;  // without a trailing "/"; empty unless kSet
  ServerSetting setting = ServerSetting::kUnset;
};

// The configured bases; the callers log why they send nothing.
ServerBase UpdateServer();
ServerBase CrashServer();

// "http://" or "https://", a host of letters, digits, '.', '-' (or a
// bracketed IPv6 address) and an optional port of 1 to 65535; no path,
// query, user part or blanks. A single trailing "/" is accepted.
bool IsServerBase(const std::wstring& base);

// The online services' servers, read the same way: ApiServer takes the
// usage statistics and the feedback, PluginServer the plug-in and skin rule
// file.
ServerBase ApiServer();
ServerBase PluginServer();

// [ProConfig] UsageStatistics: on unless the value is 0 (missing counts as 1).
bool UsageStatisticsEnabled();

}  // namespace LM
