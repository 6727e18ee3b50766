/*
 * Implements the part every device shares: binding to the window and sizing the back buffer from
 * it, the blend flag, and the four stage bindings with their kind and generation checks. It also
 * turns painted or DIB pictures into QImages sized by the device's texture caps, which the
 * device's MakeTexture then wraps. CopyToWindow is the common last step of a device's Present.
 */
#include "render/dxrender/render_device_base.h"

#include <climits>

#include <QPainter>

#include "platform/win/ui/device_context.h"
#include "render/dxrender/device_window.h"
#include "render/dxrender/dib_image.h"

namespace LM {

// When the client size can't be read, this returns false and leaves window_ and size_ as they
// were.
bool CRenderDeviceBase::BindWindow(HWND window) {
  const std::optional<QSize> client = WindowClientSize(window);
  if (!client) return false;
  window_ = window;
  size_ = SIZE{client->width(), client->height()};
  return true;
}

bool CRenderDeviceBase::EnableAlphaBlend(bool on) {
  if (!IsReady()) return false;
  blend_ = on;
  return true;
}

// An unreadable or empty client size keeps the previous size; for example, a 0×300 client leaves
// size_ unchanged.
void CRenderDeviceBase::UpdateBackBufferSize() {
  const std::optional<QSize> client = WindowClientSize(window_);
  if (!client || client->width() <= 0 || client->height() <= 0) return;
  size_ = SIZE{client->width(), client->height()};
}

// The rect is ignored; the size comes from the window. Reset is virtual, so the device's own Reset
// runs.
bool CRenderDeviceBase::Resize(const RECT*) {
  if (!IsReady()) return false;
  UpdateBackBufferSize();
  return Reset();
}

bool CRenderDeviceBase::Reset() {
  if (!IsReady()) return false;
  // Stage slots hold pointers they don't own. Clearing them means no texture bound before the
  // reset is still bound after it. wasReset_ stays set until a Present clears it.
  stages_.fill(nullptr);
  wasReset_ = true;
  return true;
}

// Null is refused. The generation must equal the device's current one.
bool CRenderDeviceBase::Accepts(const LMTexture* texture) const {
  return texture && texture->GetKind() == GetKind() && texture->Generation() == generation_;
}

bool CRenderDeviceBase::SetTexture(int stage, LMTexture* texture) {
  if (!IsReady() || stage < 0 || stage >= kTextureStages) return false;
  // Binding the pointer already in the slot returns true before Accepts runs, and so does
  // unbinding a slot that is already empty.
  if (stages_[static_cast<std::size_t>(stage)] == texture) return true;
  if (texture && !Accepts(texture)) return false;
  stages_[static_cast<std::size_t>(stage)] = texture;
  return true;
}

TextureCaps CRenderDeviceBase::GetTextureCaps() {
  const SIZE max = GetMaxTextureSize();
  TextureCaps caps;
  caps.powerOfTwo = NeedsPowerOfTwo();
  caps.maxWidth = max.cx;
  caps.maxHeight = max.cy;
  return caps;
}

LMTexture* CRenderDeviceBase::CreateTexture(int width, int height, TextureFillProc fill,
                                            void* context) {
  if (!IsReady() || !fill || width <= 0 || height <= 0) return nullptr;
  const TextureLayout layout = ChooseTextureLayout(width, height, GetTextureCaps());
  if (layout.texture.cx <= 0 || layout.texture.cy <= 0) return nullptr;
  // The texture image is premultiplied and starts fully transparent, so anything outside the
  // content rect stays transparent.
  QImage image(layout.texture.cx, layout.texture.cy, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  image.fill(Qt::transparent);
  const RECT content{0, 0, layout.image.cx, layout.image.cy};
  {
    // The DC lives in its own scope, so painting on the image is finished before the image is
    // moved into MakeTexture.
    CDeviceContext dc(image);
    if (!dc.IsValid()) return nullptr;
    // fill receives the content rect twice, as two separate objects.
    const RECT copy = content;
    fill(&dc, &content, &copy, context);
  }
  return MakeTexture(std::move(image), layout.image);
}

LMTexture* CRenderDeviceBase::CreateTextureFromDIB(const BITMAPINFO* info, const void* bits) {
  if (!IsReady()) return nullptr;
  const TextureCaps caps = GetTextureCaps();
  // The pixel limit is multiplied in long long: 65536 × 65536 = 4,294,967,296 does not fit in an
  // int.
  const QImage picture =
      ImageFromDIB(info, bits, static_cast<long long>(caps.maxWidth) * caps.maxHeight);
  if (picture.isNull() || picture.width() > caps.maxWidth || picture.height() > caps.maxHeight) {
    return nullptr;
  }
  // The power-of-two rule rounds up, never past what the device accepts.
  const TextureLayout layout = ChooseTextureLayout(
      picture.width(), picture.height(), TextureCaps{caps.powerOfTwo, false, INT_MAX, INT_MAX});
  if (layout.texture.cx > caps.maxWidth || layout.texture.cy > caps.maxHeight) return nullptr;
  const QSize size(layout.texture.cx, layout.texture.cy);
  QImage texture = KeyBlackAndWhite(
      picture.size() == size ? picture
                             : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  if (texture.isNull()) return nullptr;
  // The picture covers the whole texture, so the texture size is also passed as the image size.
  return MakeTexture(std::move(texture), layout.texture);
}

bool CRenderDeviceBase::CopyToWindow(HDC target, const QImage& frame, bool smooth) const {
  if (!target || !target->IsValid()) return false;
  const std::optional<QSize> client = WindowClientSize(window_);
  // When the window has no readable or non-empty client size, the frame is drawn at its own size.
  const QSize size = client && !client->isEmpty() ? *client : frame.size();
  QPainter& painter = target->Painter();
  painter.save();
  // Source mode replaces the window's pixels, alpha included, instead of blending onto them. save
  // and restore hand the painter back in its earlier state.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(QPoint(0, 0), size), frame);
  painter.restore();
  return true;
}

}  // namespace LM
