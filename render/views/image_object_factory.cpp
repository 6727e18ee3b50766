/*
 * Makes a new image object by role: CImageDXView for a view with a host window, CImageGDIView
 * otherwise.
 */
#include "render/views/image_object_factory.h"

#include <new>

#include "render/views/image_dx_view.h"
#include "render/views/image_gdi_view.h"

namespace LM {

IImageViewImpl* CreateImageObject(ImageObjectRole role) {
  // With nothrow new, a failed allocation yields null rather than throwing.
  if (role == ImageObjectRole::kForHostWindow) return new (std::nothrow) CImageDXView;
  return new (std::nothrow) CImageGDIView;
}

}  // namespace LM
