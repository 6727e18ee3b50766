#pragma once
// What the running window system offers: translucent top-level windows,
// a tray.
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

// The tray hosts there now to show an icon and give a hidden window back.
// Asked anew on every call, since trays come and go while the program runs;
// the bus answer is awaited at most half a second.
struct TrayHosts {
  // X11: an XEmbed tray owns _NET_SYSTEM_TRAY_S<screen>.
  bool xembed = false;
  // A status-notifier watcher on the session bus has a host registered.
  bool statusNotifier = false;
  bool any() const { return xembed || statusNotifier; }
};
TrayHosts ProbeTrayHosts();

// Replaces the probe (tests); an empty function puts the real one back.
void SetWindowSystemProbeForTesting(std::function<WindowSystemTraits()> probe);

}  // namespace LM::win
