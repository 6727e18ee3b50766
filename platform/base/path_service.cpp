/*
 * Answers well-known paths by key. It looks first in a mutex-guarded override map, and otherwise
 * computes the path from /proc/self/exe, the loader's link map, environment variables or the
 * account database. Folder keys gain a trailing separator whether overridden or computed, while
 * file keys come back as they are. Program and module folders are also offered as wide strings.
 */
#include "platform/base/path_service.h"

#include "platform/base/utf_string_conversions.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace base {
namespace fs = std::filesystem;
namespace {

std::mutex g_override_mutex;

std::map<int, fs::path>& Overrides() {
  // The map is allocated and never freed, so lookups made during static destruction still find it.
  static auto* overrides = new std::map<int, fs::path>;
  return *overrides;
}

bool IsFolderKey(int key) { return key != FILE_EXE && key != FILE_MODULE; }

fs::path AsFolder(const fs::path& path) {
  if (path.empty()) return path;
  fs::path folder = path;
  // Appending an empty component adds the separator: "/opt/app" becomes "/opt/app/", and a path
  // already ending in "/" has no filename and stays as it is.
  if (folder.has_filename()) folder /= "";
  return folder;
}

// An absolute path from the environment, or empty: the XDG rules say a
// relative value is to be ignored.
fs::path AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

fs::path HomeFolder() {
  fs::path home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  // The account's home folder is used only when HOME is unset or relative, and a non-absolute
  // entry there is refused too.
  if (entry && entry->pw_dir && entry->pw_dir[0] == '/') return entry->pw_dir;
  return {};
}

fs::path ExecutableFile() {
  std::error_code ec;
  // On failure the empty path becomes false in Compute, because DIR_EXE takes its parent, which is
  // also empty.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// The address of this byte identifies the program or library this file is linked into.
const char kModuleAnchor = 0;

bool Compute(int key, fs::path* result) {
  std::error_code ec;
  fs::path path;
  switch (key) {
    case DIR_CURRENT:
      path = fs::current_path(ec);
      if (ec) return false;
      break;
    case DIR_EXE:
      path = ExecutableFile().parent_path();
      break;
    case FILE_EXE:
      path = ExecutableFile();
      break;
    case DIR_MODULE:
      path = GetModuleFile(&kModuleAnchor).parent_path();
      break;
    case FILE_MODULE:
      path = GetModuleFile(&kModuleAnchor);
      break;
    case DIR_TEMP:
      path = AbsoluteEnv("TMPDIR");
      if (path.empty()) path = "/tmp";
      break;
    case DIR_HOME:
      path = HomeFolder();
      break;
    case DIR_LOCAL_APP_DATA:
      path = AbsoluteEnv("XDG_DATA_HOME");
      if (path.empty()) {
        fs::path home = HomeFolder();
        if (!home.empty()) path = home / ".local/share";
      }
      break;
    default:
      return false;
  }
  // For example, with HOME unset and no account entry, DIR_HOME yields an empty path, and `result`
  // is left untouched.
  if (path.empty()) return false;
  *result = IsFolderKey(key) ? AsFolder(path) : path;
  return true;
}

}  // namespace

bool PathService::Get(int key, fs::path* result) {
  if (!result) return false;
  {
    std::lock_guard lock(g_override_mutex);
    auto it = Overrides().find(key);
    if (it != Overrides().end()) {
      *result = it->second;
      return true;
    }
  }
  return Compute(key, result);
}

bool PathService::Override(int key, const fs::path& path) {
  if (key <= PATH_START || key >= PATH_END || path.empty()) return false;
  std::lock_guard lock(g_override_mutex);
  Overrides()[key] = IsFolderKey(key) ? AsFolder(path) : path;
  return true;
}

void PathService::RemoveOverride(int key) {
  std::lock_guard lock(g_override_mutex);
  Overrides().erase(key);
}

std::wstring GetProgramFolder() {
  fs::path folder;
  if (!PathService::Get(DIR_EXE, &folder)) return {};
  return UTF8ToWide(folder.native());
}

fs::path GetModuleFile(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  // RTLD_DL_LINKMAP also returns the link map entry of the object that holds the address.
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
    return {};
  // The main program's link map carries no name.
  if (!map->l_name || !map->l_name[0]) return ExecutableFile();
  std::error_code ec;
  // A relative loader name is resolved against the working folder; if that fails the name is
  // returned as the loader gave it.
  fs::path file = fs::weakly_canonical(fs::absolute(map->l_name, ec), ec);
  return ec ? fs::path(map->l_name) : file;
}

std::wstring GetModuleFolder(const void* address) {
  fs::path file = GetModuleFile(address);
  if (file.empty()) return {};
  return UTF8ToWide(AsFolder(file.parent_path()).native());
}

}  // namespace base
