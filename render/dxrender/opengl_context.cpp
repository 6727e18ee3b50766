#include "render/dxrender/opengl_context.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLFunctions>
#include <QThread>

#include <chrono>
#include <utility>
#include <vector>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "render/job_threads.h"

namespace LM {

namespace {

// The context made ahead and the surface it was made current on; UI thread
// only, but for the job that makes it.
struct MadeAhead {
  bool started = false;
  bool running = false;
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> context;
  std::vector<std::function<void()>> waiting;
};

MadeAhead& Ahead() {
  static auto* ahead = new MadeAhead;
  return *ahead;
}

bool OnUiThread() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

void TakeMadeAhead(QOpenGLContext* made) {
  MadeAhead& ahead = Ahead();
  ahead.context.reset(made);
  if (!made) ahead.surface.reset();
  ahead.running = false;
  std::vector<std::function<void()>> waiting = std::move(ahead.waiting);
  for (auto& then : waiting)
    if (then) then();
}

}  // namespace

void COpenGLContext::PrepareAhead() {
  MadeAhead& ahead = Ahead();
  if (ahead.started || !OnUiThread()) return;
  ahead.started = true;
  if (MappableBytesLeft() || !QOpenGLContext::supportsThreadedOpenGL()) return;
  // The surface is the window system's: made here, used from the job.
  auto surface = std::make_unique<QOffscreenSurface>();
  surface->setFormat(QSurfaceFormat::defaultFormat());
  surface->create();
  if (!surface->isValid()) return;
  QOffscreenSurface* target = surface.get();
  ahead.surface = std::move(surface);
  ahead.running = true;
  QThread* uiThread = QCoreApplication::instance()->thread();
  const bool started = StartJobThread([target, uiThread] {
    const auto start = std::chrono::steady_clock::now();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    bool made = context->create() && context->makeCurrent(target);
    if (made) {
      // The first call into the driver is what starts its rasteriser.
      GLint side = 0;
      context->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
      context->doneCurrent();
      made = side > 0;
    }
    if (made) {
      context->moveToThread(uiThread);
    } else {
      context.reset();
    }
    LOG(INFO) << "OpenGL context made ahead: " << (made ? "ready" : "none") << " in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms";
    QCoreApplication* app = QCoreApplication::instance();
    QOpenGLContext* handed = context.release();
    if (!app || !QMetaObject::invokeMethod(app, [handed] { TakeMadeAhead(handed); },
                                           Qt::QueuedConnection)) {
      delete handed;
    }
  });
  if (!started) {
    ahead.running = false;
    ahead.surface.reset();
  }
}

bool COpenGLContext::Preparing() { return Ahead().running; }

bool COpenGLContext::ReadyAhead() {
  const MadeAhead& ahead = Ahead();
  return !ahead.running && ahead.context && ahead.surface;
}

void COpenGLContext::WhenPrepared(std::function<void()> then) {
  if (!then) return;
  if (!Preparing()) {
    then();
    return;
  }
  Ahead().waiting.push_back(std::move(then));
}

std::shared_ptr<COpenGLContext> COpenGLContext::Create() {
  if (!OnUiThread()) return nullptr;
  std::shared_ptr<COpenGLContext> holder(new COpenGLContext);
  MadeAhead& ahead = Ahead();
  if (!ahead.running && ahead.context && ahead.surface) {
    holder->context_ = std::move(ahead.context);
    holder->surface_ = std::move(ahead.surface);
    if (holder->MakeCurrent()) return holder;
    LOG(WARNING) << "The OpenGL context made ahead cannot be made current; another is made";
    holder = std::shared_ptr<COpenGLContext>(new COpenGLContext);
  }
  holder->context_ = std::make_unique<QOpenGLContext>();
  if (!holder->context_->create()) return nullptr;
  holder->surface_ = std::make_unique<QOffscreenSurface>();
  holder->surface_->setFormat(holder->context_->format());
  holder->surface_->create();
  if (!holder->surface_->isValid() || !holder->MakeCurrent()) return nullptr;
  return holder;
}

COpenGLContext::~COpenGLContext() {
  if (context_ && surface_) context_->doneCurrent();
}

bool COpenGLContext::MakeCurrent() {
  if (!context_ || !surface_ || !context_->isValid()) return false;
  // Making it current again would bind the surface's framebuffer in place of
  // the one a frame is being drawn into.
  if (QOpenGLContext::currentContext() == context_.get()) return true;
  return context_->makeCurrent(surface_.get());
}

}  // namespace LM
