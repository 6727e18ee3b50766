#pragma once
// A thin object over a file descriptor: open with a compact mode word, read,
// write, seek, lock, flush, close, duplicate. Results are returned values;
// nothing throws.
//
// Mode word of Open:
//   0x0003 access: 0 read, 1 write, 2 read and write, 3 none (opened for
//          reading, so the file can still be locked and measured);
//   0x0070 sharing: 0x20, 0x30 and 0x40 take a shared whole-file lock, any
//          other value an exclusive one. Only other CFile objects (and other
//          programs that lock) honour it, and "others may write but not read"
//          (0x30) cannot refuse readers: it is a shared lock like the rest;
//   0x0080 ignored: descriptors are never inherited by child processes;
//   0x1000 create: alone, the file is created or truncated; with 0x2000 it is
//          opened, or created when missing. Without 0x1000 it must exist;
//   0x8000 ignored (binary);
//   0x10000 no caching (a hint that the data will not be read again);
//   0x20000 write through (each write reaches the device before it returns);
//   0x40000 random access hint; 0x80000 sequential scan hint.
// Only regular files open: a FIFO, device or folder is refused at once.

#include <cstdint>
#include <memory>
#include <string>

namespace LM {

class CFile {
 public:
  static constexpr std::uint32_t kModeRead = 0x0;
  static constexpr std::uint32_t kModeWrite = 0x1;
  static constexpr std::uint32_t kModeReadWrite = 0x2;
  static constexpr std::uint32_t kModeNoAccess = 0x3;
  static constexpr std::uint32_t kShareRead = 0x20;
  static constexpr std::uint32_t kShareWrite = 0x30;
  static constexpr std::uint32_t kShareReadWrite = 0x40;
  static constexpr std::uint32_t kNoInherit = 0x80;
  static constexpr std::uint32_t kCreate = 0x1000;
  static constexpr std::uint32_t kNoTruncate = 0x2000;
  static constexpr std::uint32_t kBinary = 0x8000;
  static constexpr std::uint32_t kNoBuffering = 0x10000;
  static constexpr std::uint32_t kWriteThrough = 0x20000;
  static constexpr std::uint32_t kRandomAccess = 0x40000;
  static constexpr std::uint32_t kSequentialScan = 0x80000;

  // Position and length results of a failed call.
  static constexpr std::uint64_t kInvalidPosition = ~std::uint64_t{0};

  CFile();
  // Adopts the caller's descriptor: it stays open when this object goes.
  explicit CFile(int fd);
  CFile(const wchar_t* path, std::uint32_t mode);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual std::uint64_t GetPosition();
  // Closes a descriptor this object opened before opening the new one (an
  // adopted descriptor is only forgotten). False leaves the object empty.
  virtual bool Open(const wchar_t* path, std::uint32_t mode);
  // A new object on a duplicate of the descriptor with the same
  // close-on-destroy setting; null when there is none or duplication failed.
  virtual std::unique_ptr<CFile> Duplicate();
  // method: 0 from the start, 1 from the current position, 2 from the end.
  virtual std::uint64_t Seek(std::int64_t distance, std::uint32_t method);
  // Cuts or extends the file; the position moves to the new end.
  virtual bool SetLength(std::uint64_t length);
  virtual std::uint64_t GetLength();
  // Bytes read; 0 at the end, on an error and for a count of 0.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count);
  // True once every byte is written; a count of 0 is false.
  virtual bool Write(const void* buffer, std::uint32_t count);
  // Non-blocking byte-range locks held by this open file (its duplicates
  // share them). An empty range is refused.
  virtual bool LockRange(std::uint64_t offset, std::uint64_t count);
  virtual bool UnlockRange(std::uint64_t offset, std::uint64_t count);
  // Closes and forgets the descriptor; the close-on-destroy flag stays.
  virtual void Abort();
  virtual void Flush();
  virtual void Close();
  virtual ~CFile();
  virtual std::uint32_t DirectBuffer(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);

  // Moves a file; an existing target is never replaced.
  static bool Rename(const wchar_t* old_path, const wchar_t* new_path);
  // Deletes a file (never a folder).
  static bool Remove(const wchar_t* path);

  int handle() const { return fd_; }
  bool close_on_destroy() const { return close_on_destroy_ != 0; }
  const std::wstring& name() const { return name_; }

 private:
  int fd_ = -1;
  std::int32_t close_on_destroy_ = 0;
  std::wstring name_;
};

}  // namespace LM
