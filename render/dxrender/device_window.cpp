#include "render/dxrender/device_window.h"

#include <QWidget>
#include <QWindow>

#include "platform/win/ui/window_api.h"

namespace LM {

std::optional<QSize> WindowClientSize(HWND window) {
  QObject* object = GetWindowObject(window);
  if (!object) return std::nullopt;
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget->size();
  if (auto* surface = qobject_cast<QWindow*>(object)) return surface->size();
  return std::nullopt;
}

}  // namespace LM
