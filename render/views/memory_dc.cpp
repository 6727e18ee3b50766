#include "render/views/memory_dc.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/win/ui/colorref.h"

namespace LM {
namespace {

// The buffer of the last window-sized double buffer, kept per thread: a
// fresh one costs a page fault per page on every paint of a zoom animation.
struct KeptBuffer {
  std::vector<std::uint32_t> pixels;
  bool inUse = false;
};

KeptBuffer& ThreadBuffer() {
  thread_local KeptBuffer buffer;
  return buffer;
}

qreal TargetRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
  return ratio > 0.0 ? ratio : 1.0;
}

// Copies a buffer drawn in the target's device pixels back one to one: the
// painter's own transform goes, the device pixel ratio stays in the
// painter, so the buffer is given the same ratio and a logical position.
void CopyBack(QPainter& painter, QImage& bitmap, const QRect& deviceRect, qreal ratio) {
  painter.save();
  painter.resetTransform();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  bitmap.setDevicePixelRatio(ratio);
  painter.drawImage(QPointF(deviceRect.topLeft()) / ratio, bitmap);
  painter.restore();
}

}  // namespace

CMemoryDC::CMemoryDC(HDC target, std::optional<COLORREF> brush) : target_(target) {
  if (!target_ || !target_->IsValid()) return;
  rect_ = target_->ClipBox();
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  // The combined transform reaches the device's pixels (it holds the
  // device pixel ratio); the copy back must undo that ratio.
  const QTransform toDevice = target_->Painter().combinedTransform();
  ratio_ = TargetRatio(target_->Painter());
  deviceRect_ = toDevice.mapRect(ToQRect(rect_));
  KeptBuffer& kept = ThreadBuffer();
  const std::size_t needed =
      std::size_t(std::max(deviceRect_.width(), 0)) * std::size_t(std::max(deviceRect_.height(), 0));
  if (!kept.inUse && needed > 0) {
    try {
      if (kept.pixels.size() < needed) kept.pixels.resize(needed);
      bitmap_ = QImage(reinterpret_cast<uchar*>(kept.pixels.data()), deviceRect_.width(),
                       deviceRect_.height(), static_cast<qsizetype>(deviceRect_.width()) * 4,
                       QImage::Format_ARGB32_Premultiplied);
      reused_ = !bitmap_.isNull();
      kept.inUse = reused_;
    } catch (const std::bad_alloc&) {
      bitmap_ = QImage();
    }
  }
  if (bitmap_.isNull()) bitmap_ = QImage(deviceRect_.size(), QImage::Format_ARGB32_Premultiplied);
  if (bitmap_.isNull()) return;
  bitmap_.fill(Qt::transparent);
  memory_ = std::make_unique<CDeviceContext>(bitmap_);
  // The buffer speaks the target's logical coordinates, shifted to its corner.
  memory_->Painter().setWorldTransform(
      toDevice * QTransform::fromTranslate(-deviceRect_.x(), -deviceRect_.y()));
  if (brush) {
    memory_->Painter().fillRect(ToQRect(rect_), LM::win::ColorRefToQColor(*brush));
  }
  surface_.dc = memory_.get();
}

CMemoryDC::~CMemoryDC() {
  if (memory_) {
    memory_.reset();
    CopyBack(target_->Painter(), bitmap_, deviceRect_, ratio_);
  }
  bitmap_ = QImage();
  if (reused_) ThreadBuffer().inUse = false;
}

CRectMemoryDC::CRectMemoryDC(HDC target, const RECT& rect) : target_(target), rect_(rect) {
  if (!target_ || !target_->IsValid()) return;
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  // As many pixels as the target's device has under the rectangle.
  const QTransform toDevice = target_->Painter().combinedTransform();
  ratio_ = TargetRatio(target_->Painter());
  deviceRect_ = toDevice.mapRect(ToQRect(rect_));
  bitmap_ = QImage(deviceRect_.size(), QImage::Format_ARGB32_Premultiplied);
  if (bitmap_.isNull()) return;
  bitmap_.fill(Qt::transparent);
  memory_ = std::make_unique<CDeviceContext>(bitmap_);
  memory_->Painter().setWorldTransform(
      toDevice * QTransform::fromTranslate(-deviceRect_.x(), -deviceRect_.y()));
}

CRectMemoryDC::~CRectMemoryDC() {
  if (!memory_) return;
  memory_.reset();
  CopyBack(target_->Painter(), bitmap_, deviceRect_, ratio_);
}

}  // namespace LM
