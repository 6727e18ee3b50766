#pragma once
// A picture held by FreeImage written as a JPEG XR file through libjxr
// (jxr_encode.h): FreeImage's own JPEG XR writer here fails on every
// picture ("Invalid instruction").

#include <FreeImage.h>

#include "common/free_image_handles.h"

namespace LM {

// The file in memory: 8-bit B G R, or B G R A where the picture has alpha
// (wider pictures as the view shows them), lossless. Empty when the library
// refuses it or memory is short.
FreeImageMemory EncodeJxrPicture(FIBITMAP* dib);

}  // namespace LM
