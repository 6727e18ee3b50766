#pragma once
// A named shared memory section that several programs of the suite map at
// once (the settings store's 54-byte block), and the views mapped from it.
//
// The section lives in POSIX shared memory; when that is refused it lives in
// a file in the per-user runtime folder instead (see file_backed_mapping.h).
// Either way the opener learns whether the section existed, reliably even
// when two programs start together, and the section dies with its last
// user, so the next start finds none and creates it afresh.

#include <cstddef>
#include <string>

#include "common/file_backed_mapping.h"
#include "platform/win/os/file_mapping.h"

namespace LM {

class CSharedMemory {
 public:
  static constexpr size_t kDefaultSize = 54;

  CSharedMemory() = default;
  ~CSharedMemory();
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;

  // Opens the live section of that name, or creates it zero-filled; falls
  // back on the file-backed section when shared memory is refused. False
  // when neither could be had. Existed() tells which happened.
  bool Open(const std::wstring& name, size_t size = kDefaultSize);
  // The fallback alone, for a caller (or a test) that wants no shared memory.
  bool OpenFileBacked(const std::wstring& name, size_t size = kDefaultSize);

  // Maps the whole section read-write and keeps the view with the others;
  // null when nothing is open. Views live until Close.
  void* MapView();

  // True when Open found the section alive, false when it created it (or
  // failed); true before any Open, as the handle-less object always said.
  bool Existed() const { return existed_; }
  bool IsOpen() const { return section_.is_open() || fallback_.is_open(); }
  bool IsFileBacked() const { return fallback_.is_open(); }
  size_t size() const { return IsOpen() ? size_ : 0; }

  // Unmaps every view and leaves the section; also the destructor.
  void Close();

 private:
  win::CFileMapping section_;
  CFileBackedMapping fallback_;
  size_t size_ = 0;
  bool existed_ = true;
};

}  // namespace LM
