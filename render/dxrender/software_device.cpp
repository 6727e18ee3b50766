#include "render/dxrender/software_device.h"

#include <QPainter>

#include <memory>
#include <new>

#include "platform/win/ui/device_context.h"
#include "render/dxrender/device_window.h"
#include "render/dxrender/software_texture.h"

namespace LM {

namespace {

bool IsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

}  // namespace

IRenderDevice* CreateSoftwareDevice(HWND window) {
  auto device = std::unique_ptr<CSoftwareDevice>(new (std::nothrow) CSoftwareDevice);
  if (!device || device->Create(window, nullptr) != S_OK) return nullptr;
  return device.release();
}

HRESULT CSoftwareDevice::Create(HWND window, const RECT*) {
  const std::optional<QSize> client = WindowClientSize(window);
  if (!client) return E_FAIL;
  window_ = window;
  size_ = SIZE{client->width(), client->height()};
  generation_ = NextDeviceGeneration();
  created_ = true;
  return S_OK;
}

void CSoftwareDevice::Destroy() {
  created_ = false;
  backBuffer_ = QImage();
  stages_.fill(nullptr);
}

bool CSoftwareDevice::EnableAlphaBlend(bool on) {
  if (!created_) return false;
  blend_ = on;
  return true;
}

void CSoftwareDevice::UpdateBackBufferSize() {
  const std::optional<QSize> client = WindowClientSize(window_);
  if (!client || client->width() <= 0 || client->height() <= 0) return;
  size_ = SIZE{client->width(), client->height()};
}

bool CSoftwareDevice::Resize(const RECT*) {
  if (!created_) return false;
  UpdateBackBufferSize();
  return Reset();
}

bool CSoftwareDevice::Reset() {
  if (!created_) return false;
  stages_.fill(nullptr);
  wasReset_ = true;
  return true;
}

bool CSoftwareDevice::BeginFrame(COLORREF background) {
  if (!created_ || size_.cx <= 0 || size_.cy <= 0) return false;
  if (backBuffer_.width() != size_.cx || backBuffer_.height() != size_.cy) {
    backBuffer_ = QImage(size_.cx, size_.cy, QImage::Format_ARGB32_Premultiplied);
    if (backBuffer_.isNull()) return false;
  }
  backBuffer_.fill(QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
  return true;
}

bool CSoftwareDevice::Present(HDC target) {
  wasReset_ = false;
  if (!created_ || backBuffer_.isNull() || !target || !target->IsValid()) return false;
  const std::optional<QSize> client = WindowClientSize(window_);
  const QSize size = client && !client->isEmpty() ? *client : backBuffer_.size();
  QPainter& painter = target->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(QPoint(0, 0), size), backBuffer_);
  painter.restore();
  return true;
}

bool CSoftwareDevice::Accepts(const LMTexture* texture) const {
  return texture && texture->GetKind() == kTextureKindSoftware &&
         texture->Generation() == generation_;
}

bool CSoftwareDevice::DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src,
                                  const RECT*, bool opaque) {
  if (!created_ || !Accepts(texture) || !dst || !src || backBuffer_.isNull()) return false;
  if (IsEmpty(*dst) || IsEmpty(*src)) return true;  // nothing to cover
  const QImage& image = static_cast<CSoftwareTexture*>(texture)->Image();
  QPainter painter(&backBuffer_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(opaque || !blend_ ? QPainter::CompositionMode_Source
                                               : QPainter::CompositionMode_SourceOver);
  painter.drawImage(QRectF(ToQRect(*dst)), image, QRectF(ToQRect(*src)));
  return true;
}

LMTexture* CSoftwareDevice::CreateTextureFromBitmap(HBITMAP bitmap) {
  if (!created_ || !bitmap || bitmap->isNull()) return nullptr;
  QImage image = bitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  const SIZE size{image.width(), image.height()};
  return new (std::nothrow) CSoftwareTexture(std::move(image), size, generation_);
}

LMTexture* CSoftwareDevice::CreateTexture(int width, int height, TextureFillProc fill,
                                          void* context) {
  if (!created_ || !fill || width <= 0 || height <= 0) return nullptr;
  const TextureLayout layout = ChooseTextureLayout(width, height, GetTextureCaps());
  if (layout.texture.cx <= 0 || layout.texture.cy <= 0) return nullptr;
  QImage image(layout.texture.cx, layout.texture.cy, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  image.fill(Qt::transparent);
  const RECT content{0, 0, layout.image.cx, layout.image.cy};
  {
    CDeviceContext dc(image);
    if (!dc.IsValid()) return nullptr;
    const RECT copy = content;
    fill(&dc, &content, &copy, context);
  }
  return new (std::nothrow) CSoftwareTexture(std::move(image), layout.image, generation_);
}

bool CSoftwareDevice::SetTexture(int stage, LMTexture* texture) {
  if (!created_ || stage < 0 || stage >= kTextureStages) return false;
  if (stages_[static_cast<std::size_t>(stage)] == texture) return true;
  if (texture && !Accepts(texture)) return false;
  stages_[static_cast<std::size_t>(stage)] = texture;
  return true;
}

SIZE CSoftwareDevice::GetMaxTextureSize() {
  if (!created_) return SIZE{};
  return SIZE{kSoftwareMaxTextureSide, kSoftwareMaxTextureSide};
}

TextureCaps CSoftwareDevice::GetTextureCaps() {
  const SIZE max = GetMaxTextureSize();
  TextureCaps caps;
  caps.maxWidth = max.cx;
  caps.maxHeight = max.cy;
  return caps;
}

}  // namespace LM
