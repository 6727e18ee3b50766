#include "platform/win/os/file_mapping.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/os/object_names.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

// Leaves room for the runtime folder's suffixes and the shm prefix within
// NAME_MAX.
constexpr size_t kMaxStem = 200;

DWORD MappingError(int error) {
  switch (error) {
    case EEXIST:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ErrorFromErrno(error);
  }
}

// POSIX shared memory is one namespace for the whole machine, while the
// lifetime locks live in the runtime folder. The folder's identity goes into
// the name so that two sessions (or two test sandboxes) of one user, each
// with its own runtime folder, never take each other's block for stale.
std::string SharedMemoryName(const std::string& folder, const std::string& stem) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : folder) {
    h ^= c;
    h *= 16777619u;
  }
  char session[16];
  std::snprintf(session, sizeof session, "%08x", h);
  return "/LumoImagebox-" + std::to_string(geteuid()) + "-" + session + "-" + stem;
}

// A section that another user planted under our name is never used.
bool IsOurs(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

CFileMapping::~CFileMapping() { Close(); }

DWORD CFileMapping::Create(std::wstring_view name, size_t size) {
  if (size == 0) return ERROR_INVALID_PARAMETER;
  return Join(name, JoinMode::kCreateOrOpen, MapAccess::kReadWrite, size);
}

DWORD CFileMapping::Open(std::wstring_view name, MapAccess access) {
  return Join(name, JoinMode::kOpenExisting, access, 0);
}

DWORD CFileMapping::Join(std::wstring_view name, JoinMode mode, MapAccess access,
                         size_t size) {
  Close();
  const std::string stem = ObjectStem("map", name, kMaxStem);
  if (stem.empty()) return ERROR_INVALID_NAME;
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return ERROR_ACCESS_DENIED;
  const std::string shm_name = SharedMemoryName(folder, stem);
  const int open_flags = (access == MapAccess::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;

  auto setup = [&](bool fresh) -> DWORD {
    int fd = -1;
    bool created = false;
    if (!fresh) {
      fd = shm_open(shm_name.c_str(), open_flags, 0600);
      if (fd < 0 && errno != ENOENT) return MappingError(errno);
    } else {
      // Nobody is alive: what is left under the name is a dead user's block.
      shm_unlink(shm_name.c_str());
    }
    if (fd < 0) {
      if (mode == JoinMode::kOpenExisting) return ERROR_FILE_NOT_FOUND;
      fd = shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return MappingError(errno);
      created = true;
    }
    if (!IsOurs(fd)) {
      close(fd);
      return ERROR_ACCESS_DENIED;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size &&
                                ftruncate(fd, static_cast<off_t>(size)) != 0)) {
      const DWORD rc = MappingError(errno);
      close(fd);
      if (created) shm_unlink(shm_name.c_str());
      return rc;
    }
    fd_ = fd;
    return created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
  };

  const DWORD rc = lifetime_.Join(folder + stem, mode, setup);
  if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return rc;
  }
  access_ = access;
  shm_name_ = shm_name;
  return mode == JoinMode::kOpenExisting ? ERROR_SUCCESS : rc;
}

size_t CFileMapping::size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<size_t>(st.st_size);
}

void* CFileMapping::MapView(size_t bytes, MapAccess access) {
  if (fd_ < 0) return nullptr;
  if (access == MapAccess::kReadWrite && access_ != MapAccess::kReadWrite) return nullptr;
  const size_t available = size();
  if (bytes == 0) bytes = available;
  if (bytes == 0 || bytes > available) return nullptr;
  const int prot = access == MapAccess::kReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
  void* address = mmap(nullptr, bytes, prot, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) return nullptr;
  views_.push_back({address, bytes});
  return address;
}

bool CFileMapping::UnmapView(void* view) {
  auto it = std::find_if(views_.begin(), views_.end(),
                         [view](const View& v) { return v.address == view; });
  if (it == views_.end()) return false;
  munmap(it->address, it->bytes);
  views_.erase(it);
  return true;
}

void CFileMapping::Close() {
  for (const View& v : views_) munmap(v.address, v.bytes);
  views_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  const std::string shm_name = shm_name_;
  lifetime_.Leave([&shm_name] { shm_unlink(shm_name.c_str()); });
  shm_name_.clear();
}

}  // namespace LM::win
