#pragma once
// Where the image view facade gets its image object from: for a view bound to
// a window the device image (which presents through the process-wide render
// device during zoom animations and paints through GDI otherwise); without a
// window, or when the device image cannot load the file, the fallback
// decoder's image alone.

#include <functional>

#include "render/views/image_view_impl.h"

namespace LM {

enum class ImageObjectRole {
  kForHostWindow,     // the view has a live host window
  kWithoutHostWindow  // no window, or the device image could not load the file
};

// Makes a new, empty image object; the caller owns it. Null on failure.
using ImageObjectFactory = std::function<IImageViewImpl*(ImageObjectRole)>;

IImageViewImpl* CreateImageObject(ImageObjectRole role);

}  // namespace LM
