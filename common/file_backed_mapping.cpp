/*
 * Create derives a file name and a lifetime-object name from the section name, then calls
 * CObjectLifetime::Join. Join's setup callback opens and sizes the file and reports whether this
 * caller created the section. fd_, size_ and file_path_ are kept only after a successful join.
 * MapView maps prefixes of that file and records each view. Close unmaps them all, closes the file
 * and leaves the lifetime with a callback that unlinks the file.
 */
#include "common/file_backed_mapping.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/object_names.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

constexpr size_t kMaxStem = 200;

// Requires a regular file owned by the effective user with no group or other bits set, so a file
// planted or widened by anyone else is refused.
bool IsOurPrivateFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

CFileBackedMapping::~CFileBackedMapping() { Close(); }

DWORD CFileBackedMapping::Create(std::wstring_view name, size_t size) {
  Close();
  if (size == 0) return win::ERROR_INVALID_PARAMETER;
  // The names the section had when it lived in the temporary folder: the
  // mapping "<name>_Share_Temp" over the file "<name>_Temp".
  const std::string mapping_stem =
      win::ObjectStem("filemap", std::wstring(name) + L"_Share_Temp", kMaxStem);
  const std::string file_stem = win::ObjectStem("file", std::wstring(name) + L"_Temp", kMaxStem);
  if (mapping_stem.empty() || file_stem.empty()) return win::ERROR_INVALID_NAME;
  const std::string folder = win::RuntimeFolder();
  if (folder.empty()) return win::ERROR_ACCESS_DENIED;
  const std::string file_path = folder + file_stem;

  auto setup = [&](bool fresh) -> DWORD {
    // O_NOFOLLOW refuses a symbolic link at the final name; the 0600 mode applies only when the
    // file is created.
    const int fd = open(file_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ENOENT ? win::ERROR_PATH_NOT_FOUND : win::ERROR_ACCESS_DENIED;
    if (!IsOurPrivateFile(fd)) {
      close(fd);
      return win::ERROR_ACCESS_DENIED;
    }
    // Nobody alive: whatever the file holds is a dead user's, so start over.
    struct stat st {};
    // A fresh section is emptied first, so old bytes go and the grown region reads as zeros. An
    // existing file is only grown, never shrunk. For example, size 8192 over a 4096-byte file
    // extends it, while size 1024 leaves it at 4096.
    const bool sized = (!fresh || ftruncate(fd, 0) == 0) && fstat(fd, &st) == 0 &&
                       (static_cast<size_t>(st.st_size) >= size ||
                        ftruncate(fd, static_cast<off_t>(size)) == 0);
    if (!sized) {
      close(fd);
      return win::ERROR_NOT_ENOUGH_MEMORY;
    }
    fd_ = fd;
    return fresh ? win::ERROR_SUCCESS : win::ERROR_ALREADY_EXISTS;
  };

  const DWORD rc = lifetime_.Join(folder + mapping_stem, win::JoinMode::kCreateOrOpen, setup);
  if (rc != win::ERROR_SUCCESS && rc != win::ERROR_ALREADY_EXISTS) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return rc;
  }
  struct stat st {};
  // size_ is the file's real size, which may exceed the requested size when another user made it
  // larger. MapView checks requests against this.
  size_ = fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  file_path_ = file_path;
  return rc;
}

void* CFileBackedMapping::MapView(size_t bytes) {
  if (fd_ < 0 || bytes == 0 || bytes > size_) return nullptr;
  // Every view starts at offset 0, and MAP_SHARED makes writes visible to every user of the file.
  void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) return nullptr;
  views_.push_back({address, bytes});
  return address;
}

void CFileBackedMapping::Close() {
  for (const View& v : views_) munmap(v.address, v.bytes);
  views_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
  const std::string file_path = file_path_;
  // Whether the file is removed is left to the lifetime object, which receives the unlink as a
  // callback.
  lifetime_.Leave([&file_path] { unlink(file_path.c_str()); });
  file_path_.clear();
}

}  // namespace LM
