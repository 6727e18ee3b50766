#include "platform/win/os/drive_identify.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM::win {

int ReadDriveIdentify(const std::string& device_path, std::uint16_t words[kIdentifyWords]) {
  std::memset(words, 0, kIdentifyWords * sizeof(std::uint16_t));
  // Non-blocking, so a removable drive without a medium does not hold the open.
  const int fd = ::open(device_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int error = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISBLK(info.st_mode)) {
    error = ENOTBLK;
  } else {
    // The request fills the 512-byte identify block that hd_driveid maps.
    std::uint16_t reply[kIdentifyWords] = {};
    static_assert(sizeof reply == sizeof(struct hd_driveid));
    if (::ioctl(fd, HDIO_GET_IDENTITY, reply) != 0) {
      error = errno;
    } else {
      std::memcpy(words, reply, sizeof reply);
    }
  }
  ::close(fd);
  return error;
}

}  // namespace LM::win
