#pragma once
// Pictures and other user files are opened only when they are regular files.
// A FIFO swapped in for a listed file would block the reading thread for good,
// a device may never end, and a socket cannot be opened at all; each is
// refused with a reason before a single byte is read. The check is made on
// the opened descriptor (fstat), so no swap between a check and the open gets
// through.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace base {

enum class FileOpenError {
  kNone = 0,
  kNotRegular,  // a folder, FIFO, device or socket
  kUnreadable,  // missing, no permission, or an I/O error
};

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens a file by its bytes on disk, read-only and close-on-exec, without
  // waiting on a writer; symbolic links are followed. Check error() or
  // IsValid() afterwards.
  static RegularFile Open(const std::string& nativePath);

  bool IsValid() const { return fd_ >= 0; }
  FileOpenError error() const { return error_; }
  // The descriptor, blocking reads restored; -1 when the open failed.
  int fd() const { return fd_; }
  // Size at the time of the open.
  std::uint64_t size() const { return size_; }

  // Reads exactly count bytes at offset without moving the descriptor's own
  // offset; false on a short read or an error.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const;
  // The whole file; false when it is larger than maxBytes or a read fails.
  bool ReadAll(std::vector<std::uint8_t>* out, std::uint64_t maxBytes) const;

  // Hands the descriptor to the caller, who closes it; -1 once a stream was
  // made on it (the stream owns it then).
  int ReleaseFd();

  // A buffered stream on the descriptor, made on first use and owned by this
  // object; positioned at the start of the file on every call.
  std::FILE* Stream();

 private:
  void Close();

  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  std::uint64_t size_ = 0;
  FileOpenError error_ = FileOpenError::kUnreadable;
};

}  // namespace base
