#pragma once
// A render target that draws into a surface of its own, away from the screen:
// the toolkit's memory device context. It can be blitted onto another target,
// take pixels from one (SRenderTarget::BitBlt), and be saved as PNG.

#include <memory>

#include <QImage>
#include <QPainter>
#include <QString>

#include "platform/soui/s_render_target.h"

namespace SOUI {

class SMemRenderTarget : public SRenderTarget {
 public:
  // A transparent surface of the size (at least 1 x 1).
  explicit SMemRenderTarget(const QSize& size);
  ~SMemRenderTarget() override;

  QSize GetSize() const { return surface_->image.size(); }
  // The surface; flushes pending drawing first.
  const QImage& GetImage();
  // Draws the whole surface onto `dest` at `origin`.
  void BlitTo(SRenderTarget* dest, const QPoint& origin, BYTE alpha = 255);
  // Writes the surface as PNG through a temporary file beside the target,
  // so a failed write never leaves half a file. FALSE on failure.
  BOOL SaveToPng(const QString& path);

 private:
  struct Surface {
    QImage image;
    QPainter painter;
  };
  static std::unique_ptr<Surface> MakeSurface(const QSize& size);
  explicit SMemRenderTarget(std::unique_ptr<Surface> surface);

  std::unique_ptr<Surface> surface_;
};

}  // namespace SOUI
