/*
 * Default bodies for IImageViewImpl's two copy operations, both built on CloneImage: SharedPicture
 * shares the clone read-only, and ScaledImage rescales it into a new picture the caller owns.
 */
#include "render/views/image_view_impl.h"

#include <FreeImagePlus.h>

#include <memory>
#include <new>

#include "common/bitmap_scale.h"

namespace LM {

std::shared_ptr<const fipImage> IImageViewImpl::SharedPicture() {
  std::shared_ptr<const fipImage> copy(CloneImage());
  if (!copy || !copy->isValid()) return nullptr;
  return copy;
}

fipImage* IImageViewImpl::ScaledImage(int width, int height) {
  const std::unique_ptr<fipImage> clone(CloneImage());
  if (!clone || !clone->isValid()) return nullptr;
  FIBITMAP* scaled = RescaleBitmap(*clone, width, height, FILTER_BICUBIC);
  if (!scaled) return nullptr;
  auto* copy = new (std::nothrow) fipImage;
  if (!copy) {
    // No fipImage has taken the scaled bitmap yet, so it is unloaded here; after the assignment
    // below, the new picture owns it.
    FreeImage_Unload(scaled);
    return nullptr;
  }
  *copy = scaled;
  return copy;
}

}  // namespace LM
