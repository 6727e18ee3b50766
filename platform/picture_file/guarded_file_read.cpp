/*
 * Opens a regular file, works out from its bytes the metadata patches for format `fif`, and serves
 * FreeImage's loads through GuardedReads, where the limit is the file's size; a file that failed
 * to open yields null.
 */
#include "platform/picture_file/guarded_file_read.h"

#include "platform/picture_header/header_bytes.h"

namespace LM {

GuardedFileRead::GuardedFileRead(const std::string& nativePath, FREE_IMAGE_FORMAT fif)
    : fif_(fif), file_(base::RegularFile::Open(nativePath)), reads_(file_.fd(), file_.size(), file_.size()) {
  // reads_ is built before this check, so with an invalid file the patches are never computed.
  if (!file_.IsValid()) return;
  DescriptorHeaderBytes in(file_.fd(), file_.size());
  reads_.Hide(MetadataToHide(fif, in));
}

FIBITMAP* GuardedFileRead::Load(int flags) { return IsValid() ? reads_.Load(fif_, flags) : nullptr; }

FIMULTIBITMAP* GuardedFileRead::OpenPages(int flags) {
  return IsValid() ? reads_.OpenPages(fif_, flags) : nullptr;
}

}  // namespace LM
