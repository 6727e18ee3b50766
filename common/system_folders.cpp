/*
 * Works out the user's folders from environment variables, the password database and the XDG
 * user-dirs file, and turns the native byte paths into wide folder paths ending in a separator.
 * The temporary folder can be overridden for the whole process. That override is state shared
 * across threads behind a mutex, and it is set only after a test file could be made in the
 * candidate folder. The file also creates private folders and uniquely named temporary files.
 */
#include "common/system_folders.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/native_path.h"
#include "common/path_text.h"

namespace LM {
namespace {

// Guards g_temp_override, which GetTempFolder reads and SetTempFolder writes, possibly from
// different threads.
std::mutex g_temp_mutex;
// Empty means no override; once set it ends with a separator, because SetTempFolder adds one.
std::wstring g_temp_override;

std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && !IsPathSeparator(folder.back())) folder += PathSeparatorChar();
  return folder;
}

// An environment value naming an absolute folder, else empty.
std::string AbsoluteEnv(const char* name) {
  // Unset, empty or relative values all give empty, so callers fall back to their defaults.
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeNative() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  // The buffer holds the strings of the password entry; if it is too small, getpwuid_r fails and
  // the home stays empty.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::string();
}

std::string XdgOrHome(const char* variable, const char* below_home) {
  std::string value = AbsoluteEnv(variable);
  if (!value.empty()) return value;
  const std::string home = HomeNative();
  // With XDG_DATA_HOME unset and HOME=/home/u, a call for ".local/share" gives
  // "/home/u/.local/share".
  return home.empty() ? home : home + "/" + below_home;
}

// One entry of the XDG user-dirs file: KEY="$HOME/Name" or KEY="/abs/path".
std::string UserDir(const char* key, const char* fallback) {
  const std::string home = HomeNative();
  // Without a home, even the fallback under home cannot be formed, so the result is empty.
  if (home.empty()) return home;
  std::ifstream file(XdgOrHome("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  const std::string wanted = std::string(key) + "=";
  std::string line;
  while (std::getline(file, line)) {
    const size_t start = line.find_first_not_of(" \t");
    // Leading blanks are skipped and the key must be followed directly by '='; other keys and
    // comment lines are passed over.
    if (start == std::string::npos || line.compare(start, wanted.size(), wanted) != 0) continue;
    std::string value = line.substr(start + wanted.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
      value.pop_back();
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only a leading "$HOME" is expanded, for example "$HOME/Desk" becomes "/home/u/Desk".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // "$HOME/" alone means the feature is switched off; fall back then.
    if (value.size() > 1 && value[0] == '/' && value != home && value != home + "/") return value;
    // Only the first line with the key counts; an unusable value stops the search and the fallback
    // below is used.
    break;
  }
  return home + "/" + fallback;
}

std::wstring ToFolder(const std::string& native) {
  // An unknown folder stays empty instead of being converted.
  return native.empty() ? std::wstring() : WithSeparator(FromNativePath(native));
}

std::wstring SystemTempFolder() {
  std::string folder = AbsoluteEnv("TMPDIR");
  return ToFolder(folder.empty() ? std::string("/tmp") : folder);
}

}  // namespace

std::wstring GetKnownFolder(KnownFolder which) {
  switch (which) {
    case KnownFolder::kHome:
      return ToFolder(HomeNative());
    case KnownFolder::kLocalAppData:
      return ToFolder(XdgOrHome("XDG_DATA_HOME", ".local/share"));
    case KnownFolder::kConfig:
      return ToFolder(XdgOrHome("XDG_CONFIG_HOME", ".config"));
    case KnownFolder::kDesktop:
      return ToFolder(UserDir("XDG_DESKTOP_DIR", "Desktop"));
    case KnownFolder::kPictures:
      return ToFolder(UserDir("XDG_PICTURES_DIR", "Pictures"));
    case KnownFolder::kTemp:
      return GetTempFolder();
  }
  // Reached only for a value outside the enumeration.
  return std::wstring();
}

bool GetLocalAppDataShortPath(std::wstring& out) {
  out = GetKnownFolder(KnownFolder::kLocalAppData);
  return true;
}

bool GetUserDataFolder(const std::wstring& name, std::wstring& out) {
  std::wstring base;
  GetLocalAppDataShortPath(base);
  out.clear();
  // Without a home there is no such folder; never fall back to a path
  // relative to wherever the process stands.
  if (base.empty()) return true;
  // Example: base "/home/u/.local/share/" and name "App" give "/home/u/.local/share/App/".
  out = WithSeparator(base + name);
  // ~/.local/share itself may not exist yet on a fresh account.
  CreatePrivateFolders(out);
  return true;
}

void CreatePrivateFolders(const std::wstring& folder) {
  std::string native = ToNativePath(folder);
  // The added slash makes the loop also create the last component, since each mkdir takes the
  // prefix before a slash.
  if (native.empty() || native.back() != '/') native += '/';
  // Starting at index 1 skips the root; "/a/b/" makes "/a" and then "/a/b". Failures such as
  // "already exists" are ignored, and mode 0700 applies only to folders made here.
  for (size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    mkdir(native.substr(0, slash).c_str(), 0700);
  }
}

bool GetTempFolder(std::wstring& out) {
  {
    std::lock_guard<std::mutex> lock(g_temp_mutex);
    // The lock is released before the system folder is worked out, so the environment is read
    // outside it.
    if (!g_temp_override.empty()) {
      out = g_temp_override;
      return true;
    }
  }
  out = SystemTempFolder();
  return true;
}

std::wstring GetTempFolder() {
  std::wstring folder;
  GetTempFolder(folder);
  return folder;
}

bool SetTempFolder(const std::wstring& path) {
  if (path.empty()) {
    std::lock_guard<std::mutex> lock(g_temp_mutex);
    g_temp_override.clear();
    return true;
  }
  std::wstring probe;
  // The probe file shows that a file can be created in the folder; it is removed at once, and a
  // failed removal is ignored.
  if (!GetTempFileName(path, L"~QV", probe)) return false;
  unlink(ToNativePath(probe).c_str());
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  g_temp_override = WithSeparator(path);
  return true;
}

bool GetTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& out) {
  if (folder.empty()) return false;
  // A separator would move the file out of `folder`, and a zero would end the native string early.
  for (wchar_t ch : prefix) {
    if (IsPathSeparator(ch) || ch == 0) return false;
  }
  static constexpr char kSuffix[] = ".tmp";
  // mkstemps replaces the six X in place and leaves the 4-character suffix alone (sizeof counts
  // the terminator, hence - 1); "/tmp/~QV" becomes, for example, "/tmp/~QVk3PzQa.tmp".
  std::string pattern = ToNativePath(WithSeparator(folder) + prefix) + "XXXXXX" + kSuffix;
  const int fd = mkstemps(pattern.data(), sizeof(kSuffix) - 1);
  if (fd < 0) return false;
  // Only the name is returned; the empty file stays on disk for the caller.
  close(fd);
  out = FromNativePath(pattern);
  return true;
}

}  // namespace LM
