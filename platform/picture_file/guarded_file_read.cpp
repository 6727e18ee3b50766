#include "platform/picture_file/guarded_file_read.h"

#include <algorithm>
#include <cstdio>

#include "platform/picture_header/header_bytes.h"

namespace LM {

GuardedFileRead::GuardedFileRead(const std::string& nativePath, FREE_IMAGE_FORMAT fif)
    : fif_(fif), file_(base::RegularFile::Open(nativePath)) {
  if (!file_.IsValid()) return;
  DescriptorHeaderBytes in(file_.fd(), file_.size());
  hidden_ = MetadataToHide(fif, in);
}

FIBITMAP* GuardedFileRead::Load(int flags) {
  if (!IsValid()) return nullptr;
  position_ = 0;
  return FreeImage_LoadFromHandle(fif_, &io_, this, flags);
}

FIMULTIBITMAP* GuardedFileRead::OpenPages(int flags) {
  if (!IsValid()) return nullptr;
  position_ = 0;
  return FreeImage_OpenMultiBitmapFromHandle(fif_, &io_, this, flags);
}

unsigned DLL_CALLCONV GuardedFileRead::Read(void* buffer, unsigned size, unsigned count,
                                           fi_handle handle) {
  auto* self = static_cast<GuardedFileRead*>(handle);
  const std::uint64_t end = self->file_.size();
  if (size == 0 || count == 0 || self->position_ >= end) return 0;
  // Whole items only, up to the end of the file as it was opened.
  const std::uint64_t items = std::min<std::uint64_t>(count, (end - self->position_) / size);
  const std::uint64_t bytes = items * size;
  if (items == 0 || !self->file_.ReadAt(self->position_, buffer, static_cast<std::size_t>(bytes))) return 0;
  auto* at = static_cast<std::uint8_t*>(buffer);
  for (const BytePatch& patch : self->hidden_) {
    if (patch.offset >= self->position_ && patch.offset - self->position_ < bytes) {
      at[patch.offset - self->position_] = patch.value;
    }
  }
  self->position_ += bytes;
  return static_cast<unsigned>(items);
}

unsigned DLL_CALLCONV GuardedFileRead::Write(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV GuardedFileRead::Seek(fi_handle handle, long offset, int origin) {
  auto* self = static_cast<GuardedFileRead*>(handle);
  const long long base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long long>(self->position_)
                         : origin == SEEK_END ? static_cast<long long>(self->file_.size())
                                              : -1;
  if (base < 0 || base + offset < 0) return -1;
  self->position_ = static_cast<std::uint64_t>(base + offset);
  return 0;
}

long DLL_CALLCONV GuardedFileRead::Tell(fi_handle handle) {
  return static_cast<long>(static_cast<GuardedFileRead*>(handle)->position_);
}

}  // namespace LM
