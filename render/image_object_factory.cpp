/*
 * Both roles get a new CImageFreeView; null when allocation fails.
 */
#include "render/image_object_factory.h"

#include <new>

#include "render/image_free_view.h"

namespace LM {

IImageViewImpl* CreateImageObject(ImageObjectRole /*role*/) {
  return new (std::nothrow) CImageFreeView;
}

}  // namespace LM
