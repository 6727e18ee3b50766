#pragma once
// What the running window system offers for translucent top-level windows.
// UI thread, with the QGuiApplication alive.

#include <functional>
#include <string>

namespace LM::win {

struct WindowSystemTraits {
  // Qt's platform name ("xcb", "wayland", "offscreen", ...); empty without
  // a QGuiApplication.
  std::string platformName;
  // X11 only: a compositing manager owns _NET_WM_CM_S<screen> on some screen.
  bool compositorActive = false;
};

WindowSystemTraits ProbeWindowSystem();

// Replaces the probe (tests); an empty function puts the real one back.
void SetWindowSystemProbeForTesting(std::function<WindowSystemTraits()> probe);

}  // namespace LM::win
