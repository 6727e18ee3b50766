#pragma once
// A render device: draws textured rectangles into a back buffer the size of
// one window's client area and presents it to that window. Used on the UI
// thread only; failures are returned and written to the debug log, never
// shown.
//
// A frame is drawn as BeginFrame, SetTexture / EnableAlphaBlend as needed,
// one or more DrawTexture, EndScene, Present.
//
// Present copies the back buffer onto the window through the paint surface
// the window is being painted with: a widget here can be painted only from
// its own paint event, so the caller hands in that event's DC.

#include <cstdint>
#include <string>

#include <FreeImage.h>

#include "platform/win/win_types.h"
#include "render/dxrender/texture.h"
#include "render/dxrender/texture_layout.h"
#include "platform/win/ui/render_types.h"

namespace LM {

// Paints the whole picture into content on the new texture's surface; called
// once, synchronously, inside IRenderDevice::CreateTexture.
using TextureFillProc = void (*)(HDC dc, const RECT* content, const RECT* contentCopy,
                                 void* context);

// Results of IRenderDevice::GetKind: the kind of texture the device draws.
enum RenderDeviceKind : int {
  kRenderDeviceSoftware = kTextureKindSoftware,
  kRenderDeviceOpenGL = kTextureKindOpenGL,
};

class IRenderDevice {
 public:
  virtual ~IRenderDevice() = default;

  // Binds the device to the window; S_OK or a failure (the device is then
  // unusable and is destroyed by its factory).
  virtual HRESULT Create(HWND window, const RECT* unused) = 0;
  // Releases everything the device holds; afterwards every operation fails.
  virtual void Destroy() = 0;
  virtual std::wstring GetName() = 0;
  virtual int GetKind() const = 0;
  // The generation textures must carry to be drawn by this device now.
  virtual std::uint64_t Generation() const = 0;

  // Blending of the texture's alpha over what lies beneath.
  virtual bool EnableAlphaBlend(bool on) = 0;
  // Follows the window's size, then resets.
  virtual bool Resize(const RECT* unused) = 0;
  // Starts a frame with the back buffer cleared to the background colour.
  virtual bool BeginFrame(COLORREF background) = 0;
  virtual bool EndScene() = 0;
  // Copies the back buffer onto the window through target (the DC of the
  // window's paint event), stretched to the window's current client size.
  virtual bool Present(HDC target) = 0;
  // A reset happened since the last Present: stage bindings are gone.
  virtual bool WasReset() = 0;
  virtual bool IsLost() = 0;
  virtual bool Reset() = 0;
  // Stretches the texture's src part (texture pixels) onto dst (back-buffer
  // pixels). Opaque replaces what lies beneath; otherwise blending follows
  // EnableAlphaBlend.
  virtual bool DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src,
                           const RECT* clip, bool opaque) = 0;
  // A texture holding the bitmap 1:1 at its top-left corner; null on failure.
  virtual LMTexture* CreateTextureFromBitmap(HBITMAP bitmap) = 0;
  // A texture of the DIB (FreeImage's BITMAPINFO record: the header with
  // its colour table; bits: the rows) stretched over the whole texture,
  // black and white fully transparent and every other colour opaque, for
  // overlays keyed on those colours. Null without header or bits, for a
  // format ImageFromDIB does not read or a picture past the device's
  // largest texture.
  virtual LMTexture* CreateTextureFromDIB(const BITMAPINFO* info, const void* bits) = 0;
  // A texture for a picture of that size, painted by fill; null on failure.
  virtual LMTexture* CreateTexture(int width, int height, TextureFillProc fill, void* context) = 0;
  // Binds the texture to stage 0 to 3 (null unbinds). A texture of another
  // kind or of another generation is refused.
  virtual bool SetTexture(int stage, LMTexture* texture) = 0;
  virtual bool SupportsEffect() = 0;
  // Takes the window's client size when it is not empty.
  virtual void UpdateBackBufferSize() = 0;
  virtual void SetWindow(HWND window) = 0;
  virtual SIZE GetMaxTextureSize() = 0;
  // What CreateTexture sizes its textures by.
  virtual TextureCaps GetTextureCaps() = 0;
  virtual void SetEffectAlpha(unsigned alpha) = 0;
  virtual int ResetEffect(void* effect) = 0;
};

// A new generation number; every device context ever made gets its own.
std::uint64_t NextDeviceGeneration();

// Stage bindings kept by every device.
constexpr int kTextureStages = 4;

}  // namespace LM
