#pragma once
// Whether the window system Qt would connect to can be opened, asked before
// any Qt application exists: Qt ends the process when it cannot connect, so
// a program asks first and, when it cannot, says why and stops on its own.

#include <string>

namespace LM::win {

enum class WindowSystemRefusal {
  kNone,                // a display can be opened, or a platform needs none
  kNoWindowSystem,      // neither DISPLAY nor WAYLAND_DISPLAY (nor a platform) is set
  kDisplayUnreachable,  // the X server named by DISPLAY does not answer
  kWaylandUnreachable,  // the compositor named by WAYLAND_DISPLAY does not answer
};

// Looks at QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE the
// way Qt chooses its platform, and tries the connection Qt would make,
// keeping its X connection open for as long as the object lives. An X server started without -noreset (xvfb-run's, a bare Xvfb)
// resets when its last client leaves, and drops a client that connects
// during the reset: had the check's connection closed just before Qt's, Qt
// would lose its own and end the process. Keep the probe until the Qt
// application exists.
class WindowSystemProbe {
 public:
  WindowSystemProbe();
  ~WindowSystemProbe();
  WindowSystemProbe(const WindowSystemProbe&) = delete;
  WindowSystemProbe& operator=(const WindowSystemProbe&) = delete;

  WindowSystemRefusal refusal() const { return refusal_; }

 private:
  WindowSystemRefusal refusal_ = WindowSystemRefusal::kNone;
  void* x_connection_ = nullptr;  // xcb_connection_t*, open while the probe lives
};

// An English sentence for the log, naming the display when there is one.
std::string WindowSystemRefusalText(WindowSystemRefusal refusal);

}  // namespace LM::win
