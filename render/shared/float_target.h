#pragma once
// Bringing a picture to a type that stores floating-point samples only
// (OpenEXR, Radiance, PFM), so that the file shows what the view shows: an
// 8-bit photograph saved as .hdr is that photograph, not a refusal.

#include <FreeImage.h>

namespace LM {

// Whether the format's writer takes float samples and no standard bitmap.
bool StoresFloatsOnly(FREE_IMAGE_FORMAT format);

// A new float picture of `dib` the format's writer takes: grey stays grey
// where the format has a grey float type, alpha stays where it has an RGBA
// one, and is composed on white where not (as for the other types without
// alpha). Samples are the display values the view shows; for a format of
// linear light (Radiance, OpenEXR) they go back through the sRGB curve, so
// the view shows the saved file as it showed the picture. Null when
// memory is short or the picture is of a type no conversion takes.
FIBITMAP* FloatPictureFor(FIBITMAP* dib, FREE_IMAGE_FORMAT format);

}  // namespace LM
