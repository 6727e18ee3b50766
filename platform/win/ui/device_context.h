#pragma once
// What a device context is to the render library's drawing code: an active
// QPainter on a widget, a printer or a picture. Drawing code speaks HDC (a
// pointer to one of these, see platform/win/ui/render_types.h) and reaches
// the painter here.

#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QRect>

#include <optional>

#include "platform/win/win_types.h"

namespace LM {

class CDeviceContext {
 public:
  // Borrows a painter that is already active (a widget's paint event); the
  // painter must outlive the context.
  explicit CDeviceContext(QPainter& painter);
  // Paints on the picture (a memory DC); the context owns its painter and ends
  // it when it dies. The picture must outlive the context.
  explicit CDeviceContext(QImage& image);
  ~CDeviceContext();
  CDeviceContext(const CDeviceContext&) = delete;
  CDeviceContext& operator=(const CDeviceContext&) = delete;

  QPainter& Painter() { return *painter_; }
  // The picture painted on, or null when the context paints on something else.
  QImage* Image() const { return image_; }
  // The visible area in logical coordinates (GetClipBox): the clip when one is
  // set, else the whole paint device; empty when nothing can be painted.
  RECT ClipBox() const;
  // True when the painter is active and painting can take place.
  bool IsValid() const { return painter_ != nullptr && painter_->isActive(); }

 private:
  std::optional<QPainter> ownPainter_;
  QPainter* painter_ = nullptr;
  QImage* image_ = nullptr;
};

// The device's whole area in the units the painter's combined transform maps
// to, its device pixels: a widget reports its size in logical pixels, a
// picture in pixels, and the combined transform holds the device pixel ratio.
QRectF DevicePixelArea(const QPaintDevice& device);

// Conversions between the two rectangle shapes; RECT keeps right and bottom
// exclusive, as QRect's width and height do.
QRect ToQRect(const RECT& rc);
RECT ToRECT(const QRect& rc);

}  // namespace LM
