#pragma once
// What every render device keeps alike: the window it is bound to, the back
// buffer size taken from that window, the generation its textures must carry,
// the blend switch and the stage bindings. A device adds how it is made ready,
// how a painted picture becomes one of its textures, and how it draws.

#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include <QImage>

#include "render/dxrender/render_device.h"

namespace LM {

class CRenderDeviceBase : public IRenderDevice {
 public:
  std::wstring GetName() override { return {}; }
  std::uint64_t Generation() const override { return generation_; }
  bool EnableAlphaBlend(bool on) override;
  bool Resize(const RECT* unused) override;
  bool WasReset() override { return wasReset_; }
  // Drops the stage bindings and marks the reset; false when not ready.
  bool Reset() override;
  LMTexture* CreateTexture(int width, int height, TextureFillProc fill, void* context) override;
  LMTexture* CreateTextureFromDIB(const BITMAPINFO* info, const void* bits) override;
  bool SetTexture(int stage, LMTexture* texture) override;
  bool SupportsEffect() override { return false; }
  void UpdateBackBufferSize() override;
  void SetWindow(HWND window) override { window_ = window; }
  TextureCaps GetTextureCaps() override;
  void SetEffectAlpha(unsigned) override {}
  int ResetEffect(void*) override { return 0; }

 protected:
  CRenderDeviceBase() = default;

  // Whether the device holds what it draws with.
  virtual bool IsReady() const = 0;
  // Whether textures must have power-of-two sides.
  virtual bool NeedsPowerOfTwo() const { return false; }
  // One of this device's textures made from a painted picture of which
  // imageSize at the top-left is content; null on failure.
  virtual LMTexture* MakeTexture(QImage picture, SIZE imageSize) = 0;

  // Takes the window and its client size; false for a window that is gone.
  bool BindWindow(HWND window);
  // A texture of this device's kind and of its current generation.
  bool Accepts(const LMTexture* texture) const;
  // Copies the frame onto the window through target, stretched to the
  // window's client size (the frame's own size when the window has none).
  bool CopyToWindow(HDC target, const QImage& frame, bool smooth) const;

  HWND window_ = nullptr;
  std::uint64_t generation_ = 0;
  SIZE size_{};
  bool blend_ = true;
  bool wasReset_ = false;
  std::array<LMTexture*, kTextureStages> stages_{};
};

// A new device of that type bound to the window; null when it cannot be made.
template <typename Device>
IRenderDevice* CreateBoundDevice(HWND window) {
  auto device = std::unique_ptr<Device>(new (std::nothrow) Device);
  if (!device || device->Create(window, nullptr) != S_OK) return nullptr;
  return device.release();
}

}  // namespace LM
