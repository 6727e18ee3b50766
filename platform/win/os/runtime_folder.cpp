#include "platform/win/os/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM::win {
namespace {

bool Refuse(std::string* trouble, const std::string& why) {
  if (trouble) *trouble = why;
  return false;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path, std::string* trouble) {
  if (path.empty()) return Refuse(trouble, "no folder named");
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(trouble, "cannot be created: " + std::string(std::strerror(errno)));
  // O_NOFOLLOW makes a symlink planted at the path fail here instead of
  // being followed; the checks then run on what was really opened.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return Refuse(trouble, "is a symbolic link");
    if (error == ENOTDIR) return Refuse(trouble, "is not a folder");
    return Refuse(trouble, "cannot be opened: " + std::string(std::strerror(error)));
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (ok && st.st_uid != geteuid()) {
    ok = Refuse(trouble, "belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  } else if (!ok) {
    Refuse(trouble, "is not a folder");
  } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    ok = Refuse(trouble, "cannot be made private: " + std::string(std::strerror(errno)));
  }
  close(fd);
  return ok;
}

std::string RuntimeFolder(std::string* trouble) {
  std::string folder;
  std::string why;
  bool usable = true;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    std::string session = xdg;
    while (session.size() > 1 && session.back() == '/') session.pop_back();
    folder = session + "/LumoImagebox";
    // The session folder is its user's alone. Root could make our folder
    // inside another user's (a session variable kept across sudo), where
    // that user would then meet root's locks and sockets: refused, as a
    // folder of another user is.
    struct stat st {};
    if (stat(session.c_str(), &st) == 0 && st.st_uid != geteuid()) {
      why = "lies in " + session + ", which belongs to another user (uid " +
            std::to_string(st.st_uid) + ")";
      usable = false;
    }
  } else {
    folder = "/tmp/LumoImagebox-" + std::to_string(geteuid());
  }
  if (!usable || !EnsurePrivateFolder(folder, trouble ? &why : nullptr)) {
    if (trouble) *trouble = "the runtime folder " + folder + " " + why;
    return {};
  }
  return folder + "/";
}

}  // namespace LM::win
