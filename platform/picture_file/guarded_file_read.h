#pragma once
// A picture file handed to FreeImage through a handle, with the metadata the
// guard hides (metadata_guard.h) hidden as FreeImage reads it: the roads that
// would give FreeImage the file itself (a turn written back, a folder
// preview, the picture's properties) read it this way, so a file whose only
// trouble is such metadata is read like any other, and nothing but what
// FreeImage keeps is held in memory.

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/regular_file.h"
#include "platform/picture_file/metadata_guard.h"

namespace LM {

class GuardedFileRead {
 public:
  // Opens the file and walks its metadata as a `fif` file; check IsValid().
  GuardedFileRead(const std::string& nativePath, FREE_IMAGE_FORMAT fif);
  GuardedFileRead(const GuardedFileRead&) = delete;
  GuardedFileRead& operator=(const GuardedFileRead&) = delete;

  bool IsValid() const { return file_.IsValid(); }
  base::RegularFile& file() { return file_; }
  // Whether any of the file's bytes are hidden from FreeImage.
  bool HidesMetadata() const { return !hidden_.empty(); }

  // FreeImage's reads, from the start of the file. The multi-page bitmap
  // reads through this object until it is closed.
  FIBITMAP* Load(int flags);
  FIMULTIBITMAP* OpenPages(int flags);

 private:
  static unsigned DLL_CALLCONV Read(void* buffer, unsigned size, unsigned count, fi_handle handle);
  static unsigned DLL_CALLCONV Write(void* buffer, unsigned size, unsigned count, fi_handle handle);
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV Tell(fi_handle handle);

  FREE_IMAGE_FORMAT fif_;
  base::RegularFile file_;
  std::vector<BytePatch> hidden_;
  std::uint64_t position_ = 0;
  FreeImageIO io_{&Read, &Write, &Seek, &Tell};
};

}  // namespace LM
