#include "platform/screen/screen_grab.h"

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
  if (platform != QLatin1String("xcb")) {
    grab.error = GrabError::kUnsupported;
    grab.reason = L"The screen cannot be captured on the window system \"" +
                  platform.toStdWString() + L"\"; only X11 is supported.";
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
