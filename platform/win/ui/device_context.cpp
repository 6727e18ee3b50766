/*
 * Gives drawing code a painter, either borrowed or begun on a picture the context owns. ClipBox
 * turns the painter's clip, or the device's whole area mapped back to logical units, into a RECT.
 */
#include "platform/win/ui/device_context.h"

#include <QPaintDevice>

namespace LM {

CDeviceContext::CDeviceContext(QPainter& painter) : painter_(&painter) {}

CDeviceContext::CDeviceContext(QImage& image) : image_(&image) {
  // A null picture gets no painter, so painter_ stays null and IsValid is false.
  if (!image.isNull()) {
    ownPainter_.emplace(&image);
    painter_ = &*ownPainter_;
  }
}

CDeviceContext::~CDeviceContext() {
  // Ends only a painter this context began; a borrowed one is left to its owner.
  if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
}

RECT CDeviceContext::ClipBox() const {
  if (!IsValid()) return RECT{};
  QRectF box;
  if (painter_->hasClipping()) {
    box = painter_->clipBoundingRect();
  } else if (const QPaintDevice* device = painter_->device()) {
    // The device's area in logical units: undo the painter's transform.
    const QRectF deviceRect = DevicePixelArea(*device);
    bool invertible = false;
    const QTransform inverse = painter_->combinedTransform().inverted(&invertible);
    // A transform that cannot be inverted leaves no logical area, so nothing counts as visible.
    if (!invertible) return RECT{};
    box = inverse.mapRect(deviceRect);
  }
  if (box.isEmpty()) return RECT{};
  return ToRECT(box.toAlignedRect());
}

QRectF DevicePixelArea(const QPaintDevice& device) {
  const qreal ratio = device.devType() == QInternal::Widget ? device.devicePixelRatioF() : 1.0;
  return QRectF(0, 0, device.width() * ratio, device.height() * ratio);
}

QRect ToQRect(const RECT& rc) {
  return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

RECT ToRECT(const QRect& rc) {
  return RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

}  // namespace LM
