#pragma once
// Scaling a FreeImage picture with the bicubic filter.

struct FIBITMAP;

namespace LM {

// A new picture of the given size, drawn from the whole source with the
// bicubic filter, with the source's bits per pixel (a palette picture gets a
// palette of its own). Null for a null source, a size below 1, or a picture
// kind the scaler cannot handle. The caller unloads the result.
FIBITMAP* ScaleBitmap(FIBITMAP* source, int width, int height);

}  // namespace LM
