/*
 * Serves the pictures compiled into the program's resources by number, registering those resources
 * once on first use, and builds the tool icons and the cross-hair cursor from them.
 */
#include "capture/capture_art.h"

#include <QString>

static void InitCaptureArt() { Q_INIT_RESOURCE(capture_art); }

namespace LM::capture {
namespace {

constexpr int kCursorHotspot = 15;  // where res/art draws the cross

void EnsureLoaded() {
  // A function-local static runs the registration only once, on the first call.
  static const bool loaded = (InitCaptureArt(), true);
  (void)loaded;
}

}  // namespace

QPixmap CapturePicture(int id) {
  EnsureLoaded();
  return QPixmap(QStringLiteral(":/capture/%1.png").arg(id));
}

QIcon ToolIcon(int id) {
  QIcon icon;
  icon.addPixmap(CapturePicture(113 + id), QIcon::Normal);
  icon.addPixmap(CapturePicture(132 + id), QIcon::Active);
  return icon;
}

QCursor CrossHairCursor() {
  const QPixmap picture = CapturePicture(164);
  // A missing picture falls back to Qt's plain cross cursor.
  if (picture.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(picture, kCursorHotspot, kCursorHotspot);
}

}  // namespace LM::capture
