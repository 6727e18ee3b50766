#pragma once
// A named shared memory section with the Windows file-mapping contract: the
// creator learns it created the section (zero-filled), an opener learns it
// existed, and the section dies with its last user, so the next start gets a
// fresh one. Lives in POSIX shared memory under
// "/LumoImagebox-<uid>-<runtime folder hash>-map-<name>" (mode 0600) with its
// lifetime kept by lock files in the runtime folder.
//
// Shaped like CreateFileMapping / OpenFileMapping / MapViewOfFile, as one
// object that owns the section handle and every view mapped from it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/os/object_lifetime.h"
#include "platform/win/win_types.h"

namespace LM::win {

enum class MapAccess { kRead, kReadWrite };

class CFileMapping {
 public:
  CFileMapping() = default;
  ~CFileMapping();
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;

  // Creates the section with `size` zero bytes, or opens the live one of
  // that name (growing it to `size` when it is smaller). ERROR_SUCCESS when
  // created, ERROR_ALREADY_EXISTS when it was there; anything else is a
  // failure (ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER for size 0,
  // ERROR_ACCESS_DENIED when the name is held by an object that is not ours,
  // ERROR_TIMEOUT).
  DWORD Create(std::wstring_view name, size_t size);
  // Opens a live section only: ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND when
  // no user of that name is alive.
  DWORD Open(std::wstring_view name, MapAccess access);

  // Maps the first `bytes` of the section (0: all of it). Null when the
  // section is smaller than asked, the access exceeds the open access, or
  // mapping fails; a view is never made past the section's end.
  void* MapView(size_t bytes, MapAccess access);
  bool UnmapView(void* view);
  // Unmaps every view and leaves the section.
  void Close();

  bool is_open() const { return fd_ >= 0; }
  // The section's current size in bytes, 0 when closed.
  size_t size() const;

 private:
  struct View {
    void* address;
    size_t bytes;
  };

  DWORD Join(std::wstring_view name, JoinMode mode, MapAccess access, size_t size);

  int fd_ = -1;
  MapAccess access_ = MapAccess::kRead;
  std::string shm_name_;
  std::vector<View> views_;
  CObjectLifetime lifetime_;
};

}  // namespace LM::win
