#include "render/memory_dc.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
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

}  // namespace

CMemoryDC::CMemoryDC(HDC target, std::optional<COLORREF> brush) : target_(target) {
  if (!target_ || !target_->IsValid()) return;
  rect_ = target_->ClipBox();
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  // Device pixels, not the target's logical units: on a screen with display
  // scaling a logical-sized buffer would be stretched back up, blurred and,
  // for drawing that speaks device pixels, shifted.
  QPainter& onTarget = target_->Painter();
  const QPaintDevice* device = onTarget.device();
  ratio_ = device ? device->devicePixelRatioF() : 1.0;
  if (!(ratio_ > 0.0)) ratio_ = 1.0;
  const QTransform toDevice =
      onTarget.combinedTransform() * QTransform::fromScale(ratio_, ratio_);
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
    QPainter& painter = target_->Painter();
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Back one to one onto the device pixels it was drawn for.
    bitmap_.setDevicePixelRatio(ratio_);
    painter.drawImage(QPointF(deviceRect_.topLeft()) / ratio_, bitmap_);
    painter.restore();
  }
  bitmap_ = QImage();
  if (reused_) ThreadBuffer().inUse = false;
}

CRectMemoryDC::CRectMemoryDC(HDC target, const RECT& rect) : target_(target), rect_(rect) {
  if (!target_ || !target_->IsValid()) return;
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  // As many pixels as the target's device has under the rectangle, so the
  // copy back is one to one on a screen with display scaling too.
  const QPaintDevice* device = target_->Painter().device();
  qreal ratio = device ? device->devicePixelRatioF() : 1.0;
  if (!(ratio > 0.0)) ratio = 1.0;
  const QSize size(static_cast<int>(std::ceil((rect_.right - rect_.left) * ratio)),
                   static_cast<int>(std::ceil((rect_.bottom - rect_.top) * ratio)));
  bitmap_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  if (bitmap_.isNull()) return;
  bitmap_.setDevicePixelRatio(ratio);
  bitmap_.fill(Qt::transparent);
  memory_ = std::make_unique<CDeviceContext>(bitmap_);
  memory_->Painter().translate(-rect_.left, -rect_.top);
}

CRectMemoryDC::~CRectMemoryDC() {
  if (!memory_) return;
  memory_.reset();
  QPainter& painter = target_->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(rect_.left, rect_.top), bitmap_);
  painter.restore();
}

}  // namespace LM
