/*
 * Captures the primary screen as a Format_RGB32 picture, with the path chosen by Qt's platform
 * name. Wayland asks the desktop portal and crops its whole-desktop picture to the primary
 * screen's geometry. X11 ("xcb") grabs the root window directly. Any other platform fails with
 * kUnsupported. Each failure fills the error and a reason for the user, and returns with a null
 * image.
 */
#include "platform/screen/screen_grab.h"

#include "platform/screen/portal_screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace LM::screen {

ScreenGrab GrabPrimaryScreen() {
  ScreenGrab grab;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) {
    grab.error = GrabError::kNoScreen;
    grab.reason = L"There is no screen to capture.";
    return grab;
  }
  grab.geometry = primary->geometry();
  const QString platform = QGuiApplication::platformName();
  // startsWith also matches platform names that only begin with "wayland".
  if (platform.startsWith(QLatin1String("wayland"))) {
    PortalShot shot = PortalScreenshot(std::string(), kPortalWaitMs);
    grab.error = shot.error;
    grab.reason = shot.reason;
    if (shot.error != GrabError::kNone) return grab;
    // The portal saves the whole desktop; keep the primary screen's part.
    const QRect part = grab.geometry.intersected(shot.image.rect());
    // For example, a primary screen at (1920,0,1920,1080) over a 1920x1080 portal picture
    // intersects to nothing, so this fails rather than handing back an empty crop.
    if (part.isEmpty()) {
      grab.error = GrabError::kEmptyPicture;
      grab.reason = L"The portal's picture does not cover the primary screen.";
      return grab;
    }
    grab.image = shot.image.copy(part).convertToFormat(QImage::Format_RGB32);
    return grab;
  }
  if (platform != QLatin1String("xcb")) {
    grab.error = GrabError::kUnsupported;
    grab.reason = L"The screen cannot be captured on the window system \"" +
                  platform.toStdWString() + L"\"; only X11 and Wayland are supported.";
    return grab;
  }
  // Window 0 is the root: the whole desktop as it is now; grabWindow cuts
  // it to this screen's part.
  const QPixmap pixels = primary->grabWindow(0);
  QImage image = pixels.toImage();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    grab.error = GrabError::kEmptyPicture;
    grab.reason = L"The window system answered the capture with an empty picture.";
    return grab;
  }
  image.setDevicePixelRatio(1.0);
  grab.image = image.convertToFormat(QImage::Format_RGB32);
  return grab;
}

}  // namespace LM::screen
