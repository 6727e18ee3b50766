#pragma once
// The render device that needs no graphics hardware: the back buffer and the
// textures are pictures in memory, a texture is stretched with smooth
// filtering, and Present copies the back buffer onto the window. It works on
// every platform Qt runs on, the headless one included.

#include <array>
#include <cstdint>

#include <QImage>

#include "render/dxrender/render_device.h"

namespace LM {

// The largest side of a software texture: a zoom animation gains nothing
// from more pixels, and memory stays bounded (64 MiB at 4 bytes a pixel).
constexpr int kSoftwareMaxTextureSide = 4096;

class CSoftwareDevice final : public IRenderDevice {
 public:
  CSoftwareDevice() = default;
  ~CSoftwareDevice() override = default;
  CSoftwareDevice(const CSoftwareDevice&) = delete;
  CSoftwareDevice& operator=(const CSoftwareDevice&) = delete;

  HRESULT Create(HWND window, const RECT* unused) override;
  void Destroy() override;
  std::wstring GetName() override { return {}; }
  int GetKind() const override { return kRenderDeviceSoftware; }
  std::uint64_t Generation() const override { return generation_; }
  bool EnableAlphaBlend(bool on) override;
  bool Resize(const RECT* unused) override;
  bool BeginFrame(COLORREF background) override;
  bool EndScene() override { return created_; }
  bool Present(HDC target) override;
  bool WasReset() override { return wasReset_; }
  bool IsLost() override { return false; }
  bool Reset() override;
  bool DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src, const RECT* clip,
                   bool opaque) override;
  LMTexture* CreateTextureFromBitmap(HBITMAP bitmap) override;
  LMTexture* CreateTexture(int width, int height, TextureFillProc fill, void* context) override;
  bool SetTexture(int stage, LMTexture* texture) override;
  bool SupportsEffect() override { return false; }
  void UpdateBackBufferSize() override;
  void SetWindow(HWND window) override { window_ = window; }
  SIZE GetMaxTextureSize() override;
  TextureCaps GetTextureCaps() override;
  void SetEffectAlpha(unsigned) override {}
  int ResetEffect(void*) override { return 0; }

  // The back buffer as last drawn; for the tests.
  const QImage& BackBuffer() const { return backBuffer_; }

 private:
  bool Accepts(const LMTexture* texture) const;

  bool created_ = false;
  HWND window_ = nullptr;
  std::uint64_t generation_ = 0;
  QImage backBuffer_;
  SIZE size_{};
  bool blend_ = true;
  bool wasReset_ = false;
  std::array<LMTexture*, kTextureStages> stages_{};
};

// A new software device bound to the window; null when it cannot be made.
IRenderDevice* CreateSoftwareDevice(HWND window);

}  // namespace LM
