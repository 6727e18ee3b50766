#pragma once
// A picture file handed to FreeImage through a handle, with the metadata the
// guard hides (metadata_guard.h) hidden as FreeImage reads it (guarded_reads.h):
// the roads that would give FreeImage the file itself (a turn written back, a
// folder preview, the picture's properties) read it this way, so a file whose
// only trouble is such metadata is read like any other, and nothing but what
// FreeImage keeps is held in memory.

#include <FreeImage.h>

#include <string>

#include "platform/base/regular_file.h"
#include "platform/picture_file/guarded_reads.h"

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
  bool HidesMetadata() const { return reads_.HidesMetadata(); }

  // FreeImage's reads, from the start of the file. The multi-page bitmap
  // reads through this object until it is closed.
  FIBITMAP* Load(int flags);
  FIMULTIBITMAP* OpenPages(int flags);

 private:
  FREE_IMAGE_FORMAT fif_;
  base::RegularFile file_;
  GuardedReads reads_;
};

}  // namespace LM
