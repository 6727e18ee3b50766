#pragma once
// The OpenGL context of one device with the surface it is made current on.
// Shared by the device and every texture made on it, so a texture can still
// free its GL name after the device gave up, and the context lives until the
// last of them is gone.

#include <functional>
#include <memory>

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace LM {

class COpenGLContext {
 public:
  // A current context with its surface, or null when none can be had (no GUI
  // application, not the UI thread, no OpenGL on this platform). The context
  // made ahead (PrepareAhead) is taken when there is one.
  static std::shared_ptr<COpenGLContext> Create();
  // UI thread. Starts making a context on a job thread, once per process:
  // on a software rasteriser the first context holds its thread for up to a
  // second (its threads and code generator start), which the first zoom
  // would otherwise wait for on the window's thread. Nothing is prepared
  // under an address-space limit, where the device weighs its room first,
  // or where the platform makes contexts on the UI thread alone.
  static void PrepareAhead();
  // Whether the context made ahead is still being made.
  static bool Preparing();
  // Whether a context made ahead waits for the next device to take it.
  static bool ReadyAhead();
  // UI thread. Runs `then` on the UI thread once nothing is being prepared
  // (at once when nothing is).
  static void WhenPrepared(std::function<void()> then);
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
