#pragma once
// Double buffers the image objects draw through: everything is painted into a
// picture first and copied to the target in one piece when the buffer dies.

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

#include "render/views/drawing_surface.h"
#include "platform/win/ui/render_types.h"

namespace LM {

// Covers the target's visible area (its clip box) in the target's own
// coordinates, optionally filled with a colour first.
class CMemoryDC {
 public:
  CMemoryDC(HDC target, std::optional<COLORREF> brush);
  ~CMemoryDC();
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  // The buffer's DC; null when the clip box is empty or the target unusable,
  // and then nothing is copied back.
  HDC Get() { return memory_ ? memory_.get() : nullptr; }
  // A drawing-surface record over the buffer, for the frame painter.
  DrawingSurface* Surface() { return &surface_; }
  // The covered area in the target's logical coordinates.
  const RECT& Rect() const { return rect_; }

 private:
  HDC target_ = nullptr;
  RECT rect_{};
  QRect deviceRect_;  // in the target's device pixels
  qreal ratio_ = 1.0;  // the target's device pixels per logical unit
  QImage bitmap_;
  bool reused_ = false;  // bitmap_ lies on this thread's kept buffer
  std::unique_ptr<CDeviceContext> memory_;
  DrawingSurface surface_;
};

// Covers one rectangle of the target; the buffer's origin is the rectangle's
// top-left, so drawing keeps the target's coordinates.
class CRectMemoryDC {
 public:
  CRectMemoryDC(HDC target, const RECT& rect);
  ~CRectMemoryDC();
  CRectMemoryDC(const CRectMemoryDC&) = delete;
  CRectMemoryDC& operator=(const CRectMemoryDC&) = delete;

  HDC Get() { return memory_ ? memory_.get() : nullptr; }

 private:
  HDC target_ = nullptr;
  RECT rect_{};
  QRect deviceRect_;  // in the target's device pixels
  qreal ratio_ = 1.0;
  QImage bitmap_;
  std::unique_ptr<CDeviceContext> memory_;
};

}  // namespace LM
