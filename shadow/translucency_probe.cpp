/*
 * Reports what the running desktop allows: whether translucent windows can be placed, and whether
 * a window keeps a margin for its own shadow.
 */
#include "shadow/translucency_probe.h"

#include <QWidget>

#include "platform/win/ui/window_system_traits.h"
#include "shadow/shadow_geometry.h"

namespace LM::edge {

bool CurrentPlatformPlacesTranslucentWindows() {
  const win::WindowSystemTraits traits = win::ProbeWindowSystem();
  // An empty platform name means the probe could not tell, and is treated as "cannot place".
  if (traits.platformName.empty()) return false;
  return PlatformPlacesTranslucentWindows(traits.platformName, traits.compositorActive);
}

bool HasTransparentMargin(const QWidget* window) {
  return window && window->isWindow() && window->windowFlags().testFlag(Qt::FramelessWindowHint) &&
         window->testAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace LM::edge
