/*
 * Makes blank premultiplied-ARGB surfaces filled with full transparency, and a null image for any
 * non-positive size.
 */
#include "platform/soui/s_render_factory.h"

namespace SOUI {

QImage SRenderFactory::CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
  if (!surface.isNull()) surface.fill(Qt::transparent);
  return surface;
}

}  // namespace SOUI
