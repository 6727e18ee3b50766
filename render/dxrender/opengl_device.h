#pragma once
// The render device on graphics hardware: an OpenGL ES 2 context (see
// opengl_context.h) rendering into a framebuffer object the size of the
// window's client area.
// A texture is drawn as one quad in pixel space with linear filtering;
// texture sizes are bounded by GL_MAX_TEXTURE_SIZE. A context that is lost or
// can no longer be made current makes the device lost; a reset then builds a
// new context, whose new generation retires every texture of the old one.
// Present reads the frame back and copies it onto the window.

#include <memory>

#include <QImage>

#include "render/dxrender/render_device_base.h"

namespace LM {

class COpenGLContext;

class COpenGLDevice final : public CRenderDeviceBase {
 public:
  COpenGLDevice();
  ~COpenGLDevice() override;
  COpenGLDevice(const COpenGLDevice&) = delete;
  COpenGLDevice& operator=(const COpenGLDevice&) = delete;

  HRESULT Create(HWND window, const RECT* unused) override;
  void Destroy() override;
  int GetKind() const override { return kRenderDeviceOpenGL; }
  bool BeginFrame(COLORREF background) override;
  bool EndScene() override;
  bool Present(HDC target) override;
  bool IsLost() override { return lost_; }
  bool Reset() override;
  bool DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src, const RECT* clip,
                   bool opaque) override;
  LMTexture* CreateTextureFromBitmap(HBITMAP bitmap) override;
  SIZE GetMaxTextureSize() override;

  // The frame as last presented; for the tests.
  const QImage& LastFrame() const { return frame_; }

 protected:
  bool IsReady() const override { return context_ != nullptr; }
  // OpenGL ES 2 samples any size with clamped edges and no mipmaps, as drawn.
  bool NeedsPowerOfTwo() const override { return false; }
  LMTexture* MakeTexture(QImage picture, SIZE imageSize) override;

 private:
  bool BuildContext();
  void ReleaseContext();
  bool Current();
  bool EnsureFramebuffer();
  // Frees the framebuffer's GL names; the context is current.
  void DropFramebuffer();

  std::shared_ptr<COpenGLContext> context_;
  unsigned framebuffer_ = 0;
  unsigned framebufferColour_ = 0;
  SIZE framebufferSize_{};
  int maxTextureSide_ = 0;
  bool lost_ = false;
  bool inFrame_ = false;
  QImage frame_;
};

// A new OpenGL device bound to the window; null when no context can be had.
IRenderDevice* CreateOpenGLDevice(HWND window);

}  // namespace LM
