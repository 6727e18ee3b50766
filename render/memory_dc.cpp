#include "render/memory_dc.h"

#include <QPainter>
#include <QTransform>

#include "platform/win/ui/colorref.h"

namespace LM {

CMemoryDC::CMemoryDC(HDC target, std::optional<COLORREF> brush) : target_(target) {
  if (!target_ || !target_->IsValid()) return;
  rect_ = target_->ClipBox();
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  const QTransform toDevice = target_->Painter().combinedTransform();
  deviceRect_ = toDevice.mapRect(ToQRect(rect_));
  bitmap_ = QImage(deviceRect_.size(), QImage::Format_ARGB32_Premultiplied);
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
  if (!memory_) return;
  memory_.reset();
  QPainter& painter = target_->Painter();
  painter.save();
  painter.resetTransform();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(deviceRect_.topLeft(), bitmap_);
  painter.restore();
}

CRectMemoryDC::CRectMemoryDC(HDC target, const RECT& rect) : target_(target), rect_(rect) {
  if (!target_ || !target_->IsValid()) return;
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  bitmap_ = QImage(rect_.right - rect_.left, rect_.bottom - rect_.top,
                   QImage::Format_ARGB32_Premultiplied);
  if (bitmap_.isNull()) return;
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
