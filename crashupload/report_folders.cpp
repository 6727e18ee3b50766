/*
 * Builds the report folders: "dump/" beside the running program, found through /proc/self/exe,
 * then the per-user data folder; either is left out when its source cannot be read.
 */
#include "crashupload/report_folders.h"

#include <unistd.h>

#include <cstdlib>

namespace internal {

std::vector<std::string> CrashReportFolders() {
  std::vector<std::string> folders;
  char path[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size > 0) {
    const std::string exe(path, static_cast<size_t>(size));
    folders.push_back(exe.substr(0, exe.rfind('/') + 1) + "dump/");
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  // Only absolute paths count; a relative XDG_DATA_HOME falls back to HOME.
  if (data && data[0] == '/') {
    base = data;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  }
  if (!base.empty()) folders.push_back(base + "/LumoImagebox/dump/");
  return folders;
}

}  // namespace internal
