#pragma once
// A folder whose disk runs out of room on demand, for the writers of users'
// files. Where this process may mount one (root), the folder is a small tmpfs
// that Fill() packs with ballast until `room` bytes are left, so writes fail
// with ENOSPC as on a full disk. Elsewhere the folder is an ordinary one and
// Fill() lowers the process's file-size limit to `room` bytes (SIGXFSZ
// ignored), so a write past it comes back short (EFBIG) from the kernel: the
// same short write, whatever layer made it. LUMO_TEST_NO_MOUNT=1 takes the
// second way where the first would work.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_env.h"

namespace lumo::test {

class SmallDisk {
 public:
  enum class Kind { kTmpfs, kFileSizeLimit };

  explicit SmallDisk(std::uint64_t bytes = 8 << 20) {
    path_ = temp_.path() / "disk";
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    const char* no_mount = std::getenv("LUMO_TEST_NO_MOUNT");
    if ((no_mount == nullptr || std::string(no_mount) != "1") &&
        ::mount("lumo-small-disk", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) == 0) {
      kind_ = Kind::kTmpfs;
    }
  }
  ~SmallDisk() {
    Release();
    if (kind_ == Kind::kTmpfs) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& path() const { return path_; }
  Kind kind() const { return kind_; }
  // Where a failed write must say the disk is full (ENOSPC).
  bool ReportsFullDisk() const { return kind_ == Kind::kTmpfs; }
  const char* Describe() const {
    return kind_ == Kind::kTmpfs ? "a full tmpfs" : "a file-size limit (no mount allowed here)";
  }

  // From now on at most about `room` more bytes can be written (tmpfs: in
  // all; file-size limit: into any one file).
  void Fill(std::uint64_t room) {
    Release();
    if (kind_ == Kind::kFileSizeLimit) {
      ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
      saved_xfsz_ = ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = saved_limit_;
      limit.rlim_cur = room;
      limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      return;
    }
    struct statvfs disk {};
    if (::statvfs(path_.c_str(), &disk) != 0) return;
    const std::uint64_t free = std::uint64_t{disk.f_bavail} * disk.f_frsize;
    if (free <= room) return;
    std::ofstream ballast(Ballast(), std::ios::binary);
    const std::string block(64 << 10, 'b');
    for (std::uint64_t left = free - room; left > 0;) {
      const std::uint64_t n = left < block.size() ? left : block.size();
      ballast.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }

  // Room again: the ballast goes, the limit is restored.
  void Release() {
    if (limited_) {
      ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
      ::signal(SIGXFSZ, saved_xfsz_);
      limited_ = false;
    }
    std::error_code ignored;
    std::filesystem::remove(Ballast(), ignored);
  }

  // The ballast's name, which a check of leftovers skips.
  static const char* BallastName() { return ".ballast"; }

 private:
  std::filesystem::path Ballast() const { return path_ / BallastName(); }

  ScopedTempDir temp_;
  std::filesystem::path path_;
  Kind kind_ = Kind::kFileSizeLimit;
  bool limited_ = false;
  rlimit saved_limit_{};
  sighandler_t saved_xfsz_ = SIG_DFL;
};

}  // namespace lumo::test
