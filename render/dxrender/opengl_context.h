#pragma once
// The OpenGL context of one device with the surface it is made current on.
// Shared by the device and every texture made on it, so a texture can still
// free its GL name after the device gave up, and the context lives until the
// last of them is gone.

#include <memory>

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace LM {

class COpenGLContext {
 public:
  // A current context with its surface, or null when none can be had (no GUI
  // application, not the UI thread, no OpenGL on this platform).
  static std::shared_ptr<COpenGLContext> Create();
  ~COpenGLContext();
  COpenGLContext(const COpenGLContext&) = delete;
  COpenGLContext& operator=(const COpenGLContext&) = delete;

  // False when the context is lost or cannot be made current.
  bool MakeCurrent();
  QOpenGLContext* Context() { return context_.get(); }

 private:
  COpenGLContext() = default;

  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace LM
