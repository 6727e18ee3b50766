#pragma once
// Scaling a FreeImage picture. FreeImage's resampler does not survive a
// failed allocation of its own (it writes through the null pointer), so
// every rescale goes through RescaleBitmap, which first makes sure the
// process can map what the resampler will ask for.

#include <FreeImage.h>

#include <cstdint>

namespace LM {

// About the bytes FreeImage_Rescale allocates to scale `source` to
// width x height: a converted copy of the source where it converts one, the
// half-scaled intermediate, the result and the filter's weight tables.
std::uint64_t RescaleBytes(FIBITMAP* source, int width, int height);

// FreeImage_Rescale, or null without calling it when the process cannot map
// what it needs now (or the source is null or a side below 1).
FIBITMAP* RescaleBitmap(FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter);

// A new picture of the given size, drawn from the whole source with the
// bicubic filter, with the source's bits per pixel (a palette picture gets a
// palette of its own). Null for a null source, a size below 1, or a picture
// kind the scaler cannot handle, or when memory is short. The caller
// unloads the result.
FIBITMAP* ScaleBitmap(FIBITMAP* source, int width, int height);

}  // namespace LM
