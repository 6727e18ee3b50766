/*
 * Serves FreeImage's IO callbacks from a file descriptor or a memory buffer, with this object
 * passed as the handle. Load and OpenPages reset the shared position to zero. Read copies what
 * lies before the smaller of size and limit, then overwrites every hidden byte that falls in the
 * copied range. Seek and Tell move that position, and Write always reports nothing written.
 */
#include "platform/picture_file/guarded_reads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/picture_header/header_bytes.h"

namespace LM {

GuardedReads::GuardedReads(int fd, std::uint64_t size, std::uint64_t limit)
    : fd_(fd), size_(size), limit_(limit) {}

GuardedReads::GuardedReads(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0), limit_(size_) {}

FIBITMAP* GuardedReads::Load(FREE_IMAGE_FORMAT fif, int flags) {
  position_ = 0;
  return FreeImage_LoadFromHandle(fif, &io_, this, flags);
}

FIMULTIBITMAP* GuardedReads::OpenPages(FREE_IMAGE_FORMAT fif, int flags) {
  position_ = 0;
  return FreeImage_OpenMultiBitmapFromHandle(fif, &io_, this, flags);
}

unsigned DLL_CALLCONV GuardedReads::Read(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  auto* self = static_cast<GuardedReads*>(handle);
  if (size == 0 || count == 0) return 0;
  // With size 100, position 90 and a request of 5 items of 4 bytes, 10 bytes are read, 2 items are
  // returned, and the position moves 10.
  const std::uint64_t end = std::min(self->size_, self->limit_);
  const std::uint64_t available = self->position_ < end ? end - self->position_ : 0;
  const auto want = static_cast<std::size_t>(std::min(std::uint64_t{size} * count, available));
  std::uint64_t got = 0;
  if (self->data_) {
    if (want > 0) std::memcpy(buffer, self->data_ + self->position_, want);
    got = want;
  } else {
    got = ReadAtOffset(self->fd_, buffer, want, self->position_);
  }
  auto* at = static_cast<std::uint8_t*>(buffer);
  for (const BytePatch& patch : self->hidden_) {
    // A patch is applied only when its offset lies within [position, position + got).
    if (patch.offset >= self->position_ && patch.offset - self->position_ < got) {
      at[patch.offset - self->position_] = patch.value;
    }
  }
  self->position_ += got;
  // Bytes of a trailing partial item still advance the position, though that item is not counted.
  return static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV GuardedReads::Write(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV GuardedReads::Seek(fi_handle handle, long offset, int origin) {
  auto* self = static_cast<GuardedReads*>(handle);
  // An unknown origin fails. Seeking past the end succeeds, and later reads return nothing.
  const long long base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long long>(self->position_)
                         : origin == SEEK_END ? static_cast<long long>(self->size_)
                                              : -1;
  if (base < 0 || base + offset < 0) return -1;
  self->position_ = static_cast<std::uint64_t>(base + offset);
  return 0;
}

long DLL_CALLCONV GuardedReads::Tell(fi_handle handle) {
  return static_cast<long>(static_cast<GuardedReads*>(handle)->position_);
}

}  // namespace LM
