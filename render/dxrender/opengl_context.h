#pragma once
// The OpenGL context of one device, made on Mesa's surfaceless EGL display:
// the device draws into a framebuffer object and reads its frame back, so it
// needs no window-system surface, and the context shares no connection or
// driver state with the windows' X connection. That is what lets it be made
// on a job thread: a software rasteriser takes up to a second to make a
// context (its threads and code generator start), which the first zoom would
// otherwise wait for on the window's thread.
//
// Shared by the device and every texture made on it, so a texture can still
// free its GL name after the device gave up, and the context lives until the
// last of them is gone.

#include <functional>
#include <memory>

#include "render/dxrender/opengl_picture_program.h"

namespace LM {

class COpenGLContext {
 public:
  // UI thread. A current context with the device's program built and drawn
  // once, or null when none can be had (no GUI application, not the UI
  // thread, a platform without a screen, no EGL or OpenGL ES 2). The context
  // made ahead (PrepareAhead) is taken when there is one, else one is made
  // here.
  static std::shared_ptr<COpenGLContext> Create();
  // UI thread. Starts making a context on a job thread, once per process;
  // the next Create takes it. Nothing is made ahead under an address-space
  // limit, where the device weighs its room before it makes a context, nor
  // where Create would refuse.
  static void PrepareAhead();
  // Whether the context made ahead is still being made.
  static bool Preparing();
  // Whether a context made ahead waits for the next Create to take it.
  static bool ReadyAhead();
  // UI thread. Runs `then` on the UI thread once nothing is being made
  // ahead (at once when nothing is).
  static void WhenPrepared(std::function<void()> then);
  // UI thread, as the library closes: waits for the context made ahead
  // (bounded), then ends every context and the display, so the rasteriser's
  // threads end with the library and do not hold the process's end.
  static void EndAll();
  // Any thread: waits (bounded, as at the end) until no context is being
  // made ahead. For a process about to exit on its own (its display broke):
  // the driver's exit handlers must not tear its code generator down under
  // the thread still in it.
  static void FinishMakingAhead();

  // Whether OpenGL here is drawn by the processor (Mesa's llvmpipe, softpipe
  // or swrast): nothing is gained over drawing without a device, and its
  // context costs tens of megabytes and a dozen threads. Such a context is
  // never made, unless allowed for the tests and benchmarks that measure
  // it. Asked of EGL's device list first, which loads no driver; a context
  // that still turns out to be drawn by the processor (its GL_RENDERER) is
  // given up and the answer kept.
  static bool SoftwareRasteriser();
  static void AllowSoftwareRasteriser(bool allowed);

  ~COpenGLContext();
  COpenGLContext(const COpenGLContext&) = delete;
  COpenGLContext& operator=(const COpenGLContext&) = delete;

  // False when the context is lost or cannot be made current.
  bool MakeCurrent();
  const PictureProgram& Program() const { return program_; }
  int MaxTextureSide() const { return maxTextureSide_; }

  // The display and context handles (EGLDisplay, EGLContext).
  struct Handles {
    void* display = nullptr;
    void* context = nullptr;
  };

 private:
  explicit COpenGLContext(Handles handles) : handles_(handles) {}
  // Any thread: a context current on the calling thread, with its program.
  static std::unique_ptr<COpenGLContext> Make();

  Handles handles_;
  PictureProgram program_;
  int maxTextureSide_ = 0;
};

}  // namespace LM
