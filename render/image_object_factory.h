#pragma once
// Where the image view facade gets its image object from.
//
// For a view bound to a window the facade wants the device image (which
// presents through the process-wide render device and paints through GDI
// otherwise); without a window, the fallback decoder's image. Until the
// device image and the fallback decoder exist in this library, both roles are
// filled by the FreeImage image, which draws through the GDI path: the facade
// sees kind 3 and paints through its memory-DC branch, exactly as it would
// with the fallback image. Replacing CreateImageObject is the only change the
// device image needs here.

#include <functional>

#include "render/image_view_impl.h"

namespace LM {

enum class ImageObjectRole {
  kForHostWindow,     // the view has a live host window
  kWithoutHostWindow  // no window, or the device image could not load the file
};

// Makes a new, empty image object; the caller owns it. Null on failure.
using ImageObjectFactory = std::function<IImageViewImpl*(ImageObjectRole)>;

IImageViewImpl* CreateImageObject(ImageObjectRole role);

}  // namespace LM
