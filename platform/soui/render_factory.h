#pragma once
// What the application's render factory provides: surfaces to draw into
// away from the screen. Drawing itself goes through QPainter.

#include <QImage>

#include "platform/soui/obj_ref.h"

namespace SOUI {

class IRenderFactory : public IObjRef {
 public:
  // A transparent 32-bit premultiplied surface (the byte order of a DIB).
  virtual QImage CreateSurface(int width, int height) = 0;
};

}  // namespace SOUI
