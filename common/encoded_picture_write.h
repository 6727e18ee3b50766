#pragma once
// Putting a picture in place of a user's file: encoded whole in memory first,
// then written through one atomic replace, so a picture the encoder refuses
// writes nothing and a failed write leaves no file and an existing target as
// it was.

#include <FreeImage.h>

#include <string>
#include <vector>

#include "common/replace_file.h"

namespace LM {

// The writable FreeImage type a file name's extension names; FIF_UNKNOWN when
// it names none, or one FreeImage cannot write. The name is UTF-8.
FREE_IMAGE_FORMAT WritableFormatOfName(const std::string& name);

enum class EncodedPictureWrite {
  kWritten,
  kEncodeFailed,  // the encoder refused the picture; nothing was written
  kWriteFailed,   // the folder or the disk refused the file
  kDiskFull,      // the disk or the quota is full; an existing target is as it was
  kNameTaken,     // a new name and the free ones beside it were taken meanwhile
};

// `target` is UTF-8. A new file gets 0666 less the umask; an existing one
// keeps its permission bits. Without mayReplace the target is a name the
// user chose as a new one and is only ever created: a file put there
// meanwhile is kept and the picture takes the first free
// "<name> (2).<extension>" beside it. writtenTo receives the path written;
// broughtBack the files an interrupted save had hidden in the folder, which
// this save put back beside their names (ReplaceOutcome::broughtBack); why
// the reason of a write that failed (kWriteFailed, kDiskFull).
EncodedPictureWrite WriteEncodedPicture(FIBITMAP* picture, FREE_IMAGE_FORMAT format,
                                        const std::string& target, bool mayReplace = true,
                                        std::string* writtenTo = nullptr,
                                        std::vector<std::string>* broughtBack = nullptr,
                                        ReplaceFailure* why = nullptr);

// Encodes `picture` into the file open at `fd`, from its current offset.
// FreeImage's encoders do not all look at what a write returned (its PNG
// writer ignores a short one), so every byte goes through a writer that
// checks it: false when the encoder refused the picture or any write failed
// (a full disk reaches the replace in progress, win::WriteAllToFile).
bool SavePictureToFile(FREE_IMAGE_FORMAT format, FIBITMAP* picture, int fd, int flags);

// The pages in order as one multi-page file (TIFF, ICO) at `fd`, written as
// SavePictureToFile writes; nothing is spooled to a file on the side.
bool SavePagesToFile(FREE_IMAGE_FORMAT format, const std::vector<FIBITMAP*>& pages, int fd,
                     int flags);

// A copy at 24 bits where the format writes them, else reduced to a palette of
// 256 where it writes that; null when it takes neither. JPEG's 32 bits would
// be read back as CMYK, so callers keep colour with alpha only where it is not
// JPEG.
FIBITMAP* TrueColourOrPaletteCopy(FIBITMAP* picture, FREE_IMAGE_FORMAT format);

}  // namespace LM
