#pragma once
// A turn shown in the view and not yet in its file. The decoder hands it
// over when the view commits the turn (as the viewer leaves the picture);
// from then on it stands alone: it holds everything the write needs and
// nothing of the decoder, so the picture may go while the write runs.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace LM {

// Tells the file a picture was opened from from anything put in its place
// since: another file renamed over it, or the same one rewritten.
struct FileIdentity {
  bool valid = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;

  static FileIdentity Of(const struct stat& info) {
    FileIdentity identity;
    identity.valid = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
  }
  static FileIdentity OfDescriptor(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 ? Of(info) : FileIdentity{};
  }
  // The file a UTF-8 path names now (links followed).
  static FileIdentity OfPath(const std::string& native) {
    struct stat info {};
    return ::stat(native.c_str(), &info) == 0 ? Of(info) : FileIdentity{};
  }
};

// The file as the picture's writes know it: taken when the picture was
// opened, taken anew after each write of ours. Shared by the decoder and
// the commits it handed over, which may run on another thread.
class FileLedger {
 public:
  explicit FileLedger(FileIdentity identity) : identity_(identity) {}
  FileIdentity Get() const {
    std::lock_guard hold(lock_);
    return identity_;
  }
  void Set(const FileIdentity& identity) {
    std::lock_guard hold(lock_);
    identity_ = identity;
  }

 private:
  mutable std::mutex lock_;
  FileIdentity identity_;
};

struct PendingTurn {
  std::wstring path;
  int quarterTurns = 0;  // net clockwise turn since the load or the last commit, 0 to 3
  std::shared_ptr<FileLedger> ledger;
  // Pixels the decoder itself writes (the fallback decoder, for formats only
  // it reads): fills the replacement file open at `fd`, checking every write
  // (win::WriteAllToFile); empty when the turn is made from the file's own
  // bytes.
  std::function<bool(int fd)> ownWriter;
  std::string ownFormat;  // what ownWriter writes, for the log

  bool Empty() const { return quarterTurns % 4 == 0 || path.empty(); }
};

}  // namespace LM
