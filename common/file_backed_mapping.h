#pragma once
// The fallback home of a named shared section when POSIX shared memory is
// refused: a file in the per-user runtime folder, mapped shared. It keeps the
// contract of a named section: the creator learns it created the section
// (zero-filled), an opener learns it existed, and the section dies with its
// last user, so a dead program's bytes never greet the next start. The file
// is never put in a shared temporary folder, where another user could plant
// or read it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/os/object_lifetime.h"
#include "platform/win/win_types.h"

namespace LM {

class CFileBackedMapping {
 public:
  CFileBackedMapping() = default;
  ~CFileBackedMapping();
  CFileBackedMapping(const CFileBackedMapping&) = delete;
  CFileBackedMapping& operator=(const CFileBackedMapping&) = delete;

  // ERROR_SUCCESS when this call created the section, ERROR_ALREADY_EXISTS
  // when a live user had it (grown to `size` when smaller); anything else is
  // a failure (ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER for size 0,
  // ERROR_ACCESS_DENIED for a file that is not ours, ERROR_TIMEOUT).
  DWORD Create(std::wstring_view name, size_t size);
  // Maps the first `bytes` read-write; null when closed or past the end.
  void* MapView(size_t bytes);
  // Unmaps every view and leaves the section.
  void Close();

  bool is_open() const { return fd_ >= 0; }

 private:
  struct View {
    void* address;
    size_t bytes;
  };

  int fd_ = -1;
  size_t size_ = 0;
  std::string file_path_;
  std::vector<View> views_;
  win::CObjectLifetime lifetime_;
};

}  // namespace LM
