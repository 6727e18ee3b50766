/*
 * Installs an application-wide filter that swallows key releases until a key press or a timer
 * removes it. The filter deletes itself on either path.
 */
#include "platform/win/ui/dialog_key_release.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace LM {

namespace {

class ReleaseDropper : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      Stop();
      // The press still goes on to its receiver; only the releases before it are dropped.
      return false;
    }
    return event->type() == QEvent::KeyRelease;
  }
  void Stop() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    deleteLater();
  }
};

}  // namespace

void DropKeyReleasesOfClosedDialog(std::chrono::milliseconds bound) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto* dropper = new ReleaseDropper;
  app->installEventFilter(dropper);
  QPointer<ReleaseDropper> alive(dropper);
  // The filter is the timer's context, so the timer is dropped if the filter was deleted after a
  // key press.
  QTimer::singleShot(bound, dropper, [alive] {
    if (alive) alive->Stop();
  });
}

}  // namespace LM
