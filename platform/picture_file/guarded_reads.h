#pragma once
// FreeImage's reads of a picture's bytes with the metadata the guard hides
// (metadata_guard.h) changed as they are read: a file's bytes read by
// position where FreeImage asks (the descriptor's own offset left alone,
// never past a limit), or bytes already in memory. Nothing is held but what
// FreeImage keeps, so a file whose only trouble is such metadata is read
// like any other, at any size. The one road for the viewer's decoder, its
// guarded file reads (guarded_file_read.h) and the decode helper.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/picture_file/metadata_guard.h"

namespace LM {

class GuardedReads {
 public:
  // The file behind `fd`, of `size` bytes when it was opened; nothing at or
  // past `limit` is read.
  GuardedReads(int fd, std::uint64_t size, std::uint64_t limit);
  // `size` bytes at `data`, which must outlive the reads.
  GuardedReads(const void* data, std::size_t size);
  // FreeImage keeps the handle (this object) while a multi-page bitmap is open.
  GuardedReads(const GuardedReads&) = delete;
  GuardedReads& operator=(const GuardedReads&) = delete;

  // The bytes changed as they are read (offsets into the whole file).
  void Hide(std::vector<BytePatch> hidden) { hidden_ = std::move(hidden); }
  bool HidesMetadata() const { return !hidden_.empty(); }

  // FreeImage's reads, from the start of the bytes.
  FIBITMAP* Load(FREE_IMAGE_FORMAT fif, int flags);
  FIMULTIBITMAP* OpenPages(FREE_IMAGE_FORMAT fif, int flags);

 private:
  // As fread: whole items counted, the position moved by every byte read.
  static unsigned DLL_CALLCONV Read(void* buffer, unsigned size, unsigned count, fi_handle handle);
  static unsigned DLL_CALLCONV Write(void* buffer, unsigned size, unsigned count, fi_handle handle);
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV Tell(fi_handle handle);

  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t position_ = 0;
  std::vector<BytePatch> hidden_;
  FreeImageIO io_{&Read, &Write, &Seek, &Tell};
};

}  // namespace LM
