#include "render/dxrender/opengl_context.h"

#include <QGuiApplication>
#include <QThread>

namespace LM {

std::shared_ptr<COpenGLContext> COpenGLContext::Create() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  std::shared_ptr<COpenGLContext> holder(new COpenGLContext);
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
