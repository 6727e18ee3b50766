#pragma once
// The address of one online service: a configured server base plus the
// service's path. A server that is not set (or not a valid base) switches
// its services off; that is logged once per setting, not on every use.

#include <string>

#include "common/service_servers.h"

namespace LM::assist {

// `setting` names the [ProConfig] key `server` was read from. Empty when the
// server is not set.
std::string ServiceUrl(const char* setting, const ServerBase& server, const char* path);

// Logs `text` once per process for `key`; later calls with the same key are
// silent.
void LogOnce(const std::string& key, const std::string& text);

}  // namespace LM::assist
