/*
 * Picks the crash folder by trying one beside the program and then one under the data home,
 * accepting a candidate only when Writable can make it and create a probe file there.
 */
#include "platform/crashtrap/dump_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace LM::crashtrap {
namespace fs = std::filesystem;
namespace {

// Makes the folder when needed and proves a file can be created in it: a
// permission check alone says yes to root on a read-only mount.
bool Writable(const fs::path& folder, fs::perms mode) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (!fs::create_directories(folder, ec) || ec) return false;
    // The mode is set only on a folder made here; an existing folder keeps its own.
    fs::permissions(folder, mode, ec);
  }
  // mkstemp replaces XXXXXX with a unique name and creates the file exclusively, so no existing
  // file is touched; the probe is unlinked at once.
  std::string probe = (folder / ".probe-XXXXXX").string();
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  unlink(name.data());
  return true;
}

}  // namespace

std::string ChooseDumpFolder(const std::string& programFolder, const std::string& dataHome,
                             const std::string& home) {
  if (!programFolder.empty()) {
    fs::path beside = fs::path(programFolder) / "dump";
    if (Writable(beside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec))
      return beside.string() + "/";
  }
  fs::path data;
  // Only absolute paths count: a relative dataHome falls back to home, and a relative home gives
  // no folder.
  if (!dataHome.empty() && dataHome[0] == '/') {
    data = dataHome;
  } else if (!home.empty() && home[0] == '/') {
    data = fs::path(home) / ".local/share";
  } else {
    return {};
  }
  fs::path own = data / "LumoImagebox" / "dump";
  if (Writable(own, fs::perms::owner_all)) return own.string() + "/";
  return {};
}

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  std::string folder = exe.parent_path().string();
  // A parent of "/" already ends with a slash; any other folder gets one added.
  return folder.back() == '/' ? folder : folder + "/";
}

}  // namespace LM::crashtrap
