#include "platform/win/os/runtime_folder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM::win {

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // O_NOFOLLOW makes a symlink planted at the path fail here instead of
  // being followed; the checks then run on what was really opened.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

std::string RuntimeFolder() {
  std::string folder;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    folder = xdg;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/LumoImagebox";
  } else {
    folder = "/tmp/LumoImagebox-" + std::to_string(geteuid());
  }
  if (!EnsurePrivateFolder(folder)) return {};
  return folder + "/";
}

}  // namespace LM::win
