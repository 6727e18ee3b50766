#include "render/dxrender/device_window.h"

#include <cmath>

#include <QWidget>
#include <QWindow>

#include "platform/win/ui/window_api.h"

namespace LM {
namespace {

QSize InDevicePixels(const QSize& logical, qreal ratio) {
  if (!(ratio > 0.0) || ratio == 1.0) return logical;
  return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
               static_cast<int>(std::lround(logical.height() * ratio)));
}

}  // namespace

std::optional<QSize> WindowClientSize(HWND window) {
  QObject* object = GetWindowObject(window);
  if (!object) return std::nullopt;
  // Device pixels: the back buffer is shown one to one on the screen, also
  // under display scaling (the view draws in device pixels).
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    return InDevicePixels(widget->size(), widget->devicePixelRatioF());
  }
  if (auto* surface = qobject_cast<QWindow*>(object)) {
    return InDevicePixels(surface->size(), surface->devicePixelRatio());
  }
  return std::nullopt;
}

}  // namespace LM
