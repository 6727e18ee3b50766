#pragma once
// A plain handle on one regular file.

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Seek origins; the values are those of the system's move methods.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Only regular files are opened (through a link too): FIFOs, devices and
// folders are refused before anything could block on them.
class CFileHandle {
 public:
  CFileHandle() = default;
  ~CFileHandle();
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;

  // An existing file, for reading.
  bool OpenRead(const std::wstring& path);
  // An existing file, for reading and writing.
  bool OpenReadWrite(const std::wstring& path);
  // A new empty file for reading and writing; an existing one is emptied.
  bool Create(const std::wstring& path);

  // False when closed or the buffer is null; at the end of the file the
  // result is true with 0 bytes read.
  bool Read(void* buffer, DWORD count, DWORD* bytes_read);
  // True only when every byte was written.
  bool Write(const void* buffer, DWORD count, DWORD* bytes_written);
  // True when closed now or already closed.
  bool Close();

  bool GetPosition(std::uint64_t& position) const;
  bool GetSize(std::uint64_t& size) const;
  bool Seek(std::int64_t distance, DWORD method, std::uint64_t* new_position);
  bool SeekToBegin();
  // The new position is the file's size.
  bool SeekToEnd(std::uint64_t* size);

  // Any pointer may be null. The creation time is the birth time where the
  // file system keeps one, else the last-write time; it cannot be set here,
  // so SetTimes leaves it alone.
  bool GetTimes(FILETIME* creation, FILETIME* last_access, FILETIME* last_write) const;
  bool SetTimes(const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

  // Moves to `size` from the start and ends the file there.
  bool SetSize(std::uint64_t size);
  // Ends the file at the current position.
  bool Truncate();

  bool IsOpen() const { return fd_ >= 0; }

 private:
  bool Open(const std::wstring& path, int flags);

  int fd_ = -1;
};

}  // namespace LM
