#pragma once
// The primary screen frozen into a picture. Called before any window of the
// program is shown, so the picture never contains the program itself.

#include <QImage>
#include <QRect>
#include <string>

namespace LM::screen {

enum class GrabError {
  kNone,
  kNoScreen,         // the platform has no primary screen
  kUnsupported,      // the window system does not hand out the screen (offscreen, Wayland)
  kEmptyPicture,     // the window system answered with no pixels
  kNoPortal,         // Wayland: no screenshot portal answers on the session bus
  kRefused,          // the portal (or the user) refused, or it did not answer in time
  kUnreadable,       // the portal's picture file cannot be read
};

struct ScreenGrab {
  GrabError error = GrabError::kNone;
  std::wstring reason;  // for the user, when error is not kNone
  QImage image;         // Format_RGB32, the primary screen's size in device pixels
  QRect geometry;       // the primary screen in the desktop's coordinates
};

// Needs a QGuiApplication. X11 (the "xcb" platform) is read directly, Wayland
// through the desktop portal (waiting at most kPortalWaitMs); other
// platforms fail with kUnsupported.
inline constexpr int kPortalWaitMs = 60000;
ScreenGrab GrabPrimaryScreen();

}  // namespace LM::screen
