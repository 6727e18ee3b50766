/*
 * Creates the temporary file with mkstemp in the target's own folder, so the closing rename never
 * crosses file systems, sets its mode, and lets write fill it by path before it is synced and
 * renamed.
 */
#include "render/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM {

bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write) {
  if (target.empty() || !write) return false;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return false;

  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  std::string temp = folder + "/.lumo-save-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  if (exists) {
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    // umask can only be read by setting it, so it is restored at once; a new target gets 0666 less
    // the mask instead of mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ::close(fd);

  bool ok = false;
  try {
    ok = write(temp);
  } catch (...) {
    ok = false;
  }
  if (ok) {
    const int sync = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = sync >= 0 && ::fsync(sync) == 0;
    if (sync >= 0) ::close(sync);
  }
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace LM
