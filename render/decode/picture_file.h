#pragma once
// A picture file opened for decoding: only regular files, and FreeImage reads
// it through the opened descriptor, never again by name, so the file checked
// is the file decoded.

#include <FreeImage.h>

#include "platform/base/regular_file.h"
#include "render/shared/image_failure.h"

namespace LM {

// kNone, kNotRegularFile or kUnreadable.
ImageFailure FileOpenFailure(base::FileOpenError error);

// Reads, seeks and tells on a std::FILE* handle, for the FreeImage calls
// that take an I/O structure and a handle.
FreeImageIO* StreamIO();

}  // namespace LM
