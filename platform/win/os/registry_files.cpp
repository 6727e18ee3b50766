/*
 * Locates the hive files from environment variables, and reads or rewrites them. Reads parse the
 * whole file and treat a missing file as an empty hive. ModifyHive first makes the folder, then
 * lets UpdateFileLocked hand the current bytes to the caller's change under a lock. The result is
 * serialised only when the change reports an edit.
 */
#include "platform/win/os/registry_files.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

// Only absolute paths from the environment are used. A relative XDG_CONFIG_HOME falls through to
// HOME, and with neither set the result is empty, which callers treat as having no hive.
std::string HiveFolder(RegHive hive) {
  if (hive == RegHive::kLocalMachine) {
    const char* dir = std::getenv("LUMO_MACHINE_CONFIG_DIR");
    return dir && dir[0] == '/' ? std::string(dir) : std::string("/etc/xdg/LumoImagebox");
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/LumoImagebox";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/LumoImagebox";
  return {};
}

mode_t HiveMode(RegHive hive) { return hive == RegHive::kLocalMachine ? 0644 : 0600; }

// The folder is made on the first write; the machine folder only where the
// process may (a user's write then fails with access denied).
LONG EnsureHiveFolder(RegHive hive, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    // Permission and read-only failures become ERROR_ACCESS_DENIED, matching what Windows returns.
    // Every other folder error becomes ERROR_PATH_NOT_FOUND.
    return ec == std::errc::permission_denied || ec == std::errc::read_only_file_system
               ? static_cast<LONG>(ERROR_ACCESS_DENIED)
               : static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  }
  // Sets the user folder to owner-only on every write; the result of chmod is not checked.
  if (hive == RegHive::kCurrentUser) chmod(folder.c_str(), 0700);
  return ERROR_SUCCESS;
}

}  // namespace

std::string HiveFilePath(RegHive hive) {
  const std::string folder = HiveFolder(hive);
  if (folder.empty()) return {};
  return folder + (hive == RegHive::kLocalMachine ? "/HKLM.reg" : "/HKCU.reg");
}

bool ReadHive(RegHive hive, CRegistryHive* contents) {
  *contents = CRegistryHive();
  const std::string path = HiveFilePath(hive);
  // With no known folder the hive is empty, not an error.
  if (path.empty()) return true;
  std::string bytes;
  const DWORD rc = ReadFileBytes(path, &bytes);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  *contents = CRegistryHive::Parse(bytes);
  return true;
}

bool HiveWritable(RegHive hive) {
  const std::string path = HiveFilePath(hive);
  if (path.empty()) return false;
  // The nearest existing folder decides whether the hive can be made.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // Walks up to the first folder that exists. Example: with only ~/.config present, ~/.config is
  // the folder tested for write and search permission.
  while (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    if (folder == folder.root_path()) break;
    folder = folder.parent_path();
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return false;
  // An existing file must be writable. Failing with ENOENT means the file would be created, which
  // the folder check above already allows.
  return access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

LONG ModifyHive(RegHive hive, const HiveChange& change) {
  const std::string path = HiveFilePath(hive);
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  const LONG folder_rc = EnsureHiveFolder(hive, path.substr(0, path.rfind('/')));
  if (folder_rc != static_cast<LONG>(ERROR_SUCCESS)) return folder_rc;
  LONG change_rc = ERROR_SUCCESS;
  const DWORD rc = UpdateFileLocked(
      path, HiveMode(hive),
      [&](const std::string* current, std::string* updated, bool* changed) -> DWORD {
        // `current` is null when the file does not exist yet, so the change starts from an empty
        // hive.
        CRegistryHive contents = current ? CRegistryHive::Parse(*current) : CRegistryHive();
        change_rc = change(contents, changed);
        // The change's own failure code becomes the callback's result, and ModifyHive returns it.
        if (change_rc != static_cast<LONG>(ERROR_SUCCESS)) return static_cast<DWORD>(change_rc);
        if (*changed) *updated = contents.Serialize();
        return ERROR_SUCCESS;
      });
  return static_cast<LONG>(rc);
}

}  // namespace LM::win
