#pragma once
// The render device that needs no graphics hardware: the back buffer and the
// textures are pictures in memory, a texture is stretched with smooth
// filtering, and Present copies the back buffer onto the window. It works on
// every platform Qt runs on, the headless one included.

#include <QImage>

#include "render/dxrender/render_device_base.h"

namespace LM {

// The largest side of a software texture: a zoom animation gains nothing
// from more pixels, and memory stays bounded (64 MiB at 4 bytes a pixel).
constexpr int kSoftwareMaxTextureSide = 4096;

class CSoftwareDevice final : public CRenderDeviceBase {
 public:
  CSoftwareDevice() = default;
  ~CSoftwareDevice() override = default;
  CSoftwareDevice(const CSoftwareDevice&) = delete;
  CSoftwareDevice& operator=(const CSoftwareDevice&) = delete;

  HRESULT Create(HWND window, const RECT* unused) override;
  void Destroy() override;
  int GetKind() const override { return kRenderDeviceSoftware; }
  bool BeginFrame(COLORREF background) override;
  bool EndScene() override { return created_; }
  bool Present(HDC target) override;
  bool IsLost() override { return false; }
  bool DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src, const RECT* clip,
                   bool opaque) override;
  LMTexture* CreateTextureFromBitmap(HBITMAP bitmap) override;
  SIZE GetMaxTextureSize() override;

  // The back buffer as last drawn; for the tests.
  const QImage& BackBuffer() const { return backBuffer_; }

 protected:
  bool IsReady() const override { return created_; }
  LMTexture* MakeTexture(QImage picture, SIZE imageSize) override;

 private:
  bool created_ = false;
  QImage backBuffer_;
};

// A new software device bound to the window; null when it cannot be made.
IRenderDevice* CreateSoftwareDevice(HWND window);

}  // namespace LM
