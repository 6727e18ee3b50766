/*
 * Reads, sets and removes process environment variables after rejecting names and values the
 * environment cannot hold, with wide values passing through UTF-8. Every access, lookups included,
 * takes one mutex, so calls made through these functions never overlap.
 */
#include "platform/base/environment.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/utf_string_conversions.h"

namespace base {
namespace {

std::mutex g_environment_mutex;

// Names that are empty or hold "=" or NUL are refused, since "=" would split the NAME=value entry
// and NUL would cut the name short.
bool ValidName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

bool GetEnvVar(std::string_view name, std::string* value) {
  if (!ValidName(name)) return false;
  std::lock_guard lock(g_environment_mutex);
  const char* found = std::getenv(std::string(name).c_str());
  if (!found) return false;
  if (value) *value = found;
  return true;
}

bool GetEnvVar(std::string_view name, std::wstring* value) {
  std::string narrow;
  if (!GetEnvVar(name, &narrow)) return false;
  if (value) *value = UTF8ToWide(narrow);
  return true;
}

// The null pointer makes the lookup report presence only; the cast is what selects the narrow
// overload.
bool HasEnvVar(std::string_view name) { return GetEnvVar(name, static_cast<std::string*>(nullptr)); }

bool SetEnvVar(std::string_view name, std::string_view value) {
  if (!ValidName(name) || value.find('\0') != std::string_view::npos) return false;
  std::lock_guard lock(g_environment_mutex);
  // The final 1 replaces any existing value.
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool SetEnvVar(std::string_view name, std::wstring_view value) {
  if (value.find(L'\0') != std::wstring_view::npos) return false;
  return SetEnvVar(name, std::string_view(WideToUTF8(value)));
}

bool UnsetEnvVar(std::string_view name) {
  if (!ValidName(name)) return false;
  std::lock_guard lock(g_environment_mutex);
  return ::unsetenv(std::string(name).c_str()) == 0;
}

}  // namespace base
