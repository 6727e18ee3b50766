#pragma once
// The helper's road for JPEG XR: the picture libjxr decodes (see
// jxr_decode.h) as the 32-bit bitmap the helper hands on, or the helper's
// exit code. A header pass reads the container's directory alone.

#include <FreeImage.h>

#include <vector>

#include "platform/picture_header/header_bytes.h"

namespace LM {

struct JxrBitmap {
  FIBITMAP* dib = nullptr;
  int refusal = 0;  // the helper's exit code when there is no bitmap
};

// The sides alone, from the container read through `in`: a bitmap without
// pixels, or the refusal (past the pixel budget, no container).
JxrBitmap JxrHeaderBitmap(HeaderBytes& in);

// The whole file in `bytes`, held to the pixel budget from its container
// before the library decodes it.
JxrBitmap DecodeJxrBitmap(const std::vector<BYTE>& bytes);

}  // namespace LM
