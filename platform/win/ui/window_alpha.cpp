/*
 * Sets the Qt window opacity of the widget behind a handle from a byte-scaled alpha.
 */
#include "platform/win/ui/window_alpha.h"

#include <algorithm>

#include <QWidget>

#include "platform/win/ui/window_api.h"

namespace LM {

void SetWindowAlpha(HWND window, int alpha) {
  auto* widget = qobject_cast<QWidget*>(GetWindowObject(window));
  if (!widget) return;
  // Example: 128 gives about 0.502; 300 clamps to 1.0.
  widget->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

}  // namespace LM
