#pragma once
// An icon's or a cursor's pictures decoded by our own reader: the directory
// and each entry's header are checked first (platform/picture_header/
// icon_directory.h), a bitmap entry is unpacked with its transparency mask,
// and a PNG entry goes to the PNG decoder alone. FreeImage's own icon reader
// never sees the file: it trusts the entry's bit count and sides, and
// leaves the mask of a classic icon unapplied.

#include <FreeImage.h>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"

namespace LM {

// The entry as a bitmap: 32 bits a pixel for a bitmap entry, as the PNG
// decoder gives it for a PNG entry; of its sides only with `headerOnly`.
// Null when its bytes are damaged or memory is short.
FIBITMAP* DecodeIconPicture(HeaderBytes& in, const IconEntry& entry, bool headerOnly);

}  // namespace LM
