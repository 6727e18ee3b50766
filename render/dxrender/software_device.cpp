/*
 * A software render device: the back buffer is a premultiplied QImage the size of the window's
 * client area, textures are QImages, and QPainter does the drawing. Create binds the window and
 * takes a fresh generation. BeginFrame allocates the buffer if needed and clears it, DrawTexture
 * paints onto it and Present copies it onto the window.
 */
#include "render/dxrender/software_device.h"

#include <QPainter>

#include <new>

#include "platform/win/ui/colorref.h"
#include "platform/win/ui/device_context.h"
#include "render/dxrender/software_texture.h"

namespace LM {

namespace {

// A rect is empty when its width or height is zero or negative; for example, left 10 and right 10
// is empty.
bool IsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

}  // namespace

IRenderDevice* CreateSoftwareDevice(HWND window) {
  return CreateBoundDevice<CSoftwareDevice>(window);
}

HRESULT CSoftwareDevice::Create(HWND window, const RECT*) {
  if (!BindWindow(window)) return E_FAIL;
  // Every successful Create takes a new generation, so textures from an earlier Create are refused
  // by Accepts.
  generation_ = NextDeviceGeneration();
  created_ = true;
  return S_OK;
}

void CSoftwareDevice::Destroy() {
  // generation_ is kept; clearing created_ makes every operation that checks it fail.
  created_ = false;
  backBuffer_ = QImage();
  stages_.fill(nullptr);
}

bool CSoftwareDevice::BeginFrame(COLORREF background) {
  if (!created_ || size_.cx <= 0 || size_.cy <= 0) return false;
  // The buffer is reallocated only when the size changes; the fill below overwrites the previous
  // frame's pixels.
  if (backBuffer_.width() != size_.cx || backBuffer_.height() != size_.cy) {
    backBuffer_ = QImage(size_.cx, size_.cy, QImage::Format_ARGB32_Premultiplied);
    if (backBuffer_.isNull()) return false;
  }
  backBuffer_.fill(LM::win::ColorRefToQColor(background));
  return true;
}

bool CSoftwareDevice::Present(HDC target) {
  // The reset mark is cleared even when this Present then fails.
  wasReset_ = false;
  if (!created_ || backBuffer_.isNull()) return false;
  return CopyToWindow(target, backBuffer_, true);
}

bool CSoftwareDevice::DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src,
                                  const RECT*, bool opaque) {
  if (!created_ || !Accepts(texture) || !dst || !src || backBuffer_.isNull()) return false;
  // An empty source or destination counts as success and draws nothing.
  if (IsEmpty(*dst) || IsEmpty(*src)) return true;  // nothing to cover
  const QImage& image = static_cast<CSoftwareTexture*>(texture)->Image();
  QPainter painter(&backBuffer_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // An opaque draw, or any draw with blending off, replaces the pixels beneath. Otherwise the
  // premultiplied texture is composed over them.
  painter.setCompositionMode(opaque || !blend_ ? QPainter::CompositionMode_Source
                                               : QPainter::CompositionMode_SourceOver);
  // src is in texture pixels and dst in back-buffer pixels; for example, src 0,0,50,50 onto dst
  // 0,0,100,100 doubles the picture in both directions.
  painter.drawImage(QRectF(ToQRect(*dst)), image, QRectF(ToQRect(*src)));
  return true;
}

LMTexture* CSoftwareDevice::CreateTextureFromBitmap(HBITMAP bitmap) {
  if (!created_ || !bitmap || bitmap->isNull()) return nullptr;
  // The converted image is both the texture and its content, so its own size is passed as the
  // image size.
  QImage image = bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  const SIZE size{image.width(), image.height()};
  return MakeTexture(std::move(image), size);
}

LMTexture* CSoftwareDevice::MakeTexture(QImage picture, SIZE imageSize) {
  return new (std::nothrow) CSoftwareTexture(std::move(picture), imageSize, generation_);
}

SIZE CSoftwareDevice::GetMaxTextureSize() {
  // Before Create or after Destroy the largest texture size is 0×0.
  if (!created_) return SIZE{};
  return SIZE{kSoftwareMaxTextureSide, kSoftwareMaxTextureSide};
}

}  // namespace LM
