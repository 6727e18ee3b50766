/*
 * Gives an off-screen render target whose owned surface pairs a premultiplied ARGB image with a
 * painter that stays active on it until destruction. The private constructor takes a prepared
 * surface so the base SRenderTarget can be given that painter before the surface is stored; BlitTo
 * and SaveToPng read the same image the painter draws into.
 */
#include "platform/soui/s_mem_render_target.h"

#include <algorithm>

#include <QBuffer>
#include <QSaveFile>

namespace SOUI {

std::unique_ptr<SMemRenderTarget::Surface> SMemRenderTarget::MakeSurface(const QSize& size) {
  auto surface = std::make_unique<Surface>();
  // Each side is clamped to at least 1, so a size of 0 x 30 still yields a 1 x 30 image the
  // painter can begin on.
  surface->image = QImage(std::max(1, size.width()), std::max(1, size.height()),
                          QImage::Format_ARGB32_Premultiplied);
  surface->image.fill(Qt::transparent);
  surface->painter.begin(&surface->image);
  return surface;
}

SMemRenderTarget::SMemRenderTarget(const QSize& size) : SMemRenderTarget(MakeSurface(size)) {}

// Only the unique_ptr moves, not the Surface, so the painter address passed to the base stays
// valid.
SMemRenderTarget::SMemRenderTarget(std::unique_ptr<Surface> surface)
    : SRenderTarget(&surface->painter), surface_(std::move(surface)) {}

SMemRenderTarget::~SMemRenderTarget() {
  if (surface_->painter.isActive()) surface_->painter.end();
}

const QImage& SMemRenderTarget::GetImage() {
  // The raster engine draws straight into the image; nothing is pending.
  return surface_->image;
}

void SMemRenderTarget::BlitTo(SRenderTarget* dest, const QPoint& origin, BYTE alpha) {
  if (!dest) return;
  dest->DrawBitmap(QRect(origin, GetSize()), surface_->image, surface_->image.rect(), alpha,
                   Expand::Stretch, false);
}

BOOL SMemRenderTarget::SaveToPng(const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding happens in memory first, so an encoding failure returns before the destination is
  // touched.
  if (!surface_->image.save(&buffer, "PNG")) return FALSE;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return FALSE;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return FALSE;
  }
  return file.commit() ? TRUE : FALSE;
}

}  // namespace SOUI
