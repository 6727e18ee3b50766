#pragma once
// The render device on graphics hardware: an OpenGL context through Qt
// rendering into a framebuffer object the size of the window's client area.
// A texture is drawn as one quad in pixel space with linear filtering;
// texture sizes are bounded by GL_MAX_TEXTURE_SIZE. A context that is lost or
// can no longer be made current makes the device lost; a reset then builds a
// new context, whose new generation retires every texture of the old one.
// Present reads the frame back and copies it onto the window.

#include <array>
#include <cstdint>
#include <memory>

#include <QImage>

#include "render/dxrender/render_device.h"

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace LM {

class COpenGLContext;

class COpenGLDevice final : public IRenderDevice {
 public:
  COpenGLDevice();
  ~COpenGLDevice() override;
  COpenGLDevice(const COpenGLDevice&) = delete;
  COpenGLDevice& operator=(const COpenGLDevice&) = delete;

  HRESULT Create(HWND window, const RECT* unused) override;
  void Destroy() override;
  std::wstring GetName() override { return {}; }
  int GetKind() const override { return kRenderDeviceOpenGL; }
  std::uint64_t Generation() const override { return generation_; }
  bool EnableAlphaBlend(bool on) override;
  bool Resize(const RECT* unused) override;
  bool BeginFrame(COLORREF background) override;
  bool EndScene() override;
  bool Present(HDC target) override;
  bool WasReset() override { return wasReset_; }
  bool IsLost() override { return lost_; }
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

  // The frame as last presented; for the tests.
  const QImage& LastFrame() const { return frame_; }

 private:
  bool BuildContext();
  void ReleaseContext();
  bool Current();
  bool EnsureFramebuffer();
  bool Accepts(const LMTexture* texture) const;
  LMTexture* Upload(const QImage& picture, SIZE imageSize);

  HWND window_ = nullptr;
  std::shared_ptr<COpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  std::unique_ptr<QOpenGLShaderProgram> program_;
  std::uint64_t generation_ = 0;
  SIZE size_{};
  int maxTextureSide_ = 0;
  bool npot_ = true;
  bool blend_ = true;
  bool lost_ = false;
  bool wasReset_ = false;
  bool inFrame_ = false;
  QImage frame_;
  std::array<LMTexture*, kTextureStages> stages_{};
};

// A new OpenGL device bound to the window; null when no context can be had.
IRenderDevice* CreateOpenGLDevice(HWND window);

}  // namespace LM
